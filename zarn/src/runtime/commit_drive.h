#pragma once
// One commit of a turn: viewports asked to scroll to their end are pinned and every virtual list
// notes the rows its viewport shows; the build turns the application's state into a new
// laid-out element table; a zoom the view asked for changes the viewport and builds again; the
// view's layout reads settle; focus is repaired against the new table (building again when it
// moved); commit apply carries the window's retained state over to it with the turn's requests;
// new viewports get their scroll states, the lists note the row holding focus and the selection
// is checked against the new table. The commit is timed against the commit budget. Afterwards
// the change flags are clear (commit apply may ask for another rebuild).
#include <span>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

void commit_drive(Runtime& rt, TurnEffects& effects);

// Looks the focused field's caret up again in `table` (the committed one when none) and keeps
// it for the views; true when it moved, appeared or went away. `fields` lists the table's
// elements with an edit state.
bool caret_follow(Runtime& rt, std::span<const ElementRecord> table, std::span<const uint32_t> fields);
bool caret_follow(Runtime& rt);

// The zoom a view asked for as the commit takes it: not finite gives 1, else within [0.1, 10].
float zoom_clamp(float requested);

}  // namespace zarn
