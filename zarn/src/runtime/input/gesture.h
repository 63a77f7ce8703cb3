#pragma once
// The one entry for every pointer button the window delivers: the primary button goes to the
// press path, the secondary one to secondary presses, and the middle, back, forward and other
// buttons start a drag on the nearest element that accepts that button.
#include <cstdint>

#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

// `extra` is the platform's own number of an `Other` button.
void pointer_button_press(InputState& s, const InputTables& t, PointerButton button, uint16_t extra, Point p);

// Makes the press the pending one, replacing what was pending.
void press_candidate_store(PointerState& p, PointerPress press);

}  // namespace zarn
