/*
 * Answers, for two neighbouring ASCII characters, whether a line may break between them. Tables
 * sorts the first character into a class and gives each class the set of following characters it
 * breaks before. decide reads those sets, and Pairs runs decide once for all 16,384 pairs. A
 * lookup is then one array read, except for a hyphen before a digit, where ascii_break_override
 * also needs the character before the hyphen.
 */
#include "text_engine/src/break_overrides.h"

#include <array>
#include <string_view>

namespace text_engine {

namespace {

struct Mask {
  uint64_t lo = 0, hi = 0;
  // Needs c below 128: nothing is checked here, and a larger value would set bit c & 63 of hi.
  void set(uint32_t c) { (c < 64 ? lo : hi) |= uint64_t(1) << (c & 63); }
  bool has(uint32_t c) const { return c < 128 && (((c < 64 ? lo : hi) >> (c & 63)) & 1); }
};

Mask chars(std::string_view s) {
  Mask m;
  for (char c : s) m.set(uint8_t(c));
  return m;
}

Mask range(uint32_t a, uint32_t b) {
  Mask m;
  for (uint32_t c = a; c <= b; ++c) m.set(c);
  return m;
}

Mask join(Mask a, const Mask& b) {
  a.lo |= b.lo;
  a.hi |= b.hi;
  return a;
}

struct Tables {
  std::array<uint8_t, 128> cls{};
  std::array<Mask, 5> listed, value;
  Tables() {
    for (uint32_t c = 0; c < 128; ++c) {
      if (c <= 0x20) {
        cls[c] = 0;
      } else if (chars("!\"#%&)*+,.:;=>\\]|}~").has(c)) {
        cls[c] = 1;
      } else if (c == '-') {
        cls[c] = 3;
      } else if (c == '?') {
        cls[c] = 4;
      } else {
        cls[c] = 2;
      }
    }
    const Mask printable = range(0x21, 0x7f);
    // Class 0 (space and controls) keeps an empty listed mask, so decide has no opinion on it once
    // the space rule has been passed.
    for (int k = 1; k <= 4; ++k) listed[k] = printable;
    value[1] = chars("(<[{");
    // Class 2 holds letters, digits and whatever else the chain above leaves over, such as '/';
    // the empty mask means no break between them and a following printable character.
    value[2] = Mask{};
    const Mask letters = join(range('A', 'Z'), range('a', 'z'));
    Mask m3 = join(chars("\"#%&'(*+-<=>@[\\^_`{|~"), letters);
    m3.set(0x7f);
    value[3] = m3;
    Mask m4 = join(join(chars("#$%&(*+-<=>@[\\^_`{|~"), letters), range('0', '9'));
    m4.set(0x7f);
    value[4] = m4;
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

bool ascii_alnum(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr uint8_t kAskBefore2 = kAskAgain;

uint8_t decide(uint32_t before, uint32_t after) {
  const Tables& t = tables();
  if (before == 0x20 && after != 0x20) return 1;
  if (before == '-') {
    // Two characters cannot tell "a-5", which may break after the hyphen, from " -5", a negative
    // number that must stay whole.
    if (after >= '0' && after <= '9') return kAskBefore2;
    if (after >= 0x21 && after <= 0x7f) return t.value[3].has(after) ? 1 : 0;
    return 2;
  }
  if (before < 0x80 && after < 0x80) {
    const uint8_t k = t.cls[before];
    if (t.listed[k].has(after)) return t.value[k].has(after) ? 1 : 0;
    return 2;
  }
  return 2;
}

// Every pair of ASCII characters decided once: the override is asked at each character.
struct Pairs {
  std::array<uint8_t, 128 * 128> decided{};
  Pairs() {
    for (uint32_t b = 0; b < 128; ++b) {
      for (uint32_t a = 0; a < 128; ++a) decided[b * 128 + a] = decide(b, a);
    }
  }
};

const Pairs& pairs_table() {
  static const Pairs pairs;
  return pairs;
}

}  // namespace

const uint8_t* ascii_break_pairs() { return pairs_table().decided.data(); }

uint8_t ascii_break_override(uint32_t before, uint32_t after, uint32_t before2) {
  const Pairs& pairs = pairs_table();
  if (before < 0x80 && after < 0x80) {
    const uint8_t d = pairs.decided[before * 128 + after];
    if (d != kAskBefore2) return d;
    return (before2 != kNoChar && ascii_alnum(before2)) ? 1 : 0;
  }
  // A space before anything else breaks; other pairs beyond ASCII are not the override's.
  return before == 0x20 ? 1 : 2;
}

}  // namespace text_engine
