#pragma once
// One painting pass over a list of tiles, spread over the painting pool: the tile
// raster stage for frames without backdrops.
#include <span>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/render/cpu_boot/pool.h"
#include "zarn/src/render/cpu_boot/raster.h"

namespace zarn::cpu_boot {

struct StageResult {
  TileStats stats;
  uint64_t threads = 1;  // extra threads + 1
};

// Paints the listed tiles completely (clearing them first), with one extra thread
// per 24 tiles, up to the pool's worker count. Refuses a target that cannot hold
// the frame, and a tile outside the grid, before any pixel is written.
Result<StageResult> paint_tiles(PaintThreads& pool, const CpuFrame& frame, const TileBins& bins, const FramePixels& target,
                        std::span<const uint32_t> tiles);

std::vector<uint32_t> all_tiles(const TileBins& bins);

}  // namespace zarn::cpu_boot
