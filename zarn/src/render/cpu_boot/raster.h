#pragma once
// The tile rasterizer: paints one pass of a frame, tile by tile, on every painting
// thread at once. Each thread claims tiles from the job's shared counter.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "zarn/src/render/cpu_boot/band.h"
#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/render/cpu_boot/frame.h"
#include "zarn/src/render/cpu_boot/mask_blend.h"
#include "zarn/src/render/cpu_boot/mask_sources.h"
#include "zarn/src/render/cpu_boot/run_source.h"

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

// One backdrop's blurred picture, made between two painting passes: width × height
// premultiplied RGBA texels covering size frame pixels from origin.
struct BackdropResult {
  bool present = false;
  std::vector<Vec4> pixels;
  uint32_t width = 0, height = 0;
  float origin_x = 0, origin_y = 0;
  float size_x = 0, size_y = 0;
};

// Coverage bytes to coverage raised to one exponent.
struct GammaTable {
  float exponent = 1;
  std::array<float, 256> values{};
};
inline constexpr size_t kGammaTables = 16;

// A gray mask's 256 frame sources for one fill and exponent: the B, G, R, A bytes that
// coverage byte b blends, 0 for a blank texel (which leaves its pixel as it was).
struct MaskWords {
  uint32_t key[5] = {};  // the fill's four channels and the exponent, as bits
  std::array<uint32_t, 256> words{};
  MaskSourceCache sources;  // the masks drawn through these words
};

// One painting thread's mask words, kept from one job to the next while every atlas page keeps
// the content stamp its masks were read with: a text frame mostly draws what the last one drew.
struct KeptMaskWords {
  std::vector<MaskWords> mask_words;
  std::vector<uint64_t> page_stamps;
};

// An entry a painting thread of a job, claimed as the threads start.
struct KeptMasks {
  std::vector<KeptMaskWords> threads;
};

// A shadow row as the painter walks it: its samples and what follows from them in every tile.
struct ShadowRowPlan {
  ShadowRow row;
  Vec4 run_colour;               // the fill × the run's value
  RunSource run_source;          // its frame bytes (where the row has a run)
  float run_lo = 0, run_hi = 0;  // the run's ends (frame x)
  float run_c0 = 0, run_c1 = 0;  // its first and past-last columns where no clip cuts it
  uint32_t run_x0 = 0, run_x1 = 0;  // the same, converted
  uint32_t ceiling_byte = 0;     // the alpha byte of shadow_row_ceiling (black shadows)
  bool deep = false;             // the row lies within the deep value's rows
  bool run = false;              // a run of one value across the row
  bool fresh = false;            // the samples differ from the row above's
  uint32_t same_after = 0;       // rows below of the same samples and depth
  // Black: every value a column beside the run can take besides the sum (the inside value,
  // the deep value) has the ceiling's byte.
  bool flat = false;
  // Black: no column's byte is above 0 and every column is shown (its alpha is above 0)
  // wherever the row's floor over a stretch is above 0.
  bool faint = false;
  // Black: columns whose bytes follow from bounds of the row's sums, none worked out: those of
  // [flat_x0, flat_x1) beside the run (or around the centre) show the ceiling's byte where flat,
  // those below zero_x1 and from zero_x0 on byte 0. Each of them is shown.
  uint32_t flat_x0 = 0, flat_x1 = 0, zero_x1 = 0, zero_x0 = UINT32_MAX;
};

// The sample rows of the shadows of one tile row, by instance: every tile of the row paints
// the same rows of a shadow.
struct ShadowRowMemo {
  uint32_t ty0 = UINT32_MAX;
  std::unordered_map<uint32_t, uint32_t> index;     // instance → entry of rows
  std::vector<std::array<ShadowRowPlan, 32>> rows;  // entries beyond `used` kept for reuse
  uint32_t used = 0;
};

