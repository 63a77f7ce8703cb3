#pragma once
// The glyphs whose boxes the GPU fills from their outlines: taking the per-page queues as fill
// jobs, and putting filled glyphs back in the queue when a CPU upload is about to overwrite
// their rows on the GPU.
#include <cstdint>
#include <limits>
#include <vector>

#include "zarn/src/text/atlas.h"

namespace zarn {

struct FillItem {
  uint32_t x = 0, y = 0, w = 0, h = 0;  // the box in its page
  float pen_x = 0, pen_y = 0;
  uint32_t record = 0, hint = 0;
  float scale = 0, radius = 0;
  uint32_t mode = 0;
  bool operator==(const FillItem&) const = default;
};

struct FillJob {
  uint64_t page = 0;
  std::vector<FillItem> items;
};

// What becomes of the taken glyphs.
enum class FillTake : uint8_t {
  Gpu = 0,     // filled on the GPU: marked done
  Peek = 1,    // left pending
  Cpu = 2,     // filled by the CPU: their boxes become CPU masks
};

// One job per page queue up to `last_page`, in page order (a job may hold no item); keys whose
// glyph is gone, no longer pending or on another page are dropped. Queues past `last_page`
// (pages without a GPU texture) stay queued and their glyphs pending, so nothing is marked
// filled that no pass will fill.
std::vector<FillJob> take_pending_atlas_fills(GlyphAtlas& atlas, FillTake take,
                                              uint64_t last_page = std::numeric_limits<uint64_t>::max());

// Before rows [from, to] of `page` go up from the CPU copy: the GPU-filled glyphs whose rows
// [y, y + h] meet them are pending again and queued.
void requeue_uploaded_fills(GlyphAtlas& atlas, uint64_t page, uint32_t from, uint32_t to);

}  // namespace zarn
