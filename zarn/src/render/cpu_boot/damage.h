#pragma once
// Tile damage: a 64-bit key per instance and per tile, the rule that compares a tile with the
// same tile of the last frame (also across a change of frame size), damage spread over
// backdrop regions, and the dirty tiles merged into at most eight rectangles.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/frame.h"
#include "zarn/src/render/cpu_boot/opaque.h"

namespace zarn::cpu_boot {

// h ← ((h rotated left by 5) XOR w) × 0x517cc1b727220a95.
inline uint64_t hash_step(uint64_t h, uint64_t w) {
  return (((h << 5) | (h >> 59)) ^ w) * 0x517cc1b727220a95ull;
}

// A large box that can fill whole tiles with one plain colour: inside its interior a tile's
// key is the colour alone, so the box moving or growing under the tile leaves it clean.
struct BoxColourRecord {
  uint32_t index = 0;
  uint64_t colour_key = 0;
  Vec4 interior;  // x0, y0, x1, y1 where the box and its clip cover fully
  UnpackedClip clip;
  OpaqueInterior body;
  // The pixels a band box paints at all (its band window); unbounded for other boxes.
  Vec4 window{-INFINITY, -INFINITY, INFINITY, INFINITY};
};

struct DamageRect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const DamageRect&) const = default;
};

uint64_t hash_instance(const CpuFrame& frame, const TileBins& bins, uint32_t i);
// Whether an image record samples rows its picture rewrote since the last frame.
bool image_rows_changed(std::span<const CpuImage> images, const Instance& inst);
std::optional<BoxColourRecord> box_colour_record(const Instance& inst, uint32_t index);
// Whether the tile's pixels all lie where the record paints its plain colour.
bool tile_inside_record(const BoxColourRecord& rec, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

// `record_of` maps an instance to its record's position in `records`, or UINT32_MAX.
uint64_t tile_hash(const CpuFrame& frame, const TileBins& bins, uint32_t t, std::span<const uint64_t> instance_hashes,
                   std::span<const BoxColourRecord> records, std::span<const uint32_t> record_of);

struct DirtyContext {
  bool first_frame = false;
  bool resized = false;
  std::span<const uint64_t> previous;
  uint32_t cols = 0;
  uint32_t prev_width = 0, prev_height = 0, prev_cols = 0;
  uint32_t width = 0, height = 0;
};
bool tile_is_dirty(const DirtyContext& cx, std::span<const uint64_t> next, uint32_t t);

// One byte per tile, 1 for every tile of a backdrop region in which some tile is marked by
// `changed` (every region on a first frame).
template <class Changed>
void spread_backdrops(const TileBins& bins, bool first_frame, Changed&& changed, std::vector<uint8_t>& mask);

std::vector<DamageRect> damage_rects_from_tiles(std::span<const uint32_t> dirty, uint32_t cols, uint32_t width,
                                                uint32_t height);
void merge_damage_rects(std::vector<DamageRect>& rects);

// The tile rectangle [c0, c1) × [r0, r1) of a backdrop plan's region.
struct TileSpan {
  uint32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
};
TileSpan backdrop_tile_span(const BackdropPlan& plan, uint32_t cols, uint32_t rows);

template <class Changed>
void spread_backdrops(const TileBins& bins, bool first_frame, Changed&& changed, std::vector<uint8_t>& mask) {
  for (const BackdropPlan& plan : bins.backdrops) {
    const TileSpan s = backdrop_tile_span(plan, bins.cols, bins.rows);
    bool any = first_frame;
    for (uint32_t r = s.r0; r < s.r1 && !any; ++r) {
      for (uint32_t c = s.c0; c < s.c1 && !any; ++c) any = changed(r * bins.cols + c);
    }
    if (!any) continue;
    for (uint32_t r = s.r0; r < s.r1; ++r) {
      for (uint32_t c = s.c0; c < s.c1; ++c) mask[r * bins.cols + c] = 1;
    }
  }
}

}  // namespace zarn::cpu_boot
