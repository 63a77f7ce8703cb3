#include "text_engine/src/analysis.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <span>

#include "text_engine/src/break_overrides.h"
#include "text_engine/src/common_start.h"
#include "text_engine/src/props.h"
#include "text_engine/src/utf8.h"
#include "text_engine/src/window_memo.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/thread_spare.h"

namespace text_engine {

struct Segmenters {
  std::unique_ptr<icu::BreakIterator> grapheme;
  std::unique_ptr<icu::BreakIterator> word;
  std::map<std::pair<uint8_t, bool>, std::unique_ptr<icu::BreakIterator>> lines;  // (strictness, cj rules)
  icu::UnicodeString u16;
  std::vector<char16_t> u16_units;  // what u16 is made from, in one copy
  std::vector<uint32_t> char_to_u16;
  // Per-character scratch of one analysis, kept for the next.
  std::vector<uint8_t> anywhere;
  std::vector<uint8_t> starts;  // the Start bits of the boundary before each character
  std::vector<BidiClass> bidi_classes;
  std::vector<uint8_t> quick;  // each character's QuickClass bits, for the settled boundaries
  WindowMemo windows;  // what the segmenters found in the stretches of the text being analysed
  // The analysis whose text the scratch above holds: a copy of a TextAnalysis shares the
  // segmenters, so only the one that wrote last may build on them.
  uint64_t stamp = 0;

