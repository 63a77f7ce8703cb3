#pragma once
// Remount: the short road of a build on turns that only scrolled. The root view does not run;
// for every index-built virtual list only the rows entering its window are built, and every
// other record moves from the previous table into the new one, as whole subtrees where
// possible. The result has the shape of a full build's.
#include <cstdint>

#include "zarn/src/runtime/commit/build.h"

namespace zarn {

struct RemountOutcome {
  enum Kind : uint8_t {
    Built,       // `output` is the build
    Remeasure,   // rows changed height: the full build runs from its repeat pass
    Fallback,    // a new row needs the measure pass: the full build runs
  };
  Kind kind = Fallback;
  BuildOutput output;
};

RemountOutcome remount(BuildInputs& in);

}  // namespace zarn
