#pragma once
// Tile binning: the frame cut into 64 × 32 tiles, each with the ascending list of
// instances that can touch it; layer scopes resolved, backdrop blurs planned and
// instances hidden behind a later opaque box dropped.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "zarn/src/render/cpu_boot/num.h"

namespace zarn::cpu_boot {

struct IRect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  bool operator==(const IRect&) const = default;
};

enum class ScopeMode : uint8_t { Culled = 0, Dissolved = 1, Isolated = 2 };

struct ScopeRecord {
  IRect bounds;
  Vec4 hole;  // centre x, centre y, clear radius, whole radius; zero for a cached scope
  uint32_t begin = 0;
  uint32_t end = 0;  // 0 until the end is seen
  ScopeMode mode = ScopeMode::Culled;
  uint8_t additive = 0;
};

struct BackdropPlan {
  uint32_t instance = 0;
  Vec4 region;  // x0, y0, x1, y1 the blur reads
  uint64_t level = 1;
  float origin_x = 0, origin_y = 0;
  uint32_t work_w = 0, work_h = 0;
  float mix = 0;
};

struct TileBins {
  std::vector<uint32_t> tile_starts;  // tiles + 1
  std::vector<uint32_t> tile_items;
  std::vector<IRect> bounds;  // per instance; all zero = touches nothing
  std::vector<uint8_t> kinds;  // per instance, its InstanceKind
  std::vector<uint8_t> tile_covered;
  // Per tile, or empty where no tile has one: bit y where the tile's pixel row y lies wholly
  // under one opaque box drawn there, as a covered tile lies, so that its clear leaves it out.
  std::vector<uint32_t> covered_rows;
  std::vector<int32_t> owner_scope;  // innermost isolated scope, −1 for none
  std::vector<BackdropPlan> backdrops;
  std::vector<uint8_t> backdrop_tiles;
  std::vector<ScopeRecord> scopes;
  std::unordered_map<uint32_t, uint32_t> scope_of;  // begin and end index → scope
  uint64_t culled = 0;
  uint32_t cols = 0;
  uint32_t rows = 0;
};

TileBins bin_instances(std::span<const Instance> instances, uint32_t width, uint32_t height);

inline std::span<const uint32_t> tile_instances(const TileBins& bins, uint32_t t) {
  return std::span<const uint32_t>(bins.tile_items).subspan(bins.tile_starts[t],
                                                            bins.tile_starts[t + 1] - bins.tile_starts[t]);
}

// The kind's quad growth, as the GPU renderer grows its quads.
float bin_growth(const Instance& inst);

}  // namespace zarn::cpu_boot