  icu::BreakIterator& line(uint8_t strictness, bool cj) {
    auto& it = lines[{strictness, cj}];
    if (!it) {
      std::string loc = cj ? "ja" : "en";
      if (strictness == 0) loc += "@lb=loose";
      if (strictness == 1) loc += "@lb=normal";
      UErrorCode err = U_ZERO_ERROR;
      it.reset(icu::BreakIterator::createLineInstance(icu::Locale(loc.c_str()), err));
      if (U_FAILURE(err) || !it) zarn::fatal("the line break segmenter could not be created");
    }
    return *it;
  }
};

namespace {

// A new analysis takes the segmenters the thread's last dropped one left: it neither builds
// the break iterators again nor faults in fresh scratch.
void drop_segmenters(Segmenters* s) { zarn::ThreadSpare<Segmenters>::give(std::unique_ptr<Segmenters>(s)); }

}  // namespace

void analysis_thread_warm() { zarn::ThreadSpare<Segmenters>::give(zarn::ThreadSpare<Segmenters>::take()); }

namespace {

std::shared_ptr<Segmenters> take_segmenters() {
  std::unique_ptr<Segmenters> s = zarn::ThreadSpare<Segmenters>::take();
  if (!s) s = std::make_unique<Segmenters>();
  return std::shared_ptr<Segmenters>(s.release(), drop_segmenters);
}

struct Run {
  uint32_t cs, ce;  // character range
  uint8_t strictness, word_option;
  bool cj;
  bool operator_eq(const Run& o) const {
    return strictness == o.strictness && word_option == o.word_option && cj == o.cj;
  }
};

// A boundary decided by its two neighbours alone, or one the segmenter must find.
enum class Settled : uint8_t { Break, Joined, Ask };

// The boundaries before characters first + 1 to end − 1: settled breaks go to `on_break`,
// settled joins nowhere, and the segmenter `it()` reads each stretch between the settled breaks
// around the others, as its rules restart at a break.
template <class Iterator, class SettledAt, class OnBreak>
void mark_between_settled(Segmenters& seg, uint32_t first, uint32_t end, Iterator&& it, SettledAt&& settled,
                          OnBreak&& on_break) {
  uint32_t last_break = first;
  for (uint32_t k = first + 1; k < end;) {
    const Settled s = settled(k);
    if (s == Settled::Break) {
      on_break(k);
      last_break = k++;
      continue;
    }
    if (s == Settled::Joined) {
      ++k;
      continue;
    }
    uint32_t next_break = k + 1;
    while (next_break < end && settled(next_break) != Settled::Break) ++next_break;
    icu::BreakIterator& segmenter = it();
    const uint32_t u0 = seg.char_to_u16[last_break];
    const std::span<const char16_t> units(seg.u16_units.data() + u0, seg.char_to_u16[next_break] - u0);
    const std::vector<int32_t>* breaks = seg.windows.find(&segmenter, units);
    if (!breaks) {
      const icu::UnicodeString window(false, units.data(), int32_t(units.size()));
      segmenter.setText(window);
      std::vector<int32_t>& found = seg.windows.found;
      found.clear();
      for (int32_t b = segmenter.first(); b != icu::BreakIterator::DONE; b = segmenter.next()) found.push_back(b);
      seg.windows.keep(&segmenter, units, found);
      breaks = &found;
    }
    // The breaks rise and lie on character boundaries: each is found walking on from the last.
    uint32_t at = last_break;
    for (const int32_t b : *breaks) {
      while (seg.char_to_u16[at] < u0 + uint32_t(b)) ++at;
      on_break(at);
    }
    k = next_break;
  }
}

// Character properties through the block table: two loads and no branch that mixed scripts
// would make hard to guess.
struct BlockProps {
  const std::atomic<const CodePointProps*>* pages = code_point_pages();
  const CodePointProps& operator()(uint32_t c) {
    if (c >= 0x110000) [[unlikely]] return code_point_props(c);
    const CodePointProps* page = pages[c >> 8].load(std::memory_order_acquire);
    if (!page) [[unlikely]] page = code_point_block(c);
    return page[c & 0xff];
  }
};

// The boundaries the segmenters found before a character, one byte per character.
enum Start : uint8_t { kStartLine = 1, kStartGrapheme = 2, kStartWord = 4 };

bool letterlike(uint32_t cp) {
  switch (u_getIntPropertyValue(UChar32(cp), UCHAR_LINE_BREAK)) {
    case U_LB_ALPHABETIC:
    case U_LB_NUMERIC:
    case U_LB_COMPLEX_CONTEXT:
    case U_LB_HEBREW_LETTER:
    case U_LB_AMBIGUOUS:
    case U_LB_IDEOGRAPHIC:
    case U_LB_H2:
    case U_LB_H3:
    case U_LB_JL:
    case U_LB_JV:
    case U_LB_JT:
    case U_LB_CONDITIONAL_JAPANESE_STARTER:
      return true;
    default:
      return false;
  }
}

bool breaks_all(uint32_t cp) {
  switch (u_getIntPropertyValue(UChar32(cp), UCHAR_LINE_BREAK)) {
    case U_LB_ALPHABETIC:
    case U_LB_NUMERIC:
    case U_LB_COMPLEX_CONTEXT:
    case U_LB_HEBREW_LETTER:
    case U_LB_AMBIGUOUS:
      return true;
    default:
      return false;
  }
}

// Characters before `from` are kept from the analysis before, whose text they share; `from`
// is 0, or a boundary where every segmenter restarts (see `restart_point`).
uint64_t next_stamp() {
  static std::atomic<uint64_t> stamps{0};
  return ++stamps;
}

// A boundary every segmenter settles as a break from the characters beside it ("a b", a letter
// after one space after a letter): their rules restart there, so what follows is the same
// whatever came before.
bool all_restart_at(const uint8_t* quick, uint32_t k) {
  if (k < 2 || !(quick[k - 1] & kQuickSpace) || !(quick[k - 2] & kQuickLineAlnum) || !(quick[k] & kQuickLineAlnum))
    return false;
  if (!(quick[k - 1] & quick[k] & kQuickGraphemeOther)) return false;
  const uint8_t ca = quick[k - 1] & kQuickWordMask, cb = quick[k] & kQuickWordMask;
  return ca == kWordSpace && (cb == kWordLetter || cb == kWordDigit);
}

// How far back from the first changed character the search for a restart point goes.
constexpr uint32_t kRestartSearch = 512;

// The character from which a new text analysed with the same input needs analysing again:
// 0 (everything) unless it shares a start with the text before and a restart point lies in it.
uint32_t restart_point(std::string_view text, const AnalysisInput& input, const TextAnalysis& out) {
  // One run at the defaults: segments would cut the text into runs of their own.
  if (!input.segments.empty() || !out.segmenters || out.segmenters->stamp != out.stamp) return 0;
  const std::string& before = out.analysed_text;
  const size_t common = common_start(before.data(), text.data(), std::min(before.size(), text.size()));
  // A character is kept when its bytes and the byte after them (which its decoding may have
  // read) are shared.
  const uint32_t kept =
      uint32_t(std::lower_bound(out.offsets.begin(), out.offsets.end(), uint32_t(common)) - out.offsets.begin());
  if (kept < 4) return 0;
  const uint8_t* quick = out.segmenters->quick.data();
  const uint32_t last = kept - 2;  // the restart point's own character must be kept
  for (uint32_t k = last; k >= 2 && last - k < kRestartSearch; --k) {
    if (all_restart_at(quick, k)) return k;
  }
  return 0;
}

// Where the bidi levels need resolving again when the characters from `from` on changed: a
// strong character before it with no bracket open across it, in a text with no explicit
// formatting. 0 when the whole text needs it.
uint32_t bidi_restart(const std::vector<uint32_t>& cps, const std::vector<BidiClass>& classes, const TextAnalysis& out,
                      uint32_t from) {
  if (out.first_format < cps.size() || out.levels.size() < from) return 0;
  uint32_t start = from;
  while (start > 0) {
    --start;
    const BidiClass c = classes[start];
    if (c == BidiClass::L || c == BidiClass::R || c == BidiClass::AL) break;
    if (from - start > kRestartSearch) return 0;
  }
  if (start == 0) return 0;
  // The bracket pairs before the strong character must all be closed there, none overflowing.
  constexpr size_t kBracketDepth = 63;
  std::array<uint32_t, kBracketDepth> stack;
  size_t depth = 0;
  // Only other neutrals can be brackets: found a block at a time.
  const BidiClass* const cls = classes.data();
  for (uint32_t k = 0; k < start; ++k) {
    const void* on = std::memchr(cls + k, int(BidiClass::ON), start - k);
    if (!on) break;
    k = uint32_t(static_cast<const BidiClass*>(on) - cls);
    const BidiBracket b = bidi_bracket(cps[k]);
    if (b.type == BidiBracket::kNone) continue;
    if (b.type == BidiBracket::kOpen) {
      if (depth == kBracketDepth) return 0;
      stack[depth++] = b.paired;
    } else {
      for (size_t d = depth; d-- > 0;) {
        if (stack[d] == b.self) {
          depth = d;
          break;
        }
      }
    }
  }
  return depth == 0 ? start : 0;
}

void analyze_from(BidiScratch& bidi, std::string_view text, const AnalysisInput& input, TextAnalysis& out,
                  uint32_t from) {
  // The per-character arrays keep their size from the text before: each is written whole up to
  // the new size, and one resized from empty would be filled with zeros first.
  if (from == 0) {
    out.levels.clear();
    out.paragraph_level = 0;
    out.first_bidi = out.first_format = UINT32_MAX;
  }
  if (text.empty()) {
    out.props.clear();
    out.chars.clear();
    out.offsets.clear();
    out.paragraph_level = input.base_direction == 2 ? 1 : 0;
    return;
  }
  if (!out.segmenters) out.segmenters = take_segmenters();
  Segmenters& seg = *out.segmenters;
  seg.stamp = out.stamp = next_stamp();
  seg.windows.restart();

  // Sized for the most characters and units the bytes can hold, written through pointers and
  // cut to what they hold: one pass decodes each character and writes what its code point alone
  // decides, without growth checks per character. A character takes at least one byte and at
  // most two units, and two units only from four bytes.
  const size_t from_byte = from > 0 ? out.offsets[from] : 0;
  const size_t most_chars = from + text.size() - from_byte;
  uint32_t units = from > 0 ? seg.char_to_u16[from] : 0;
  // The unit arrays only grow: what lies past the units of this text is never read.
  const size_t most_units = units + text.size() - from_byte;
  if (seg.u16_units.size() < most_units) seg.u16_units.resize(most_units);
  out.chars.resize(most_chars);
  out.offsets.resize(most_chars);
  seg.char_to_u16.resize(most_chars + 1);
  seg.quick.resize(most_chars);
  out.props.resize(most_chars);
  seg.bidi_classes.resize(most_chars);
  uint32_t n = from;
  // The bidi classes met, so that the first of a kind is looked for only when there is one.
  uint32_t classes_met = 0;
  {
    const char* bytes = text.data();
    uint32_t* cp = out.chars.data();
    uint32_t* off = out.offsets.data();
    char16_t* u16 = seg.u16_units.data();
    uint32_t* to_u16 = seg.char_to_u16.data();
    uint8_t* quick = seg.quick.data();
    CharProps* props = out.props.data();
    BidiClass* classes = seg.bidi_classes.data();
    BlockProps props_of;
    for (size_t i = from_byte; i < text.size(); ++n) {
      off[n] = uint32_t(i);
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      uint32_t c = b;
      if (b < 0x80) {
        ++i;
      } else {
        c = decode_utf8(text, i);
      }
      cp[n] = c;
      const CodePointProps& p = props_of(c);
      quick[n] = p.quick;
      props[n] = CharProps{p.script, p.char_flags};
      classes[n] = BidiClass(p.bidi);
      classes_met |= bidi_bit(BidiClass(p.bidi));
      to_u16[n] = units;
      if (c < 0x10000) {
        u16[units++] = char16_t(c);
      } else {
        u16[units] = char16_t(0xd7c0 + (c >> 10));
        u16[units + 1] = char16_t(0xdc00 | (c & 0x3ff));
        units += 2;
      }
    }
    to_u16[n] = units;
  }
  out.chars.resize(n);
  out.offsets.resize(n);
  seg.char_to_u16.resize(size_t(n) + 1);
  seg.quick.resize(n);
  out.props.resize(n);
  seg.bidi_classes.resize(n);
  const auto& cps = out.chars;
  // A read-only alias of the units, not a copy; the units stay put until the next analysis.
  seg.u16.setTo(false, seg.u16_units.data(), int32_t(units));
  auto char_at_byte = [&](uint64_t byte) {
    return uint32_t(std::lower_bound(out.offsets.begin(), out.offsets.end(), uint32_t(std::min<uint64_t>(byte, text.size()))) -
                    out.offsets.begin());
  };

  // Break runs: the segments with the gaps between them at the defaults, equal neighbours merged.
  std::vector<Run> runs;
  // Marked only when a run breaks anywhere (never in a text analysed again from a restart point).
  std::vector<uint8_t>& anywhere = seg.anywhere;
  bool breaks_anywhere = false;
  auto add_run = [&](uint32_t cs, uint32_t ce, uint8_t strictness, uint8_t word, const std::string& lang) {
    if (cs >= ce) return;
    if (strictness == 3) {
      if (!breaks_anywhere) anywhere.assign(n, 0);
      breaks_anywhere = true;
      for (uint32_t k = cs; k < ce; ++k) anywhere[k] = 1;
    }
    Run r{cs, ce, uint8_t(strictness == 3 ? 2 : strictness), uint8_t(strictness == 3 ? 0 : word),
          (strictness == 0 || strictness == 1) && (lang == "ja" || lang == "zh")};
    if (!runs.empty() && runs.back().ce == cs && runs.back().operator_eq(r)) {
      runs.back().ce = ce;
    } else {
      runs.push_back(r);
    }
  };
  static const std::string no_lang;
  uint32_t at = 0;
  for (const BreakSegment& s : input.segments) {
    if (s.language.size() > 12) zarn::fatal("a language tag longer than 12 bytes reached the text analysis");
    uint32_t cs = char_at_byte(s.start), ce = char_at_byte(s.end);
    if (cs < at) cs = at;
    add_run(at, cs, 2, 0, no_lang);
    add_run(cs, ce, s.strictness, s.word_option, s.language);
    at = std::max(at, ce);
  }
  add_run(at, n, 2, 0, no_lang);

  // Between letters and digits the line breaking rules are settled by the characters beside
  // the boundary; the segmenter reads the stretches between settled breaks around the others,
  // as its rules restart at a break.
  const uint8_t* quick = seg.quick.data();
  auto line_settled = [&](uint32_t k) {
    const uint8_t a = quick[k - 1], b = quick[k];
    if (a & kQuickLineAlnum) {
      if (b & (kQuickLineAlnum | kQuickSpace)) return Settled::Joined;
      return Settled::Ask;
    }
    if ((a & kQuickSpace) && k >= 2 && (quick[k - 2] & kQuickLineAlnum) && (b & kQuickLineAlnum)) return Settled::Break;
    return Settled::Ask;
  };
  std::vector<uint8_t>& starts = seg.starts;
  starts.resize(n + 1);
  std::fill(starts.begin() + from, starts.end(), 0);
  if (from > 0) starts[from] |= kStartLine;
  for (size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    // Kept from before: one run, which the restart point cuts at a settled break.
    const uint32_t ws = from > 0 ? from : run.cs > 0 ? run.cs - 1 : 0;
    const uint32_t we = std::min(run.ce + 1, n);
    auto set_break = [&](uint32_t k) {
      if (k <= ws || k >= we) return;
      if (r + 1 < runs.size() && k == run.ce) return;
      starts[k] |= kStartLine;
    };
    mark_between_settled(
        seg, ws, we, [&]() -> icu::BreakIterator& { return seg.line(run.strictness, run.cj); }, line_settled,
        set_break);
    if (run.word_option == 1) {
      for (uint32_t k = std::max(run.cs, 1u); k < run.ce; ++k) {
        if (breaks_all(cps[k - 1]) && breaks_all(cps[k])) starts[k] |= kStartLine;
      }
    } else if (run.word_option == 2) {
      for (uint32_t k = std::max(run.cs, 1u); k < run.ce; ++k) {
        if (letterlike(cps[k - 1]) && letterlike(cps[k])) starts[k] &= uint8_t(~kStartLine);
      }
    }
  }

  // Most boundaries are settled by the two characters beside them; the segmenter only reads
  // the stretches between settled breaks around the others (its rules restart at a break).
  auto mark = [&](std::unique_ptr<icu::BreakIterator>& it, bool is_word, uint8_t bit, auto settled) {
    if (!it) {
      UErrorCode err = U_ZERO_ERROR;
      it.reset(is_word ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), err)
                       : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
      if (U_FAILURE(err) || !it) zarn::fatal("a text segmenter could not be created");
    }
    starts[0] |= bit;
    starts[from] |= bit;
    starts[n] |= bit;
    mark_between_settled(
        seg, from, n, [&]() -> icu::BreakIterator& { return *it; }, settled, [&](uint32_t k) { starts[k] |= bit; });
  };
  mark(seg.grapheme, false, kStartGrapheme, [&](uint32_t k) {
    return (quick[k - 1] & quick[k] & kQuickGraphemeOther) ? Settled::Break : Settled::Ask;
  });
  // Letters and digits join each other (WB5, WB8 to WB10) and spaces join spaces (WB3d); any
  // other pair of these classes breaks (WB999).
  mark(seg.word, true, kStartWord, [&](uint32_t k) {
    const uint8_t ca = quick[k - 1] & kQuickWordMask, cb = quick[k] & kQuickWordMask;
    if (ca == kWordAsk || cb == kWordAsk) return Settled::Ask;
    const bool alnum_a = ca == kWordLetter || ca == kWordDigit, alnum_b = cb == kWordLetter || cb == kWordDigit;
    if ((alnum_a && alnum_b) || (ca == kWordSpace && cb == kWordSpace)) return Settled::Joined;
    return Settled::Break;
  });

