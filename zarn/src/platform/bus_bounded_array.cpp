#include "zarn/src/platform/bus_bounded_array.h"

#include <malloc.h>

namespace zarn {

void bus_refuse_oversized(const std::string& text) {
  // The message goes once the refusal is sent; what the allocator keeps of it is given back
  // now, so that a refused call leaves the process no larger.
  malloc_trim(0);
  throw sdbus::Error(kBusLimitsExceeded, text);
}

}  // namespace zarn
