#include "text_engine/src/props.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>

#include "zarn-base/src/log.h"

namespace text_engine {

namespace {

CodePointProps compute(uint32_t cp) {
  const UChar32 c = UChar32(cp);
  CodePointProps p;
  UErrorCode err = U_ZERO_ERROR;
  p.script = uint16_t(uscript_getScript(c, &err));
  if (U_FAILURE(err)) p.script = kZzzz;
  const int8_t gc = u_charType(c);
  if (gc < 0 || gc > 29) zarn::fatal("general category outside 0 to 29");
  p.category = uint8_t(gc);
  p.grapheme_break = uint8_t(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
  p.bidi = uint8_t(u_charDirection(c));
  if ((cp >= 0x180b && cp <= 0x180d) || cp == 0x180f || (cp >= 0xfe00 && cp <= 0xfe0f) ||
      (cp >= 0xe0100 && cp <= 0xe01ef)) {
    p.selector = 1;
  } else if (cp >= 0x1f1e6 && cp <= 0x1f1ff) {
    p.selector = 2;
  }
  p.emoji = u_hasBinaryProperty(c, UCHAR_EMOJI);
  p.emoji_presentation = u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION);
  p.emoji_modifier = u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER);
  p.emoji_modifier_base = u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER_BASE);
  p.potential_emoji = p.emoji || (gc == U_UNASSIGNED && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC));
  p.mandatory_break = cp == 0x0a || cp == 0x0b || cp == 0x0c || cp == 0x0d || cp == 0x85 || cp == 0x2028 ||
                      cp == 0x2029;
  p.dictionary = u_getIntPropertyValue(c, UCHAR_LINE_BREAK) == U_LB_COMPLEX_CONTEXT || p.script == kHani ||
                 p.script == kHira;
  return p;
}

struct LowTable {
  std::array<CodePointProps, 0x300> props;
  LowTable() {
    for (uint32_t cp = 0; cp < props.size(); ++cp) props[cp] = compute(cp);
  }
};

}  // namespace

CodePointProps code_point_props(uint32_t cp) {
  static const LowTable low;
  if (cp < low.props.size()) return low.props[cp];
  // Text repeats its letters: the last ones looked up, by the low bits of the code point.
  struct Slot {
    uint32_t cp = 0;  // 0 is in the low table, so never a key here
    CodePointProps props;
  };
  thread_local std::array<Slot, 512> recent;
  Slot& slot = recent[cp & (recent.size() - 1)];
  if (slot.cp != cp) slot = {cp, compute(cp)};
  return slot.props;
}

}  // namespace text_engine
