#include "zarn/src/a11y/node.h"

#include <cmath>

namespace zarn {

std::string_view a11y_role_word(A11yRole role) {
  switch (role) {
#define ZARN_A11Y_ROLE_WORD(e, w, n) \
  case A11yRole::e: return w;
    ZARN_A11Y_ROLES(ZARN_A11Y_ROLE_WORD)
#undef ZARN_A11Y_ROLE_WORD
  }
  return "group";
}

uint32_t a11y_role_atspi(A11yRole role) {
  switch (role) {
#define ZARN_A11Y_ROLE_NUMBER(e, w, n) \
  case A11yRole::e: return n;
    ZARN_A11Y_ROLES(ZARN_A11Y_ROLE_NUMBER)
#undef ZARN_A11Y_ROLE_NUMBER
  }
  return 39;
}

A11yTreeInfo a11y_tree_info() { return {}; }

double a11y_snap(double v) { return std::round(v * 32.0) / 32.0; }

}  // namespace zarn
