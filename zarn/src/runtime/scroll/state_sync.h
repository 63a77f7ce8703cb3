#pragma once
// Every scroll viewport of a committed table has its state: a viewport seen for the first time
// gets a new one (pinned when it sticks to its end), every state takes its element's reading
// direction again, a viewport whose secure text was just masked returns to its top, and the
// states learn the window's size and, on a full layout, that a viewport following its end
// rests there.
#include <cstdint>
#include <span>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

struct ScrollSyncInputs {
  float viewport_w = 0, viewport_h = 0;  // the runtime's viewport
  uint8_t layout_level = 0;              // 0 nothing, 1 light, 2 full
  // Per element: 1 for a secure text masked by this commit and for its ancestors; may be empty.
  std::span<const uint8_t> secret_marks;
};

void scroll_states_sync(ScrollStates& states, std::span<const ElementRecord> elements,
                        const ScrollSyncInputs& in);

}  // namespace zarn