  auto in_space_range = [&](uint32_t offset) {
    for (const auto& [a, b] : input.space_breaks) {
      if (offset >= a && offset < b) return true;
    }
    return false;
  };
  const bool space_ranges = !input.space_breaks.empty();
  // The engine's own override answers most pairs from its table, without a call.
  const uint8_t* ascii_pairs = input.override == &ascii_break_override ? ascii_break_pairs() : nullptr;
  bool prev_mandatory = from > 0 && code_point_props(cps[from - 1]).mandatory_break;
  // What the boundaries found adds to each character's flags, and its line break. Read and
  // written through plain pointers: a byte store may alias a vector's own pointers, which would
  // otherwise be loaded again after each one.
  const uint32_t* const cp = cps.data();
  const uint8_t* const start_bits = starts.data();
  const uint8_t* const anywhere_at = anywhere.data();
  CharProps* const props = out.props.data();
  const BreakOverride override = input.override;
  for (uint32_t k = from; k < n; ++k) {
    const uint32_t c = cp[k];
    const uint8_t q = quick[k];
    const uint8_t before = start_bits[k];
    uint16_t f = props[k].flags;
    if (before & kStartGrapheme) f |= kGraphemeStart;
    if ((before & kStartWord) || ((before & kStartGrapheme) && (q & kQuickDictionaryWord))) f |= kWordStart;

    const bool mandatory = (q & kQuickMandatoryBreak) != 0;
    bool brk = false;
    if (k > 0 && !mandatory && !prev_mandatory) {
      if (breaks_anywhere && anywhere_at[k]) {
        brk = (f & kGraphemeStart) != 0;
      } else {
        const uint32_t prev = cp[k - 1];
        brk = (before & kStartLine) || (space_ranges && (prev == 0x09 || prev == 0x20 || prev == 0x3000) &&
                                in_space_range(out.offsets[k - 1]));
      }
      if (override) {
        const uint32_t prev = cp[k - 1];
        uint8_t o = ascii_pairs && prev < 0x80 && c < 0x80 ? ascii_pairs[prev * 128 + c] : kAskAgain;
        if (o == kAskAgain) o = override(prev, c, k >= 2 ? cp[k - 2] : 0xffffffffu);
        if (o != 2) brk = o == 1;
      }
    }
    if (brk) f |= kLineBreakBefore;
    props[k].flags = f;
    prev_mandatory = mandatory;
  }
  // The bidi classes read above, for the resolution below when the text needs it.
  std::vector<BidiClass>& bidi_classes = seg.bidi_classes;
  if (out.first_bidi >= from) out.first_bidi = n;
  if (out.first_format >= from) out.first_format = n;
  constexpr uint32_t kFormat = kBidiRemoved | kBidiIsolateInit | bidi_bit(BidiClass::PDI);
  if (out.first_bidi == n && (classes_met & kBidiNeedsResolution)) {
    uint32_t k = from;
    while (!bidi_in(bidi_classes[k], kBidiNeedsResolution)) ++k;
    out.first_bidi = k;
  }
  if (out.first_format == n && (classes_met & kFormat)) {
    uint32_t k = from;
    while (!bidi_in(bidi_classes[k], kFormat)) ++k;
    out.first_format = k;
  }

