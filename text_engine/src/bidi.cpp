#include "text_engine/src/bidi.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "zarn-base/src/log.h"

namespace text_engine {

namespace {

using C = BidiClass;

// Classes of U+0000 to U+0FFF, filled once from the property service.
struct LowBidiClasses {
  std::array<uint8_t, 0x1000> classes{};
  LowBidiClasses() {
    for (uint32_t cp = 0; cp < 0x1000; ++cp) classes[cp] = uint8_t(u_charDirection(UChar32(cp)));
  }
};

const LowBidiClasses& low_table() {
  static const LowBidiClasses t;
  return t;
}

// Strong direction for the neutral and bracket rules: EN and AN count as R.
int strong_dir(C c) {
  switch (c) {
    case C::L:
      return 0;
    case C::R:
    case C::AL:
    case C::EN:
    case C::AN:
      return 1;
    default:
      return -1;
  }
}

uint32_t canonical_bracket(uint32_t cp) {
  if (cp == 0x2329) return 0x3008;
  if (cp == 0x232a) return 0x3009;
  return cp;
}

struct Status {
  uint8_t level;
  uint8_t override;  // 0 neutral, 1 L, 2 R
  bool isolate;
};

}  // namespace

void BidiScratch::clear() {
  levels.clear();
  initial_classes.clear();
  classes.clear();
  brackets.clear();
  pairs.clear();
  runs.clear();
  sequence.clear();
  paragraph_level = 0;
}

BidiClass bidi_class_of(uint32_t cp) {
  if (cp < 0x1000) return BidiClass(low_table().classes[cp]);
  uint32_t v = uint32_t(u_charDirection(UChar32(cp)));
  if (v > 22) zarn::fatal("bidi class outside the known classes");
  return BidiClass(v);
}

bool bidi_collect(BidiScratch& s, uint32_t cp) { return bidi_collect(s, cp, bidi_class_of(cp)); }

namespace {

// Brackets are other neutrals: only those are looked up.
void collect_bracket(BidiScratch& s, size_t index, uint32_t cp) {
  int32_t t = u_getIntPropertyValue(UChar32(cp), UCHAR_BIDI_PAIRED_BRACKET_TYPE);
  if (t == U_BPT_OPEN || t == U_BPT_CLOSE) {
    s.brackets.push_back(BracketEntry{index, cp, uint32_t(u_getBidiPairedBracket(UChar32(cp))),
                                      uint8_t(t == U_BPT_OPEN ? 0 : 1)});
  }
}

}  // namespace

BidiBracket bidi_bracket(uint32_t cp) {
  // ASCII's three pairs without a property lookup: text is full of other ASCII punctuation.
  if (cp < 0x80) {
    switch (cp) {
      case '(': return {BidiBracket::kOpen, '(', ')'};
      case ')': return {BidiBracket::kClose, ')', '('};
      case '[': return {BidiBracket::kOpen, '[', ']'};
      case ']': return {BidiBracket::kClose, ']', '['};
      case '{': return {BidiBracket::kOpen, '{', '}'};
      case '}': return {BidiBracket::kClose, '}', '{'};
      default: return {};
    }
  }
  // Every paired bracket lies in the Basic Multilingual Plane (a test pins it for the Unicode
  // data in use): the pictographs beyond it, most of a text's other neutrals, need no lookup.
  if (cp >= 0x10000) return {};
  const int32_t t = u_getIntPropertyValue(UChar32(cp), UCHAR_BIDI_PAIRED_BRACKET_TYPE);
  if (t != U_BPT_OPEN && t != U_BPT_CLOSE) return {};
  return BidiBracket{t == U_BPT_OPEN ? BidiBracket::kOpen : BidiBracket::kClose, canonical_bracket(cp),
                     canonical_bracket(uint32_t(u_getBidiPairedBracket(UChar32(cp))))};
}

bool bidi_collect(BidiScratch& s, uint32_t cp, BidiClass c) {
  const size_t index = s.initial_classes.size();
  s.initial_classes.push_back(c);
  if (c == C::ON) collect_bracket(s, index, cp);
  return bidi_in(c, kBidiNeedsResolution);
}

void bidi_collect_all(BidiScratch& s, std::span<const uint32_t> cps, std::span<const BidiClass> classes) {
  const size_t base = s.initial_classes.size();
  s.initial_classes.insert(s.initial_classes.end(), classes.begin(), classes.end());
  for (size_t k = 0; k < classes.size(); ++k) {
    if (classes[k] == C::ON) collect_bracket(s, base + k, cps[k]);
  }
}

uint8_t first_strong_level(std::span<const BidiClass> classes, size_t from, uint8_t none) {
  // Scanning from an FSI stops at its matching PDI; from the text start nothing stops it.
  const bool in_isolate = from > 0;
  int depth = 0;
  for (size_t i = from; i < classes.size(); ++i) {
    const C c = classes[i];
    if (bidi_in(c, kBidiIsolateInit)) {
      ++depth;
    } else if (c == C::PDI) {
      if (depth > 0) {
        --depth;
      } else if (in_isolate) {
        return none;
      }
    } else if (depth == 0) {
      if (c == C::L) return 0;
      if (c == C::R || c == C::AL) return 1;
    }
  }
  return none;
}

void resolve_explicit_levels(BidiScratch& s) {
  const size_t n = s.classes.size();
  s.levels.assign(n, 0);
  std::array<Status, 126> stack;
  size_t depth = 1;
  stack[0] = {s.paragraph_level, 0, false};
  uint32_t overflow_isolate = 0, overflow_embedding = 0, valid_isolate = 0;
  for (size_t i = 0; i < n; ++i) {
    const C c = s.classes[i];
    Status& top = stack[depth - 1];
    auto apply_override = [&] {
      if (top.override == 1) s.classes[i] = C::L;
      if (top.override == 2) s.classes[i] = C::R;
    };
    switch (c) {
      case C::RLE:
      case C::LRE:
      case C::RLO:
      case C::LRO:
      case C::RLI:
      case C::LRI:
      case C::FSI: {
        const bool isolate = bidi_in(c, kBidiIsolateInit);
        bool rtl = c == C::RLE || c == C::RLO || c == C::RLI;
        if (c == C::FSI) rtl = first_strong_level(s.initial_classes, i + 1, 0) == 1;
        const uint8_t cur = top.level;
        if (isolate) {
          s.levels[i] = cur;
          apply_override();
        }
        const uint8_t next = rtl ? uint8_t((cur + 1) | 1) : uint8_t((cur + 2) & ~1);
        if (next <= 125 && overflow_isolate == 0 && overflow_embedding == 0) {
          if (isolate) ++valid_isolate;
          stack[depth++] = {next, uint8_t(c == C::LRO ? 1 : c == C::RLO ? 2 : 0), isolate};
        } else if (isolate) {
          ++overflow_isolate;
        } else if (overflow_isolate == 0) {
          ++overflow_embedding;
        }
        break;
      }
      case C::PDI:
        if (overflow_isolate > 0) {
          --overflow_isolate;
        } else if (valid_isolate > 0) {
          overflow_embedding = 0;
          while (depth > 1 && !stack[depth - 1].isolate) --depth;
          if (depth > 1) --depth;
          --valid_isolate;
        }
        s.levels[i] = stack[depth - 1].level;
        if (stack[depth - 1].override == 1) s.classes[i] = C::L;
        if (stack[depth - 1].override == 2) s.classes[i] = C::R;
        break;
      case C::PDF:
        if (overflow_isolate == 0) {
          if (overflow_embedding > 0) {
            --overflow_embedding;
          } else if (!top.isolate && depth > 1) {
            --depth;
          }
        }
        break;
      case C::B:
        s.levels[i] = s.paragraph_level;
        depth = 1;
        overflow_isolate = overflow_embedding = valid_isolate = 0;
        break;
      case C::BN:
        break;
      default:
        s.levels[i] = top.level;
        apply_override();
        break;
    }
  }
}

void build_level_runs(BidiScratch& s) {
  const size_t n = s.initial_classes.size();
  auto removed = [&](size_t i) { return bidi_in(s.initial_classes[i], kBidiRemoved); };
  s.runs.clear();
  for (size_t i = 0; i < n; ++i) {
    if (removed(i)) continue;
    if (s.runs.empty() || s.levels[i] != s.runs.back().level) {
      LevelRun r;
      r.start = i;
      r.end = i + 1;
      r.level = s.levels[i];
      s.runs.push_back(r);
    } else {
      s.runs.back().end = i + 1;
    }
  }
  for (size_t r = 0; r < s.runs.size(); ++r) {
    LevelRun& run = s.runs[r];
    run.starts_with_pdi = s.initial_classes[run.start] == C::PDI;
    run.ends_with_isolate = bidi_in(s.initial_classes[run.end - 1], kBidiIsolateInit);
    const uint8_t before = r > 0 ? s.runs[r - 1].level : s.paragraph_level;
    const uint8_t after = run.ends_with_isolate ? s.paragraph_level
                          : r + 1 < s.runs.size() ? s.runs[r + 1].level
                                                  : s.paragraph_level;
    run.sos = std::max(run.level, before) & 1;
    run.eos = std::max(run.level, after) & 1;
  }
  for (size_t r = 0; r < s.runs.size(); ++r) {
    if (!s.runs[r].ends_with_isolate) continue;
    for (size_t q = r + 1; q < s.runs.size(); ++q) {
      if (s.runs[q].starts_with_pdi && s.runs[q].level == s.runs[r].level && !s.runs[q].is_continuation) {
        s.runs[r].has_next = true;
        s.runs[r].next = q;
        s.runs[q].is_continuation = true;
        break;
      }
    }
  }
}

namespace {

// Identity: the sequence is the whole text in order, its classes the characters' own (no copy
// after them, no index list).
template <bool Identity>
void resolve_in(BidiScratch& s, uint8_t level, uint8_t sos, uint8_t eos, size_t count) {
  const size_t base = Identity ? 0 : s.initial_classes.size();
  // Through plain pointers: a class or level is a byte, and a byte store may alias the vectors'
  // own pointers, which would otherwise be loaded again after each one. Nothing below resizes
  // them.
  C* const classes = s.classes.data() + base;
  uint8_t* const levels = s.levels.data();
  const uint64_t* const sequence = s.sequence.data();
  auto cls = [classes](size_t p) -> C& { return classes[p]; };
  auto at = [sequence](size_t p) -> uint64_t { return Identity ? p : sequence[p]; };
  const C sos_c = sos ? C::R : C::L;

  // W1, then W2 and W3 in the same pass: W1 reads the class W1 gave the character before
  // (kept aside, as W2 and W3 change it), and W2 sees the classes W1 gave, AL included.
  C last_strong = sos_c;
  C prev_w1 = sos_c;
  uint32_t present = 0;  // the classes after W3: rules below that find none of theirs are skipped
  for (size_t p = 0; p < count; ++p) {
    C& c = cls(p);
    if (c == C::NSM) c = p == 0 ? sos_c : (bidi_in(prev_w1, kBidiIsolateInit) || prev_w1 == C::PDI) ? C::ON : prev_w1;
    prev_w1 = c;
    // Picks rather than jumps: in mixed text the classes change too often to guess.
    c = c == C::EN && last_strong == C::AL ? C::AN : c;
    last_strong = bidi_in(c, bidi_bit(C::L) | bidi_bit(C::R) | bidi_bit(C::AL)) ? c : last_strong;
    c = c == C::AL ? C::R : c;
    present |= bidi_bit(c);
  }
  // W4 and W5 turn separators and terminators into numbers only: what they leave is a subset of
  // `present` with EN and AN.
  const bool separators = present & (bidi_bit(C::ES) | bidi_bit(C::CS));
  const bool terminators = present & bidi_bit(C::ET);
  // W4.
  for (size_t p = 1; separators && p + 1 < count; ++p) {
    C& c = cls(p);
    const C prev = cls(p - 1), next = cls(p + 1);
    if (c == C::ES && prev == C::EN && next == C::EN) c = C::EN;
    else if (c == C::CS && prev == C::EN && next == C::EN) c = C::EN;
    else if (c == C::CS && prev == C::AN && next == C::AN) c = C::AN;
  }
  // W5.
  for (size_t p = 0; terminators && p < count;) {
    if (cls(p) != C::ET) {
      ++p;
      continue;
    }
    size_t q = p;
    while (q < count && cls(q) == C::ET) ++q;
    const bool en = (p > 0 && cls(p - 1) == C::EN) || (q < count && cls(q) == C::EN);
    if (en) {
      for (size_t k = p; k < q; ++k) cls(k) = C::EN;
    }
    p = q;
  }
  // W6 and W7 (W7 finds European numbers only where W1 to W5 left some).
  last_strong = sos_c;
  const bool w6_w7 = separators || terminators || (present & bidi_bit(C::EN));
  for (size_t p = 0; w6_w7 && p < count; ++p) {
    C& c = cls(p);
    c = bidi_in(c, bidi_bit(C::ES) | bidi_bit(C::ET) | bidi_bit(C::CS)) ? C::ON : c;
    last_strong = bidi_in(c, bidi_bit(C::L) | bidi_bit(C::R)) ? c : last_strong;
    c = c == C::EN && last_strong == C::L ? C::L : c;
  }
  // N0: bracket pairs.
  const int e = level & 1;
  if (!s.brackets.empty()) {
    s.pairs.clear();
    struct Open {
      uint32_t paired;
      size_t pos;
    };
    std::array<Open, 63> stack;
    size_t depth = 0;
    // The sequence's characters rise in text order, as the brackets do: one walk over both.
    auto it = s.brackets.begin();
    for (size_t p = 0; p < count; ++p) {
      if (cls(p) != C::ON) continue;
      const uint64_t ci = at(p);
      while (it != s.brackets.end() && it->index < ci) ++it;
      if (it == s.brackets.end() || it->index != ci) continue;
      if (it->type == 0) {
        if (depth == stack.size()) break;
        stack[depth++] = {canonical_bracket(it->paired), p};
      } else {
        const uint32_t me = canonical_bracket(it->code_point);
        for (size_t k = depth; k-- > 0;) {
          if (stack[k].paired == me) {
            s.pairs.emplace_back(stack[k].pos, p);
            depth = k;
            break;
          }
        }
      }
    }
    std::stable_sort(s.pairs.begin(), s.pairs.end());
    for (const auto& [open, close] : s.pairs) {
      bool found_e = false, found_o = false;
      for (size_t p = open + 1; p < close; ++p) {
        const int d = strong_dir(cls(p));
        if (d == e) found_e = true;
        else if (d >= 0) found_o = true;
      }
      int dir = -1;
      if (found_e) {
        dir = e;
      } else if (found_o) {
        int before = sos;
        for (size_t p = open; p-- > 0;) {
          const int d = strong_dir(cls(p));
          if (d >= 0) {
            before = d;
            break;
          }
        }
        dir = before != e ? 1 - e : e;
      }
      if (dir < 0) continue;
      const C nc = dir ? C::R : C::L;
      cls(open) = nc;
      cls(close) = nc;
      for (size_t b : {open, close}) {
        for (size_t p = b + 1; p < count && s.initial_classes[at(p)] == C::NSM; ++p) cls(p) = nc;
      }
    }
  }
  // N1 and N2, and I1 and I2 for each character as its class is final.
  // I1 and I2 by the level's parity, as the classes' bits: R takes 1 and AN and EN 2 at an even
  // level; L, EN and AN take 1 at an odd one.
  const uint32_t one = e == 0 ? bidi_bit(C::R) : bidi_bit(C::L) | bidi_bit(C::EN) | bidi_bit(C::AN);
  const uint32_t two = e == 0 ? bidi_bit(C::AN) | bidi_bit(C::EN) : 0;
  auto implicit_level = [&](size_t p) {
    const uint32_t bit = bidi_bit(cls(p));
    levels[at(p)] = uint8_t(level + ((bit & one) != 0 ? 1 : 0) + ((bit & two) != 0 ? 2 : 0));
  };
  for (size_t p = 0; p < count;) {
    if (!bidi_in(cls(p), kBidiNeutralOrIsolate)) {
      implicit_level(p);
      ++p;
      continue;
    }
    size_t q = p;
    while (q < count && bidi_in(cls(q), kBidiNeutralOrIsolate)) ++q;
    const int before = p == 0 ? sos : strong_dir(cls(p - 1));
    const int after = q == count ? eos : strong_dir(cls(q));
    const C nc = (before == after && before >= 0) ? (before ? C::R : C::L) : (e ? C::R : C::L);
    for (size_t k = p; k < q; ++k) {
      cls(k) = nc;
      implicit_level(k);
    }
    p = q;
  }
}

}  // namespace

void resolve_sequence(BidiScratch& s, uint8_t level, uint8_t sos, uint8_t eos, size_t count) {
  resolve_in<false>(s, level, sos, eos, count);
}

void resolve_bidi(BidiScratch& s, uint8_t base_direction) {
  const size_t n = s.initial_classes.size();
  if (base_direction == 2) {
    s.paragraph_level = 1;
  } else if (base_direction == 1) {
    s.paragraph_level = 0;
  } else {
    s.paragraph_level = first_strong_level(s.initial_classes, 0, 0);
  }
  uint32_t present = 0;
  for (const C c : s.initial_classes) present |= bidi_bit(c);
  const bool explicit_formats = present & (kBidiRemoved | kBidiIsolateInit | bidi_bit(C::PDI));
  if (explicit_formats) {
    // Each sequence's classes follow the characters' own: room for both at once.
    s.classes.reserve(2 * n);
    s.sequence.reserve(n);
  }
  s.classes.assign(s.initial_classes.begin(), s.initial_classes.end());
  if (n > 0 && !explicit_formats) {
    // Without embeddings, overrides and isolates every character keeps the paragraph's level,
    // and the text is one level run: its sequence is the text itself.
    s.levels.assign(n, s.paragraph_level);
    LevelRun run;
    run.start = 0;
    run.end = n;
    run.level = s.paragraph_level;
    run.sos = run.eos = s.paragraph_level & 1;
    s.runs.assign(1, run);
    resolve_in<true>(s, run.level, run.sos, run.eos, n);
  } else {
    resolve_explicit_levels(s);
    build_level_runs(s);
  }
  for (size_t r = 0; explicit_formats && r < s.runs.size(); ++r) {
    if (s.runs[r].is_continuation) continue;
    s.sequence.clear();
    s.classes.resize(n);
    size_t q = r;
    while (true) {
      const LevelRun& run = s.runs[q];
      for (uint64_t i = run.start; i < run.end; ++i) {
        if (bidi_in(s.initial_classes[i], kBidiRemoved)) continue;
        s.sequence.push_back(i);
        const C c = s.classes[i];
        s.classes.push_back(c);
      }
      if (!run.has_next) break;
      q = run.next;
    }
    resolve_sequence(s, s.runs[r].level, s.runs[r].sos, s.runs[q].eos, s.sequence.size());
  }
  s.classes.resize(n);
  // L1 and the levels of removed characters.
  auto trailing = [&](size_t i) {
    const C c = s.initial_classes[i];
    return c == C::WS || bidi_in(c, kBidiIsolateInit) || c == C::PDI;
  };
  auto reset_before = [&](size_t i) {
    for (size_t j = i; j-- > 0;) {
      if (bidi_in(s.initial_classes[j], kBidiRemoved)) continue;
      if (!trailing(j)) break;
      s.levels[j] = s.paragraph_level;
    }
  };
  // Only separators and removed characters take levels here: a text without them skips the pass.
  const bool separated = present & (bidi_bit(C::B) | bidi_bit(C::S) | kBidiRemoved);
  for (size_t i = 0; separated && i < n; ++i) {
    const C c = s.initial_classes[i];
    if (c == C::B || c == C::S) {
      s.levels[i] = s.paragraph_level;
      reset_before(i);
    } else if (bidi_in(c, kBidiRemoved)) {
      s.levels[i] = i > 0 ? s.levels[i - 1] : s.paragraph_level;
    }
  }
  reset_before(n);
}

}  // namespace text_engine
