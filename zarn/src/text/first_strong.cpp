/*
 * Scans once through the text, tracking isolate depth and returning at the first character that
 * decides.
 */
#include "zarn/src/text/first_strong.h"

#include <unicode/uchar.h>

#include "zarn-base/src/unicode_text.h"

namespace zarn {

StrongDirection first_strong_direction(std::string_view text, bool keep_going) {
  uint32_t depth = 0;
  for (size_t i = 0; i < text.size();) {
    switch (u_charDirection(UChar32(utf8_next(text, i)))) {
      case U_FIRST_STRONG_ISOLATE:
      case U_LEFT_TO_RIGHT_ISOLATE:
      case U_RIGHT_TO_LEFT_ISOLATE:
        // An isolate left unclosed keeps the depth above 0, so nothing after it decides, not even
        // a paragraph separator.
        ++depth;
        break;
      case U_POP_DIRECTIONAL_ISOLATE:
        // An unmatched closing isolate is ignored, which keeps the unsigned depth from wrapping.
        if (depth > 0) --depth;
        break;
      case U_LEFT_TO_RIGHT:
        if (depth == 0) return StrongDirection::LeftToRight;
        break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        if (depth == 0) return StrongDirection::RightToLeft;
        break;
      case U_BLOCK_SEPARATOR:
        if (depth == 0 && !keep_going) return StrongDirection::None;
        break;
      default:
        break;
    }
  }
  return StrongDirection::None;
}

}  // namespace zarn
