#pragma once
// The sign-carrying number form of the gate's step messages.
#include <string>

#include "zarn-base/src/number_text.h"

namespace zarn {

// "+1.5", "-0.5", "+0.0": the sign is always written.
inline std::string signed_fixed(double v, int decimals) {
  std::string t = fixed_text(v, decimals);
  return t.starts_with('-') ? t : "+" + t;
}

}  // namespace zarn
