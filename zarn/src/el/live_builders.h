#pragma once
// Binding element properties to live values.
#include "zarn/src/el/el.h"

namespace zarn {

// Adds a binding; the element follows the value without a rebuild.
El el_live(El e, LiveBinding binding);

}  // namespace zarn
