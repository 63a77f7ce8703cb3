#pragma once
// An element's laid-out rectangle as it is seen in the window: less the offsets of the scroll
// viewports that enclose it, plus the pushes that keep sticky elements at their edges, plus the
// displacement of an anchored element around it since its anchor moved.
#include <cstdint>
#include <span>

#include "zarn/src/runtime/anchor/anchored_place.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

// The viewport size places anchored elements. Walks parent chains without recursion.
AnchorRect scrolled_rect_of(std::span<const ElementRecord> records, const ScrollStates& scroll,
                            uint32_t index, float viewport_w = 0, float viewport_h = 0);

}  // namespace zarn
