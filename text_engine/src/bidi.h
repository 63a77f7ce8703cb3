#pragma once
// Bidi embedding levels by the Unicode Bidirectional Algorithm, the whole text as one
// paragraph, and the visual reordering of a line's items.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace text_engine {

enum class BidiClass : uint8_t {
  L = 0, R = 1, EN = 2, ES = 3, ET = 4, AN = 5, CS = 6, B = 7, S = 8, WS = 9, ON = 10, LRE = 11,
  LRO = 12, AL = 13, RLE = 14, RLO = 15, PDF = 16, NSM = 17, BN = 18, FSI = 19, LRI = 20, RLI = 21, PDI = 22,
};

constexpr uint32_t bidi_bit(BidiClass c) { return 1u << uint32_t(c); }
constexpr uint32_t kBidiRemoved = bidi_bit(BidiClass::LRE) | bidi_bit(BidiClass::RLE) | bidi_bit(BidiClass::LRO) |
                                  bidi_bit(BidiClass::RLO) | bidi_bit(BidiClass::PDF) | bidi_bit(BidiClass::BN);
constexpr uint32_t kBidiIsolateInit = bidi_bit(BidiClass::FSI) | bidi_bit(BidiClass::LRI) | bidi_bit(BidiClass::RLI);
constexpr uint32_t kBidiNeedsResolution = bidi_bit(BidiClass::R) | bidi_bit(BidiClass::AN) |
                                          bidi_bit(BidiClass::LRE) | bidi_bit(BidiClass::LRO) |
                                          bidi_bit(BidiClass::AL) | bidi_bit(BidiClass::RLE) |
                                          bidi_bit(BidiClass::RLO) | kBidiIsolateInit;
constexpr uint32_t kBidiNeutralOrIsolate = bidi_bit(BidiClass::B) | bidi_bit(BidiClass::S) |
                                           bidi_bit(BidiClass::WS) | bidi_bit(BidiClass::ON) | kBidiIsolateInit |
                                           bidi_bit(BidiClass::PDI);

constexpr bool bidi_in(BidiClass c, uint32_t set) { return (bidi_bit(c) & set) != 0; }

struct BracketEntry {
  uint64_t index = 0;
  uint32_t code_point = 0;
  uint32_t paired = 0;
  uint8_t type = 0;  // 0 opening, 1 closing
};

struct LevelRun {
  bool has_next = false;
  uint64_t next = 0;
  uint64_t start = 0, end = 0;
  bool ends_with_isolate = false;
  bool starts_with_pdi = false;
  bool is_continuation = false;
  uint8_t level = 0;
  uint8_t sos = 10, eos = 10;
};

struct BidiScratch {
  std::vector<uint8_t> levels;
  std::vector<BidiClass> initial_classes;
  std::vector<BidiClass> classes;  // one per character, then the current sequence's classes
  std::vector<BracketEntry> brackets;
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  std::vector<LevelRun> runs;
  std::vector<uint64_t> sequence;
  uint8_t paragraph_level = 0;

  void clear();
};

BidiClass bidi_class_of(uint32_t cp);

// A character's paired-bracket type, canonical forms folded as bracket pairing compares them.
struct BidiBracket {
  enum Type : uint8_t { kNone, kOpen, kClose } type = kNone;
  uint32_t self = 0, paired = 0;
};
BidiBracket bidi_bracket(uint32_t cp);

// Appends the character's class (and bracket entry); true when its class needs resolution.
bool bidi_collect(BidiScratch& s, uint32_t cp);
// The same with the character's class already looked up (bidi_class_of).
bool bidi_collect(BidiScratch& s, uint32_t cp, BidiClass c);
// The same for a whole text at once, its classes already read.
void bidi_collect_all(BidiScratch& s, std::span<const uint32_t> cps, std::span<const BidiClass> classes);

// The paragraph level by rules P2 and P3 over classes[from, to), isolates skipped; none
// found gives `none`.
uint8_t first_strong_level(std::span<const BidiClass> classes, size_t from, uint8_t none);

void resolve_explicit_levels(BidiScratch& s);
void build_level_runs(BidiScratch& s);
void resolve_sequence(BidiScratch& s, uint8_t level, uint8_t sos, uint8_t eos, size_t count);

// The whole resolution after collection: paragraph level from the base direction (0 auto,
// 1 left-to-right, 2 right-to-left), levels into s.levels.
void resolve_bidi(BidiScratch& s, uint8_t base_direction);

// Reorders items in place from logical into visual order by their levels (rule L2).
template <class Item, class LevelOf>
void reorder_line_items(std::span<Item> items, LevelOf level_of) {
  if (items.empty()) return;
  uint8_t highest = 0, lowest_odd = 255;
  for (const Item& it : items) {
    uint8_t l = level_of(it);
    highest = l > highest ? l : highest;
    if ((l & 1) && l < lowest_odd) lowest_odd = l;
  }
  if (lowest_odd == 255) return;
  for (int level = highest; level >= lowest_odd; --level) {
    size_t i = 0;
    while (i < items.size()) {
      if (level_of(items[i]) < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < items.size() && level_of(items[j]) >= level) ++j;
      std::reverse(items.begin() + i, items.begin() + j);
      i = j;
    }
  }
}

}  // namespace text_engine
