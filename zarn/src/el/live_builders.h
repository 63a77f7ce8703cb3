#pragma once
// Binding element properties to live values.
#include "zarn/src/el/el.h"

namespace zarn {

// Adds a binding; the element follows the value without a rebuild.
El el_live(El e, LiveBinding binding);

// The element's height follows content that arrives while it shows (a row filled as it streams).
El el_live_growth(El e);

}  // namespace zarn
