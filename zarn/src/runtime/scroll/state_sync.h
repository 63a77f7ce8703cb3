#pragma once
// Every scroll viewport of a committed table has its state: a viewport seen for the first time
// gets a new one (pinned when it sticks to its end), and every state takes its element's reading
// direction again.
#include <span>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

// `viewport_w`, `viewport_h`: the runtime's viewport, where a new state's displacement rests.
void scroll_states_sync(ScrollStates& states, std::span<const ElementRecord> elements, float viewport_w,
                        float viewport_h);

}  // namespace zarn
