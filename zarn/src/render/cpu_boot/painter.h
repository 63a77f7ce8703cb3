#pragma once
// The CPU frame painter: paints one frame's instance stream into an 8-bit target, the same
// picture the GPU renderer draws from the same stream. It keeps what it learned of the last
// frame it painted (tile and instance keys, the stream and its binning) and repaints only
// the tiles whose content changed; frames with content the CPU cannot paint are refused
// before anything is written.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/damage.h"
#include "zarn/src/render/cpu_boot/frame.h"
#include "zarn/src/render/cpu_boot/pool.h"
#include "zarn/src/render/cpu_boot/raster.h"

namespace zarn::cpu_boot {

enum class NeedsGpu : uint8_t {
  LinearBlend = 0,
  NativeSurface = 1,
  SlugText = 2,
  LayerBlur = 3,
  TurnedLayer = 4,
  BackdropBlur = 5,
  Effect = 6,
  OutlineGlyph = 7,
  UnknownKind = 8,
  Target = 9,
};
std::string_view needs_gpu_name(NeedsGpu reason);

// The region whose pixels were moved instead of repainted, and the distance.
struct ScrolledRegion {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t dy = 0;
  bool operator==(const ScrolledRegion&) const = default;
};

struct PaintReport {
  std::vector<DamageRect> rects;  // at most 8
  std::optional<ScrolledRegion> scrolled;
  uint64_t threads = 0;           // threads that painted tiles
  uint64_t bin_ns = 0, raster_ns = 0, total_ns = 0;
  uint64_t span_px = 0, shaded_px = 0, glyph_px = 0;
  uint64_t slowest_tile_ns = 0, blur_ns = 0;
  uint64_t dirty_tiles = 0;
  uint64_t tiles = 0;  // cols × rows
  uint64_t hash_ns = 0, plan_ns = 0, move_ns = 0;
};

using PaintOutcome = std::variant<PaintReport, NeedsGpu>;

// What the painter keeps from frame to frame.
struct CpuPainter {
  std::unique_ptr<PaintThreads> workers;
  std::vector<uint64_t> previous_tile_hashes;
  std::vector<uint64_t> next_tile_hashes;
  std::vector<uint64_t> instance_hashes;  // of the last painted stream
  std::vector<uint32_t> dirty_tiles;
  std::vector<uint32_t> changed_instances;  // found by the recolour path, at most 256
  std::vector<uint8_t> dirty_mask;
  std::optional<std::vector<Instance>> last_stream;
  TileBins last_bins;
  uint32_t last_width = 0, last_height = 0;
  size_t last_stride = 0;
  uint64_t last_atlas_generation = 0;
  std::optional<FrameSettings> last_settings;
  Vec4 last_clear;
  // Scratch of the box colour records, reused.
  std::vector<BoxColourRecord> records;
  std::vector<uint32_t> record_of;
  KeptMasks kept_masks;  // the painting threads' glyph mask words, from frame to frame
};

// A painter that has painted nothing yet, with count − 1 painting threads.
CpuPainter start_painting_pool(uint32_t count);
// The next call paints every tile; for a new target buffer.
void forget_painted_frame(CpuPainter& painter);

// Whether the painter's remembered frame has the frame's settings, sizes, stride, instance
// count, atlas generation and clear colour: the condition of the unchanged path.
bool same_frame_shape(const CpuPainter& painter, const CpuFrame& frame, const FramePixels& target);

// The first reason the frame cannot be painted on the CPU, if any (the target aside).
std::optional<NeedsGpu> needs_gpu(const CpuFrame& frame);

// Between frames the target must keep the last frame's pixels: clean tiles are not written.
PaintOutcome cpu_paint_frame(CpuPainter& painter, const CpuFrame& frame, const FramePixels& target);

}  // namespace zarn::cpu_boot
