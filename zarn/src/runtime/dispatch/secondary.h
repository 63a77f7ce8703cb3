#pragma once
// The secondary (right) button: its press remembers what lies under the pointer, and its release
// on the same target delivers: an element's `on_secondary_press`, a link's `on_link_secondary`,
// an editable field's own menu, or, on plain selectable text, a menu with Copy. Window logical
// pixels; UI thread only.
#include <optional>
#include <string>

#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// The key path of the element that takes a secondary press at the point.
std::optional<std::string> secondary_target_at(const InputView& iv, Point p);

void secondary_press(const InputView& iv, Point p);
void secondary_release(const InputView& iv, Point p);

}  // namespace zarn
