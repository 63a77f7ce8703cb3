/*
 * Joins the display parts of a shortcut with plus signs into one string.
 */
#include "zarn/src/playground/shortcut_label.h"

namespace zarn {

std::string shortcut_label(Shortcut s) {
  std::string out;
  for (const std::string& part : shortcut_display_text(s)) {
    if (!out.empty()) out += '+';
    out += part;
  }
  return out;
}

}  // namespace zarn
