#pragma once
// The tile rasterizer: paints one pass of a frame, tile by tile, on every painting
// thread at once. Each thread claims tiles from the job's shared counter.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "zarn/src/render/cpu_boot/band.h"
#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/frame.h"

namespace zarn::cpu_boot {

struct TileStats {
  uint64_t cleared_tiles = 0;
  uint64_t run_px = 0;    // span_px
  uint64_t edge_px = 0;   // shaded_px
  uint64_t glyph_px = 0;  // glyph_px
  uint64_t slowest_tile_ns = 0;
};

// One open layer scope's pixels for the tile being painted: 64 × 32 premultiplied
// RGBA floats, kept at half precision.
struct LayerBuffer {
  std::vector<Vec4> px;
  uint64_t scope = 0;  // index in the bins' scopes
  bool additive = false;
};

struct LockedStats {
  std::mutex lock;
  TileStats stats;
};

struct TileJob {
  const CpuFrame* frame = nullptr;
  const TileBins* bins = nullptr;
  FramePixels pixels;
  std::span<const uint32_t> tiles;
  std::atomic<uint64_t> next{0};
  uint64_t pass = 0;
  uint32_t clear = 0;  // the cleared pixel's 4 bytes in frame order
  uint32_t from = 0, to = UINT32_MAX;  // stream indices of this pass
  LockedStats* stats = nullptr;
};

// The rounded source bytes of a frame blend, B, G, R, A.
struct BlendSource {
  float b = -1, g = -1, r = -1, a = -1;
};

// Output bytes of the last translucent run colour, per channel and old byte.
struct BlendTable {
  BlendSource key;
  bool built = false;
  uint8_t lut[4][256];
};

struct RasterContext {
  std::vector<uint32_t> breaks;
  std::vector<RowBand> bands;
  const CpuFrame* frame = nullptr;
  const TileBins* bins = nullptr;
  TileStats stats;
  std::vector<LayerBuffer> layers;  // entries beyond depth are kept for reuse
  std::vector<Occluder> occluders;
  FramePixels pixels;
  uint64_t depth = 0;
  uint32_t tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
  uint32_t current = 0;
  uint8_t rounding = 0;
  BlendTable blend_table;
};

// The clear colour clamped, × 255 and rounded to nearest-even, as B, G, R, A bytes.
uint32_t clear_bytes(const Vec4& colour);

// Paints tiles of the job until its list is used up, then adds this thread's
// counters to the job's statistics.
void cpu_raster_tile(TileJob& job);

}  // namespace zarn::cpu_boot
