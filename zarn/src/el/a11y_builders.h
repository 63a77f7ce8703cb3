#pragma once
// Element builders for what assistive technologies read of an element beyond its role, label,
// tooltip and checked state.
#include <string>

#include "zarn/src/el/a11y_extra.h"
#include "zarn/src/el/el.h"

namespace zarn {

// A disclosure or a tree item: whether what it governs is shown.
El el_expanded(El e, bool expanded);
// The chosen item of a list, tab strip or grid.
El el_selected(El e, bool selected);
El el_live(El e, LiveSetting live);
// The element whose name names this one, and the one whose name describes it (key references).
El el_labelled_by(El e, std::string key_ref);
El el_described_by(El e, std::string key_ref);
// The whole extended record at once (description, value text, range, set position, flags).
El el_accessibility(El e, StateExtra extra);

}  // namespace zarn
