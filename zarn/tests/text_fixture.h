#pragma once
// A text context with the three built-in Inter faces for both families and no user locale, so
// that the tests lay out the same whatever the machine's environment says.
#include "zarn/src/text/text_state.h"

namespace zarn::testing {

inline TextState inter_state(const char* mono = "Inter") {
  TextState s = register_text_fonts({}, FamilyPair{"Inter", mono});
  s.locale.reset();
  return s;
}

}  // namespace zarn::testing
