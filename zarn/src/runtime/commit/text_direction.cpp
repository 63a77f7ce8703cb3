/*
 * Walks the text character by character, keeping only an isolate depth, and returns at the first
 * strong character met at depth zero.
 */
#include "zarn/src/runtime/commit/text_direction.h"

#include "text_engine/src/bidi.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn {

uint8_t first_strong_direction(std::string_view text, bool past_paragraphs) {
  using text_engine::BidiClass;
  uint32_t depth = 0;
  for (size_t i = 0; i < text.size();) {
    // utf8_next moves i on, so the loop itself has no step.
    const BidiClass c = text_engine::bidi_class_of(uint32_t(utf8_next(text, i)));
    switch (c) {
      case BidiClass::LRI:
      case BidiClass::RLI:
      case BidiClass::FSI:
        ++depth;
        break;
      case BidiClass::PDI:
        // An unmatched PDI is ignored: the unsigned depth would wrap and hide every later letter.
        if (depth > 0) --depth;
        break;
      case BidiClass::B:
        if (!past_paragraphs) return kDirectionNone;
        // An isolate left open ends with its paragraph.
        depth = 0;
        break;
      case BidiClass::L:
        if (depth == 0) return kDirectionLtr;
        break;
      case BidiClass::R:
      case BidiClass::AL:
        if (depth == 0) return kDirectionRtl;
        break;
      default:
        break;
    }
  }
  return kDirectionNone;
}

}  // namespace zarn
