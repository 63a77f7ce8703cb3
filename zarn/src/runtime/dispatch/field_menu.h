#pragma once
// A text field's own menu: Cut, Copy, Paste and Select All, opened by a right-click on the field
// or by the context-menu key while it has focus. Cut and Copy need a selection and are never
// offered by a secure field. Picking an item acts on the field as its key would (the pop-up's
// answer, `field_menu_result`). UI thread only, inside the turn.
#include <optional>
#include <string>

#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// Queues the field's menu at `at` (window logical pixels), focusing the field first; a
// right-click's `caret_at` (window point) moves the caret there unless it lands inside the
// selection. False when the key names no field that edits.
bool field_menu_build(const InputView& iv, const InputTables& t, const std::string& key, std::optional<Point> caret_at, Point at,
                      Cx& cx);

}  // namespace zarn
