#pragma once
// The framework's own icons: 16 × 16 line drawings stroked in the current colour.
#include <span>

#include "zarn/src/text/icon.h"

namespace zarn {

extern const IconDesc kIconPlaygroundSun;
extern const IconDesc kIconPlaygroundMoon;
extern const IconDesc kIconPlaygroundMotion;
extern const IconDesc kIconPlaygroundChevronLeft;
extern const IconDesc kIconPlaygroundChevronDown;
extern const IconDesc kIconPlaygroundChevronRight;

// Every icon above, in that order.
std::span<const IconDesc* const> framework_icons();

}  // namespace zarn
