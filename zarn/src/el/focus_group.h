#pragma once
// A focus group that keeps focus on one item: focus that lands on another of its items (by
// program, or by a click) moves to the preferred one once the window has committed.
#include "zarn/src/el/el.h"

namespace zarn {

// Marks `e` as a focus group (as `el_focus_group`) that hands focus to its preferred item.
El el_focus_group_prefers(El e);
// The item of its focus group that takes focus landing on the group's other items.
El el_preferred_item(El e, bool preferred);

}  // namespace zarn
