#pragma once
// Backdrop blurs on the CPU: the dirty tiles are painted in passes split at every backdrop
// record, and between two passes the backdrop's region is blurred from the pixels painted so
// far with the renderer's dual-filter pyramid (13-tap down chain, 9-tap tent up chain, a
// crossfade between the two coarsest levels) at half precision. The next pass draws the
// record from the blurred picture.
#include <span>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/render/cpu_boot/pool.h"
#include "zarn/src/render/cpu_boot/raster.h"

namespace zarn::cpu_boot {

struct StageResult {
  TileStats stats;
  uint64_t threads = 1;  // extra threads + 1
  uint64_t blur_ns = 0;
};

// Paints the listed tiles completely, in one pass per backdrop plus one, with one extra
// thread per 24 tiles up to the pool's worker count; every blur runs on every worker.
// Refuses a target that cannot hold the frame, and a tile outside the grid, before any
// pixel is written. Each thread takes up the mask words it kept in `kept`, if given.
Result<StageResult> paint_dirty_tiles(PaintThreads& pool, const CpuFrame& frame, const TileBins& bins,
                                      const FramePixels& target, std::span<const uint32_t> tiles,
                                      KeptMasks* kept = nullptr);

// The blurred picture of the plan's region, read from the frame's pixels as they are now.
BackdropResult blur_backdrop(const BackdropPlan& plan, uint32_t width, uint32_t height, const FramePixels& pixels,
                             uint8_t rounding, PaintThreads& pool);

// Draws the current instance (a backdrop record) from its plan's blurred picture.
void paint_backdrop(RasterContext& cx, const Instance& inst, const PixelBounds& r, const UnpackedClip& clip);

std::vector<uint32_t> all_tiles(const TileBins& bins);

}  // namespace zarn::cpu_boot
