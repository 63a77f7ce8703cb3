#pragma once
// CSS property text to the engine's full style, for tools and tests that describe trees in CSS.
#include <string_view>

#include "zarn-layout/src/engine/style.h"
#include "zarn-base/src/result.h"

namespace zarn::layout {

// Sets one property ("flex-direction", "column"). Unknown properties ("unknown CSS property:
// NAME") and bad values ("bad value for CSS property NAME: VALUE") are errors that leave the
// style unchanged.
zarn::Status css_apply(FullStyle& style, std::string_view name, std::string_view value);

}  // namespace zarn::layout
