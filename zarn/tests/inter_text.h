#pragma once
// The text context of the built-in Inter faces, made once per test program.
#include "zarn/src/text/text_state.h"

namespace zarn::test {

inline TextState& inter() {
  static TextState s = [] {
    TextState t = register_text_fonts({}, FamilyPair{"Inter", "Inter"});
    t.locale.reset();
    return t;
  }();
  return s;
}

}  // namespace zarn::test
