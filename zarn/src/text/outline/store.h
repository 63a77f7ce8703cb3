#pragma once
// The outline store: one growable array of 128-bit texels per window that holds glyph outline
// records and vertical hint records, uploaded into the outlines texture (1024 texels a row) and
// read by the CPU outline filler. Texel 0 is reserved, so index 0 means "none".
//
// Painting threads never read the live store: they take an OutlineSnapshot, which shares the
// texel chunks. Appends only write past every snapshot's end, and a reset swaps out the chunks
// that a snapshot still holds, so a snapshot's texels never change under its reader.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "zarn/src/text/atlas_placement.h"

namespace zarn {

struct Texel {
  uint32_t x = 0, y = 0, z = 0, w = 0;
  bool operator==(const Texel&) const = default;
};

inline constexpr uint64_t kOutlineRowTexels = 1024;
inline constexpr uint64_t kOutlineStoreLimit = 4194304;  // 4096 rows
inline constexpr uint64_t kOutlineChunkTexels = 65536;   // 64 rows, 1 MiB

struct OutlineChunk {
  std::array<Texel, kOutlineChunkTexels> texels{};
};

// Identity of one outline record: hinting key 0 serves every size (font units).
struct OutlineIndexKey {
  uint64_t font_id = 0;
  uint32_t font_index = 0;
  uint32_t glyph_id = 0;
  uint64_t variation_key = 0;
  uint8_t oblique_angle = 0;
  uint64_t hinting_key = 0;
  bool operator==(const OutlineIndexKey&) const = default;
};
struct OutlineIndexKeyHash {
  size_t operator()(const OutlineIndexKey& k) const;
};

struct OutlineEntry {
  float xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // font units, y up
  uint32_t record = 0;                           // the record's first texel
  float units_per_em = 0;
};
// No value: the glyph has no outline.
using OutlineIndexMap = std::unordered_map<OutlineIndexKey, std::optional<OutlineEntry>, OutlineIndexKeyHash>;

// The eleven values of a hint transform as 32-bit float bit patterns.
using HintValues = std::array<uint32_t, 11>;
struct HintValuesHash {
  size_t operator()(const HintValues& v) const;
};
using HintRecordMap = std::unordered_map<HintValues, uint32_t, HintValuesHash>;

struct OutlineStore {
  std::vector<std::shared_ptr<OutlineChunk>> chunks;
  uint64_t length = 0;  // texels, always whole rows; texels past `used` are zero when new
  uint64_t used = 1;
  std::optional<RowRange> dirty_rows;
  bool full = false;
  OutlineIndexMap index;
  HintRecordMap hints;
};

// An immutable view of the store's first `used` texels; reads past it give zeros. Safe to
// read from any thread while the UI thread goes on appending.
struct OutlineSnapshot {
  std::vector<std::shared_ptr<const OutlineChunk>> chunks;
  uint64_t used = 0;
  Texel texel(uint64_t index) const {
    if (index >= used) return Texel{};
    return chunks[index / kOutlineChunkTexels]->texels[index % kOutlineChunkTexels];
  }
};

// Appends the texels; with `relocate` the record's head index and its band entries' indices
// (x of the first 1 + c texels, c = the head's y) become absolute. Returns the start index, or
// none when the store would pass its limit (then it is marked full and nothing changes).
std::optional<uint32_t> outline_store_append(OutlineStore& store, std::span<const Texel> texels, bool relocate);

Texel outline_store_texel(const OutlineStore& store, uint64_t index);
// One 1024-texel row, for the upload; row < length / 1024.
std::span<const Texel> outline_store_row(const OutlineStore& store, uint32_t row);
OutlineSnapshot outline_store_snapshot(const OutlineStore& store);

// The frame-start reset of an overflowing store: full cleared, used back to 1, both maps empty.
void outline_store_reset(OutlineStore& store);

}  // namespace zarn
