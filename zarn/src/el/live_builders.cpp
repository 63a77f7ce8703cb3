#include "zarn/src/el/live_builders.h"

#include <utility>

#include "zarn/src/el/flags.h"

namespace zarn {

El el_live(El e, LiveBinding binding) {
  if (!binding.live) return e;
  e.props.mut().live_bindings.push_back(std::move(binding));
  return e;
}

El el_live_growth(El e) {
  e.flags |= kElLiveGrowth;
  return e;
}

}  // namespace zarn
