#include "zarn-base/src/os_error.h"

#include <cstring>

namespace zarn {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not be in buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

}  // namespace zarn
