#pragma once
// The source words of whole gray masks under one ink, looked up once a painting job: a text
// frame draws the same few dozen glyphs hundreds of times, and each draw then reads its words
// straight instead of looking every texel up in the ink's table again.
#include <cstdint>
#include <span>
#include <vector>

namespace zarn::cpu_boot {

// One mask's words, w a row; for each row the texels that are not blank (bit i: column i), and
// how many there are in the rows above each row (h + 1 counts).
struct MaskSources {
  const uint32_t* words = nullptr;
  const uint64_t* lit = nullptr;
  const uint32_t* lit_above = nullptr;
  uint32_t w = 0, h = 0;
};

// Keyed by the mask's page and texel rectangle; an open table that only grows until it is
// emptied whole.
// A slot holds its key and where its rows are, so that a hit reads one line of the table.
struct MaskSourceCache {
  struct Slot {
    uint64_t key = 0;  // 0: empty
    uint32_t words_at = 0, lit_at = 0, above_at = 0, left_at = 0;
  };
  std::vector<Slot> slots;
  uint64_t mask = 0;  // slots.size() − 1; 0 before the first slot is made
  uint32_t used = 0;
  std::vector<uint32_t> words;  // every entry's rows; eight spare words at the end
  std::vector<uint64_t> lit;
  std::vector<uint32_t> lit_above;
  // Per entry, w + 1 counts: the lit texels of all its rows in the columns left of each column.
  // A glyph cut only by a tile's side edges counts its texels from them.
  std::vector<uint32_t> lit_left;
};

// Empties the table, keeping its room.
void clear_mask_sources(MaskSourceCache& cache);

inline constexpr uint32_t kMaskSourceSide = 64;  // widest and tallest mask kept
inline constexpr uint64_t kMaskSourcePage = 2048;  // texels a page row and page rows
inline constexpr uint32_t kMaskSourcePages = 1u << 15;  // pages whose masks are kept

// mask_source_key of a rectangle it keeps, without its checks.
inline uint64_t mask_source_key_of(uint32_t page_index, uint32_t ux, uint32_t uy, uint32_t w, uint32_t h) {
  // The top bit keeps every key apart from an empty slot. Each number has 16 bits of its own (the
  // size's two share theirs): the glyph painter packs a key straight from its vector lanes.
  return 1ull << 63 | uint64_t{page_index} << 48 | uint64_t{ux} << 32 | uint64_t{uy} << 16 | uint64_t{w - 1} << 8 |
         uint64_t{h - 1};
}

// The key of a w × h rectangle from (ux, uy) of a page, or 0 where none is kept: larger than
// kMaskSourceSide or reaching past the page's side.
inline uint64_t mask_source_key(uint32_t page_index, int32_t ux, int32_t uy, uint32_t w, uint32_t h) {
  if (w - 1 >= kMaskSourceSide || h - 1 >= kMaskSourceSide || ux < 0 || uy < 0 ||
      uint64_t(ux) + w > kMaskSourcePage || uint64_t(uy) + h > kMaskSourcePage || page_index >= kMaskSourcePages)
    return 0;
  return mask_source_key_of(page_index, uint32_t(ux), uint32_t(uy), w, h);
}

inline uint64_t mask_source_slot(uint64_t key, uint64_t mask) { return (key * 0x9e3779b97f4a7c15ull >> 40) & mask; }

// Makes the entry of a key not yet in the cache from the page's texels through `table` (256
// words, index 0 blank). None where the page's bytes do not hold the rectangle.
const MaskSourceCache::Slot* add_mask_source(MaskSourceCache& cache, uint64_t key, std::span<const uint8_t> page,
                                             const uint32_t* table);

// The slot of a nonzero key, made on first use (none as add_mask_source gives none). It holds until
// the next call; the rows it points at, until the cache is emptied.
inline const MaskSourceCache::Slot* mask_source_entry(MaskSourceCache& c, uint64_t key, std::span<const uint8_t> page,
                                                      const uint32_t* table) {
  if (c.mask != 0) {
    for (uint64_t s = mask_source_slot(key, c.mask);; s = (s + 1) & c.mask) {
      const MaskSourceCache::Slot& e = c.slots[s];
      if (e.key == key) return &e;
      if (e.key == 0) break;
    }
  }
  return add_mask_source(c, key, page, table);
}

// mask_source_entry's rows, empty (h == 0) where it gives none.
inline MaskSources mask_sources(MaskSourceCache& c, uint64_t key, std::span<const uint8_t> page,
                                const uint32_t* table) {
  const MaskSourceCache::Slot* e = mask_source_entry(c, key, page, table);
  if (e == nullptr) return {};
  return {c.words.data() + e->words_at, c.lit.data() + e->lit_at, c.lit_above.data() + e->above_at,
          uint32_t(key >> 8 & 63) + 1, uint32_t(key & 63) + 1};
}

}  // namespace zarn::cpu_boot
