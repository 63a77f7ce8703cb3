#pragma once
// A list of child rows that tracks its marked row keeps its current row shown: when a build
// finds another child marked, the turn brings that row into view once the commit placed it,
// scrolling the list to it even while the row lies outside the rows the list realised.
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

struct TurnEffects;

// Takes every list's pending marked-row change and asks to reveal the row it names. A change
// whose key names nothing (no segment between its "/" and "#") is dropped.
void marked_rows_take(VirtualLists& lists, TurnEffects& effects);

}  // namespace zarn