// A shadow's columns of the tile being painted, with eight spare ones past the tile: value
// stretches are worked out in whole groups of eight. Kept across calls so that none clears
// them; lanes a call did not work out are masked off wherever they are read.
struct ShadowColumns {
  static constexpr uint32_t kCols = kTileW + 8;
  std::array<float, kCols> xs{}, value{}, edge{}, r{}, g{}, b{}, a{};
  std::array<uint32_t, kCols> words{};  // source words blended in several rows
};

// ShadowColumns of a shadow painted across up to kTiles tiles of a tile row at once, cleared
// when first used (`ready`): a job without such a shadow does not clear them.
struct ShadowSpanColumns {
  static constexpr uint32_t kTiles = 8;
  static constexpr uint32_t kCols = kTiles * kTileW + 8;
  std::array<float, kCols> xs, value, edge, r, g, b, a;
  std::array<uint32_t, kCols> words;
  bool ready = false;
};

struct LockedStats {
  std::mutex lock;
  TileStats stats;
};

struct TileJob {
  const CpuFrame* frame = nullptr;
  const TileBins* bins = nullptr;
  FramePixels pixels;
  std::span<const BackdropResult> backdrops;  // one per bins.backdrops entry
  std::span<const uint32_t> tiles;
  std::atomic<uint64_t> next{0};
  uint64_t pass = 0;
  uint32_t clear = 0;  // the cleared pixel's 4 bytes in frame order
  uint32_t from = 0, to = UINT32_MAX;  // stream indices of this pass
  bool whole_rows = false;  // tiles lists every tile in order, one thread paints: a row at a time
  LockedStats* stats = nullptr;
  std::span<KeptMaskWords> kept;  // none: every thread starts without mask words
  std::atomic<uint32_t> next_kept{0};
};

struct RasterContext {
  std::vector<uint32_t> breaks;
  std::vector<RowBand> bands;
  const CpuFrame* frame = nullptr;
  const TileBins* bins = nullptr;
  TileStats stats;
  std::vector<GammaTable> gamma_tables;  // oldest first
  std::vector<MaskWords> mask_words;     // oldest first
  MaskWords* last_words = nullptr;  // the entry of mask_words found or made last
  ShadowRowMemo shadow_rows;
  ShadowColumns shadow_columns;
  ShadowSpanColumns shadow_span;
  // A tile row painted an instance at a time: the row each instance was last listed for, and
  // the row's instances in stream order.
  std::vector<uint32_t> row_seen;
  std::vector<uint32_t> row_order;
  std::vector<LayerBuffer> layers;  // entries beyond depth are kept for reuse
  std::vector<Occluder> occluders;
  // The last clip decoded and the fade word it came from: neighbouring instances mostly share
  // their clip's edges.
  UnpackedClip clip;
  UVec4 clip_fade{};
  bool clip_known = false;
  std::span<const BackdropResult> backdrops;
  FramePixels pixels;
  FetchAhead ahead;  // a tile row a claim: the next row's lines
  uint64_t depth = 0;
  uint32_t tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
  uint32_t current = 0;
  uint8_t rounding = 0;
};

// The part of binned bounds in the context's tile. Inline: asked for once or twice for every
// instance of every tile; bounds are never negative (binning clamps them at 0).
__attribute__((always_inline)) inline PixelBounds in_tile(const IRect& b, const RasterContext& cx) {
  return {std::max(static_cast<uint32_t>(b.x0), cx.tx0), std::max(static_cast<uint32_t>(b.y0), cx.ty0),
          std::min(static_cast<uint32_t>(b.x1), cx.tx1), std::min(static_cast<uint32_t>(b.y1), cx.ty1)};
}
inline bool empty_bounds(const PixelBounds& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

// The clear colour clamped, × 255 and rounded to nearest-even, as B, G, R, A bytes.
uint32_t clear_bytes(const Vec4& colour);

// Paints tiles of the job until its list is used up, then adds this thread's
// counters to the job's statistics.
void cpu_raster_tile(TileJob& job);

}  // namespace zarn::cpu_boot
