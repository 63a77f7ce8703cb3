/*
 * Measures how well a font covers one grapheme cluster at a time. parse_cluster refills the
 * caller's CharCluster, counts the characters a font must map and settles the emoji verdict by
 * running a state machine. score_font_for_cluster then takes one candidate font per call and
 * updates a running ClusterScore, looking up the characters as written first and the composed and
 * decomposed forms if some are unmapped. Those forms are computed on first need and cached in the
 * cluster for later candidates, until the next parse resets them.
 */
#include "text_engine/src/shape/cluster.h"

#include <hb.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "text_engine/src/props.h"
#include "zarn-base/src/log.h"

namespace text_engine {

namespace {

// Rows: states 0 to 12; columns: emoji classes 0 to 13.
constexpr uint8_t kEmojiMachine[13][14] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  {3, 3, 2, 4, 11, 0, 7, 0, 0, 8, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 5, 12, 0},
    {0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 2, 5, 12, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0},
    {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0},  {0, 0, 0, 0, 0, 0, 0, 9, 10, 0, 2, 5, 12, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},  {0, 0, 0, 0, 0, 0, 0, 9, 2, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 6, 6, 0, 0},
    {3, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Returns the column of kEmojiMachine. The order of tests matters because the properties overlap:
// digits, "#" and "*" also carry kEmoji, and modifiers also carry kEmojiPresentation, so the
// narrower classes must be tested first.
uint8_t emoji_class(uint32_t cp, uint16_t flags) {
  if ((cp >= '0' && cp <= '9') || cp == '#' || cp == '*') return 4;
  if (cp == 0x200d) return 12;
  if (cp == 0x20e3) return 5;
  if (cp == 0xfe0e) return 10;
  if (cp == 0xfe0f) return 11;
  if (cp == 0x1f3f4) return 6;
  if (cp == 0xe007f) return 8;
  if ((cp >= 0xe0030 && cp <= 0xe0039) || (cp >= 0xe0061 && cp <= 0xe007a)) return 7;
  if (flags & kRegionalIndicator) return 9;
  if (flags & kEmojiModifierBase) return 3;
  if (flags & kEmojiModifier) return 2;
  if (flags & kEmojiPresentation) return 1;
  if (flags & kEmoji) return 0;
  return 13;
}

// The same test that sets kContributes in props.cpp, needed here because the characters of a
// computed form have no CharProps of their own.
uint8_t contributes(uint32_t cp) {
  const CodePointProps& p = code_point_props(cp);
  return p.category != kZl && p.category != kZp && p.category != kCc && (p.category != kCf || p.script == kZinh);
}

const icu::Normalizer2& nfc() {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(err);
  if (U_FAILURE(err) || !n) zarn::fatal("the Unicode normalization data is missing");
  return *n;
}

// The form's characters inherit style and control flag from the cluster's first character. `total`
// is how many of them a font must map; a control needs none.
void set_form(const CharCluster& c, ClusterForm& f, std::initializer_list<uint32_t> cps, uint8_t total) {
  f.len = 0;
  for (uint32_t cp : cps) {
    if (f.len == 2) zarn::fatal("a cluster form longer than two characters");
    ClusterChar ch = c.chars.front();
    ch.cp = cp;
    ch.contributes = contributes(cp);
    f.chars[f.len++] = ch;
  }
  f.contributing = c.chars.front().is_control ? 0 : total;
  f.state = FormState::Present;
}

struct FormScore {
  uint32_t mapped = 0, total = 0;
  bool complete() const { return mapped >= total; }
};

// Glyph 0 counts as unmapped, and characters that do not contribute are not looked up.
FormScore score_chars(std::span<const ClusterChar> chars, uint32_t total, hb_font_t* font) {
  FormScore s{0, total};
  for (const ClusterChar& ch : chars) {
    if (!ch.contributes) continue;
    hb_codepoint_t g = 0;
    if (hb_font_get_nominal_glyph(font, ch.cp, &g) && g != 0 && s.mapped < 255) ++s.mapped;
  }
  return s;
}

// a/b > c/d by cross-multiplication (a zero total counts as complete elsewhere).
bool better_ratio(const FormScore& x, uint32_t mapped, uint32_t total) {
  return uint64_t(x.mapped) * total > uint64_t(mapped) * x.total;
}

}  // namespace

uint32_t parse_cluster(CharCluster& c, std::span<const uint32_t> chars, std::span<const uint32_t> offsets,
                       uint32_t text_len, std::span<const CharProps> props, std::span<const uint32_t> styles,
                       uint32_t from, uint32_t limit) {
  c.chars.clear();
  c.has_mark = 0;
  c.emoji_kind = 0;
  c.contributing = 0;
  c.composed = {};
  c.decomposed = {};
  c.first_char = from;
  uint32_t k = from;
  bool candidate = false;
  // The first character is taken whatever its flags, so `from` must lie below `limit` and the
  // cluster is not empty.
  do {
    candidate = candidate || (props[k].flags & kPotentialEmoji);
    ++k;
  } while (k < limit && !(props[k].flags & kGraphemeStart));
  c.end_char = k;
  c.start = offsets[from];
  // After the last character there is no offset to read, so the cluster ends with the text.
  c.end = k < offsets.size() ? offsets[k] : text_len;

  uint8_t state = 1;
  bool started = false;
  uint32_t classes = 0, states = 0;
  bool stopped = false;
  for (uint32_t i = from; i < k; ++i) {
    const uint32_t cp = chars[i];
    const uint16_t f = props[i].flags;
    ClusterChar ch{cp, styles[i], uint8_t((f & kControl) ? 1 : 0), uint8_t((f & kContributes) ? 1 : 0)};
    // In an emoji candidate the selector only picks a presentation, so a font need not map it.
    if (candidate && (cp == 0xfe0e || cp == 0xfe0f)) ch.contributes = 0;
    if (f & kMark) c.has_mark = 1;
    if (ch.contributes && c.contributing < 255) ++c.contributing;
    c.chars.push_back(ch);
    // The machine starts at the first potential emoji and stops for good at the first transition
    // to 0, keeping the classes and states met so far. U+2764 U+FE0F goes from state 1 to 3 to 5
    // and records classes 0 and 11.
    if (candidate && !stopped && (started || (f & kPotentialEmoji))) {
      started = true;
      const uint8_t cls = emoji_class(cp, f);
      const uint8_t next = kEmojiMachine[state][cls];
      if (next == 0) {
        stopped = true;
      } else {
        classes |= 1u << cls;
        states |= 1u << next;
        state = next;
      }
    }
  }
  if (candidate) {
    auto met = [&](uint8_t cls) { return (classes >> cls) & 1; };
    const bool first_presentation = props[from].flags & kEmojiPresentation;
    // A text selector outranks everything else. Emoji presentation otherwise needs evidence such
    // as U+FE0F, a modified base, a joiner or a flag pair; a lone digit has none and stays text.
    if (met(10)) {
      c.emoji_kind = 1;
    } else if (met(11) || (met(2) && met(3)) || met(12) || (met(6) && met(8)) || (((states >> 2) & 1) && ((states >> 8) & 1))) {
      c.emoji_kind = 2;
    } else if (first_presentation || met(5)) {
      c.emoji_kind = 2;
    } else {
      c.emoji_kind = 1;
    }
  }
  return k;
}

void cluster_decompose(CharCluster& c) {
  if (c.decomposed.state != FormState::NotComputed) return;
  // Set before the early returns, so that a failed attempt is remembered and not repeated for
  // every font.
  c.decomposed.state = FormState::Absent;
  if (c.chars.size() != 1) return;
  const uint32_t cp = c.chars[0].cp;
  // Hangul syllables split by arithmetic, one step at a time, so two characters suffice. U+D55C
  // has s = 10588 and s % 28 = 4, giving U+D558 and U+11AB; U+D558 has remainder 0 and gives
  // U+1112 and U+1161.
  if (cp >= 0xac00 && cp <= 0xd7a3) {
    const uint32_t s = cp - 0xac00;
    if (s % 28 == 0) {
      set_form(c, c.decomposed, {0x1100 + s / 588, 0x1161 + (s % 588) / 28}, 2);
    } else {
      set_form(c, c.decomposed, {cp - s % 28, 0x11a7 + s % 28}, 2);
    }
    return;
  }
  icu::UnicodeString d;
  if (!nfc().getRawDecomposition(UChar32(cp), d)) return;
  const int32_t n = d.countChar32();
  if (n < 1 || n > 2) return;
  if (n == 1) {
    set_form(c, c.decomposed, {uint32_t(d.char32At(0))}, 2);
  } else {
    set_form(c, c.decomposed, {uint32_t(d.char32At(0)), uint32_t(d.char32At(d.moveIndex32(0, 1)))}, 2);
  }
}

void cluster_compose(CharCluster& c) {
  if (c.composed.state != FormState::NotComputed) return;
  c.composed.state = FormState::Absent;
  if (c.chars.size() != 2) return;
  const uint32_t a = c.chars[0].cp, b = c.chars[1].cp;
  // The inverse of the Hangul split: U+1112 U+1161 gives (18 * 21 + 0) * 28 = 10584 above U+AC00,
  // which is U+D558.
  if (a >= 0x1100 && a < 0x1100 + 19 && b >= 0x1161 && b < 0x1161 + 21) {
    set_form(c, c.composed, {0xac00 + ((a - 0x1100) * 21 + (b - 0x1161)) * 28}, 1);
    return;
  }
  // Only a syllable without a final consonant can take one; U+11A7 itself is excluded because it
  // would stand for no final.
  if (a >= 0xac00 && a <= 0xd7a3 && (a - 0xac00) % 28 == 0 && b > 0x11a7 && b < 0x11a7 + 28) {
    set_form(c, c.composed, {a + (b - 0x11a7)}, 1);
    return;
  }
  const UChar32 composite = nfc().composePair(UChar32(a), UChar32(b));
  if (composite >= 0) set_form(c, c.composed, {uint32_t(composite)}, 1);
}

// Returns true once this font maps all that the cluster, or one of its forms, needs. For "e" with
// U+0301, a font holding only "e" and U+00E9 scores 1 of 2 as written, then 1 of 1 composed.
// `best` keeps the counts and the font, not which form gave them.
bool score_font_for_cluster(CharCluster& c, ClusterScore& best, size_t font_index, hb_font_t* font) {
  if (!font) return false;
  FormScore s = score_chars(c.chars, c.contributing, font);
  if (!s.complete()) {
    ClusterForm* order[2] = {&c.decomposed, &c.composed};
    if (c.has_mark) std::swap(order[0], order[1]);
    for (ClusterForm* f : order) {
      if (f == &c.composed) {
        cluster_compose(c);
      } else {
        cluster_decompose(c);
      }
      if (f->state != FormState::Present) continue;
      FormScore alt = score_chars(std::span(f->chars, f->len), f->contributing, font);
      if (alt.complete()) {
        s = alt;
        break;
      }
      if (better_ratio(alt, s.mapped, s.total)) s = alt;
    }
  }
  // The first font that parses is taken even with nothing mapped, so there is a fallback if no
  // later one does better.
  if (!best.chosen) {
    best = ClusterScore{s.mapped, s.total, true, font_index};
    return s.complete();
  }
  if (s.complete()) {
    if (!best.complete()) best = ClusterScore{s.mapped, s.total, true, font_index};
    return true;
  }
  // A strict comparison: on equal ratios the earlier candidate stays.
  if (!best.complete() && better_ratio(s, best.mapped, best.total)) {
    best = ClusterScore{s.mapped, s.total, true, font_index};
  }
  return false;
}

}  // namespace text_engine
