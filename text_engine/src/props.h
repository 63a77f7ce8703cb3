#pragma once
// Per code point Unicode properties, as the engine reads them (ICU's Unicode 15.0 data).
#include <atomic>
#include <cstdint>

namespace text_engine {

// Script numbers used by name in the engine (the numbering of the script tag table).
enum Script : uint16_t {
  kZyyy = 0, kZinh = 1, kArab = 2, kHani = 17, kHang = 18, kHebr = 19, kHira = 20, kKana = 22,
  kKhmr = 23, kLaoo = 24, kLatn = 25, kMymr = 28, kThai = 38, kZzzz = 103,
};

enum GeneralCategory : uint8_t { kCn = 0, kCc = 15, kCf = 16, kZl = 13, kZp = 14 };

enum GraphemeBreak : uint8_t { kGcbExtend = 3, kGcbSpacingMark = 10 };

// Word break classes of the characters that no rule reaching past a neighbour reads (see
// `word_class` in props.cpp); kWordAsk for those the segmenter must read.
enum WordClass : uint8_t { kWordAsk, kWordLetter, kWordDigit, kWordSpace, kWordOther };

// What the analysis' settled boundaries and its last pass read of a code point: its word class
// in the low bits, then one bit each.
enum QuickClass : uint8_t {
  kQuickWordMask = 7,
  kQuickLineAlnum = 8,
  kQuickGraphemeOther = 16,
  kQuickSpace = 32,
  kQuickDictionaryWord = 64,  // dictionary_word
  kQuickMandatoryBreak = 128,  // mandatory_break
};

struct CodePointProps {
  uint16_t script = 0;
  uint8_t category = 0;
  uint8_t grapheme_break = 0;
  uint8_t word_break = 0;  // ICU's Word_Break value
  uint8_t bidi = 0;
  uint8_t line_break = 0;  // ICU's Line_Break value
  uint8_t selector = 0;  // 1 variation selector, 2 regional indicator
  bool potential_emoji = false;
  bool mandatory_break = false;
  bool dictionary = false;
  bool emoji = false, emoji_presentation = false, emoji_modifier = false, emoji_modifier_base = false;
  // Derived from the above once: the character flags (CharFlag, analysis.h) the code point alone
  // decides, and whether a grapheme start of it begins a word by the dictionary rules.
  uint16_t char_flags = 0;
  bool dictionary_word = false;
  uint8_t quick = 0;  // QuickClass bits
};

// A reference into tables kept for the process: read in place, not copied out.
const CodePointProps& code_point_props(uint32_t cp);
// The properties of the 256 code points from `cp` rounded down to a multiple of 256 (`cp` below
// 0x110000), for a caller that reads many characters of one block.
const CodePointProps* code_point_block(uint32_t cp);
// The table of those blocks by `cp >> 8` (below 0x110000), null where a block is not filled yet
// (code_point_block fills it): for a caller that reads every character of a text.
const std::atomic<const CodePointProps*>* code_point_pages();

}  // namespace text_engine
