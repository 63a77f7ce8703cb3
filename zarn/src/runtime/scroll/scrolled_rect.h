#pragma once
// An element's laid-out rectangle as it is on screen: shifted by the offsets of every scroll
// viewport that encloses it.
#include <cstdint>
#include <span>

#include "zarn/src/runtime/anchor/anchored_place.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

AnchorRect scrolled_rect_of(std::span<const ElementRecord> records, const ScrollStates& scroll,
                            uint32_t index);

}  // namespace zarn