  if (input.base_direction == 2 || out.first_bidi < n) {
    const uint32_t start = from > 0 && out.first_bidi < from ? bidi_restart(cps, bidi_classes, out, from) : 0;
    bidi.clear();
    if (start == 0) {
      bidi_collect_all(bidi, cps, bidi_classes);
      resolve_bidi(bidi, input.base_direction);
      std::swap(out.levels, bidi.levels);
      out.paragraph_level = bidi.paragraph_level;
    } else {
      // From a strong character on, nothing before it changes the levels after it, nor the
      // reverse: the rest is resolved alone at the paragraph's level.
      const std::span<const uint32_t> rest_cps(cps.data() + start, n - start);
      bidi_collect_all(bidi, rest_cps, std::span<const BidiClass>(bidi_classes.data() + start, n - start));
      resolve_bidi(bidi, out.paragraph_level == 1 ? 2 : 1);
      out.levels.resize(n);
      std::copy(bidi.levels.begin(), bidi.levels.end(), out.levels.begin() + start);
    }
  } else {
    out.levels.clear();
    out.paragraph_level = 0;
  }
}

}  // namespace

void analyze_text(BidiScratch& bidi, std::string_view text, const AnalysisInput& input, TextAnalysis& out) {
  if (out.analysed && out.analysed_text == text && out.analysed_input == input) return;
  const uint32_t from = out.analysed && out.analysed_input == input ? restart_point(text, input, out) : 0;
  out.analysed = false;
  analyze_from(bidi, text, input, out, from);
  out.analysed_text.assign(text);
  out.analysed_input = input;
  out.analysed = true;
}

}  // namespace text_engine
