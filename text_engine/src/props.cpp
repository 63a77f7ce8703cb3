#include "text_engine/src/props.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>
#include <atomic>
#include <memory>

#include "text_engine/src/analysis.h"
#include "zarn-base/src/log.h"

namespace text_engine {

namespace {

// Grapheme break property Other: between two such characters every rule but the last is
// silent, and that one breaks.
bool grapheme_other(uint32_t cp, const CodePointProps& p) {
  if (cp >= 0x20 && cp < 0x7f) return true;
  return p.grapheme_break == U_GCB_OTHER;
}

// Word break classes of the characters that no rule reaching past a neighbour reads: letters,
// digits, the ASCII space and the rest of ASCII's "Other". The others (the mid-word and
// mid-number punctuation, the quotes, the connector, line ends, "@" that the segmenter's rules
// join to letters, and beyond ASCII all but the letters and digits of the alphabetic scripts
// below) go to the segmenter.
constexpr std::array<uint8_t, 128> kWordAsciiTable = [] {
  std::array<uint8_t, 128> cls{};
  for (uint32_t c = 0; c < 128; ++c) {
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
      cls[c] = kWordLetter;
    } else if (c >= '0' && c <= '9') {
      cls[c] = kWordDigit;
    } else if (c == ' ') {
      cls[c] = kWordSpace;
    } else if (c == '\r' || c == '\n' || c == 0x0b || c == 0x0c || c == '.' || c == ':' || c == ',' || c == ';' ||
               c == '\'' || c == '"' || c == '_' || c == '@') {
      cls[c] = kWordAsk;
    } else {
      cls[c] = kWordOther;
    }
  }
  return cls;
}();

uint8_t word_class(uint32_t cp, const CodePointProps& p) {
  if (cp < 128) return kWordAsciiTable[cp];
  // The common script's "Other" (pictographs, symbols, most punctuation) as ASCII's: the one
  // rule that joins it to a neighbour (WB3c) reads a ZWJ, which goes to the segmenter.
  if (p.script == USCRIPT_COMMON && p.word_break == U_WB_OTHER && !p.dictionary) return kWordOther;
  switch (p.script) {
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_ARMENIAN:
    case USCRIPT_HEBREW:
    case USCRIPT_ARABIC:
      break;
    default:
      return kWordAsk;
  }
  if (p.dictionary) return kWordAsk;
  if (p.word_break == U_WB_ALETTER || p.word_break == U_WB_HEBREW_LETTER) return kWordLetter;
  if (p.word_break == U_WB_NUMERIC) return kWordDigit;
  return kWordAsk;
}

// Letters and digits of the line breaking rules: none of those rules breaks between two of
// them (LB23, LB25, LB28), nor before a space (LB7), and after one space between two of them
// every rule before LB18 is silent, and LB18 breaks.
bool line_alnum(const CodePointProps& p) {
  return p.line_break == U_LB_ALPHABETIC || p.line_break == U_LB_HEBREW_LETTER || p.line_break == U_LB_NUMERIC;
}

uint8_t quick_class(uint32_t cp, const CodePointProps& p) {
  return uint8_t(word_class(cp, p) | (line_alnum(p) ? kQuickLineAlnum : 0) |
                 (grapheme_other(cp, p) ? kQuickGraphemeOther : 0) | (cp == 0x20 ? kQuickSpace : 0) |
                 (p.dictionary_word ? kQuickDictionaryWord : 0) | (p.mandatory_break ? kQuickMandatoryBreak : 0));
}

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
  p.word_break = uint8_t(u_getIntPropertyValue(c, UCHAR_WORD_BREAK));
  p.bidi = uint8_t(u_charDirection(c));
  p.line_break = uint8_t(u_getIntPropertyValue(c, UCHAR_LINE_BREAK));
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
  p.dictionary = p.line_break == U_LB_COMPLEX_CONTEXT || p.script == kHani ||
                 p.script == kHira;
  uint16_t f = 0;
  if (p.selector == 1) f |= kVariationSelector;
  if (p.selector == 2) f |= kRegionalIndicator;
  if (p.category == kCc) f |= kControl;
  if (p.potential_emoji) f |= kPotentialEmoji;
  if (p.category != kZl && p.category != kZp && p.category != kCc && (p.category != kCf || p.script == kZinh)) {
    f |= kContributes;
  }
  if ((p.grapheme_break == kGcbExtend && cp != 0x200c && p.selector != 1) || p.grapheme_break == kGcbSpacingMark) {
    f |= kMark;
  }
  if (p.emoji) f |= kEmoji;
  if (p.emoji_presentation) f |= kEmojiPresentation;
  if (p.emoji_modifier) f |= kEmojiModifier;
  if (p.emoji_modifier_base) f |= kEmojiModifierBase;
  p.char_flags = f;
  const bool dict_no_split = p.script == kHani || p.script == kHira || p.script == kKhmr || p.script == kLaoo ||
                             p.script == kMymr || p.script == kThai;
  p.dictionary_word = p.dictionary && !dict_no_split;
  p.quick = quick_class(cp, p);
  return p;
}

// The properties by pages of 256 code points, each filled on its first lookup: text keeps to a
// few blocks, and a page answers every later lookup in it with one load. Pages are shared by
// all threads and kept for the process.
constexpr uint32_t kPageBits = 8;
constexpr uint32_t kPages = 0x110000 >> kPageBits;

struct Page {
  std::array<CodePointProps, size_t{1} << kPageBits> props;
};

std::array<std::atomic<const CodePointProps*>, kPages>& pages() {
  static std::array<std::atomic<const CodePointProps*>, kPages> p{};
  return p;
}

const CodePointProps* fill_page(std::atomic<const CodePointProps*>& slot, uint32_t first) {
  auto page = std::make_unique<Page>();
  for (uint32_t i = 0; i < page->props.size(); ++i) page->props[i] = compute(first + i);
  const CodePointProps* expected = nullptr;
  // Another thread may have filled it meanwhile: its page is the same and stays.
  if (slot.compare_exchange_strong(expected, page->props.data(), std::memory_order_acq_rel)) {
    return page.release()->props.data();
  }
  return expected;
}

}  // namespace

const CodePointProps& code_point_props(uint32_t cp) {
  if (cp >= 0x110000) {
    // Beyond Unicode every value is unassigned alike.
    static const CodePointProps beyond = compute(0x110000);
    return beyond;
  }
  return code_point_block(cp)[cp & ((uint32_t{1} << kPageBits) - 1)];
}

const CodePointProps* code_point_block(uint32_t cp) {
  std::atomic<const CodePointProps*>& slot = pages()[cp >> kPageBits];
  const CodePointProps* page = slot.load(std::memory_order_acquire);
  return page ? page : fill_page(slot, cp & ~((uint32_t{1} << kPageBits) - 1));
}

const std::atomic<const CodePointProps*>* code_point_pages() { return pages().data(); }

}  // namespace text_engine
