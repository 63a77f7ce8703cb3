#include "zarn/src/render/cpu_boot/stage.h"

#include <algorithm>
#include <numeric>

namespace zarn::cpu_boot {

StageResult paint_tiles(PaintThreads& pool, const CpuFrame& frame, const TileBins& bins, const FramePixels& target,
                        std::span<const uint32_t> tiles) {
  LockedStats stats;
  TileJob job;
  job.frame = &frame;
  job.bins = &bins;
  job.pixels = target;
  job.tiles = tiles;
  job.pass = 0;
  job.clear = clear_bytes(frame.clear_colour);
  job.stats = &stats;
  const uint64_t extra = std::min<uint64_t>(pool.worker_count(), tiles.size() / 24);
  const std::function<void()> run = [&job] { cpu_raster_tile(job); };
  pool.run(extra, run);
  return {stats.stats, extra + 1};
}

std::vector<uint32_t> all_tiles(const TileBins& bins) {
  std::vector<uint32_t> t(size_t{bins.cols} * bins.rows);
  std::iota(t.begin(), t.end(), 0u);
  return t;
}

}  // namespace zarn::cpu_boot
