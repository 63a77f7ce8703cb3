/*
 * Checks the target and every tile index, then has the calling code's pool run one shared raster
 * job over the list and returns the gathered statistics.
 */
#include "zarn/src/render/cpu_boot/stage.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace zarn::cpu_boot {

Result<StageResult> paint_tiles(PaintThreads& pool, const CpuFrame& frame, const TileBins& bins,
                                const FramePixels& target, std::span<const uint32_t> tiles) {
  if (!target_fits(frame, target)) return error("the target does not match the frame's size, stride or length");
  const uint64_t grid = uint64_t{bins.cols} * bins.rows;
  // Checked in full before the job starts, so a bad index leaves the target untouched.
  for (uint32_t t : tiles) {
    if (t >= grid) return error("tile " + std::to_string(t) + " lies outside the tile grid");
  }
  LockedStats stats;
  TileJob job;
  job.frame = &frame;
  job.bins = &bins;
  job.pixels = target;
  job.tiles = tiles;
  job.pass = 0;
  job.clear = clear_bytes(frame.clear_colour);
  job.stats = &stats;
  // Rounds down: 23 tiles add no thread, 60 add two if the pool has them.
  const uint64_t extra = std::min<uint64_t>(pool.worker_count(), tiles.size() / 24);
  const std::function<void()> run = [&job] { cpu_raster_tile(job); };
  pool.run(extra, run);
  return StageResult{stats.stats, extra + 1};
}

std::vector<uint32_t> all_tiles(const TileBins& bins) {
  // Widened before multiplying, so the product is not cut to 32 bits.
  std::vector<uint32_t> t(size_t{bins.cols} * bins.rows);
  std::iota(t.begin(), t.end(), 0u);
  return t;
}

}  // namespace zarn::cpu_boot
