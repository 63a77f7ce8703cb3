#include "zarn/src/el/live_builders.h"

#include <utility>

namespace zarn {

El el_live(El e, LiveBinding binding) {
  if (!binding.live) return e;
  e.props.mut().live_bindings.push_back(std::move(binding));
  return e;
}

}  // namespace zarn
