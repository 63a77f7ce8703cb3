#pragma once
// Scroll reuse: when content under one clip moved vertically by whole pixels, the tiles whose
// new pixels are provably the last frame's pixels shifted by dy are moved inside the kept
// target instead of repainted. The proof is over instance records, never over pixels.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/frame.h"
#include "zarn/src/render/cpu_boot/pool.h"

namespace zarn::cpu_boot {

struct MovePlan {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the moved region, upper bounds exclusive
  int32_t dy = 0;                           // new y − last y of the moved content
  std::vector<uint8_t> moved;               // per tile: 1 = pixels taken from the last frame
};

// A box or glyph's key with its vertical position left out: records that differ only in y
// (rect.y, clip.y0, clip.y1) get equal keys.
uint64_t shift_key(const Instance& inst);

// What the proof reads of the last frame and of the new one.
struct ScrollInputs {
  const CpuFrame* frame = nullptr;
  const TileBins* bins = nullptr;
  std::span<const Instance> last;
  const TileBins* last_bins = nullptr;
  // Glyph texels may have changed since the last frame: no glyph keeps its pixels.
  bool atlas_changed = false;
};

// Both indices are scope begins or ends whose records agree, the new bounds being the last
// ones moved down by `shift`.
bool scope_records_match(const TileBins& now, const TileBins& last, uint32_t now_index, uint32_t last_index,
                         int32_t shift);

// Sets mask[t] = 1 for every tile whose new pixels are the last frame's moved down by dy; the
// pool's every worker takes tile rows.
void mark_scroll_tiles(PaintThreads& pool, const ScrollInputs& in, int32_t dy, std::vector<uint8_t>& mask);
// One tile's proof, as the job runs it.
bool scroll_tile_movable(const ScrollInputs& in, int32_t dy, uint32_t t);

// The move that leaves fewer tiles to paint, if any. `dirty` holds 1 for every tile dirty
// without a move (the backdrop spread or its key), `dirty_count` their number.
std::optional<MovePlan> plan_scroll(PaintThreads& pool, const ScrollInputs& in, std::span<const uint8_t> dirty,
                                    uint64_t dirty_count);

// Shifts the moved tiles' pixels by dy rows within the target, a tile column per work item.
void move_scrolled_tiles(PaintThreads& pool, const FramePixels& target, uint32_t cols, uint32_t rows, int32_t dy,
                         std::span<const uint8_t> moved);

}  // namespace zarn::cpu_boot
