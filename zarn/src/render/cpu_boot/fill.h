#pragma once
// The glyph atlas filled on the CPU: the boxes the GPU would fill from outlines get their
// coverage masks on the painting pool, rounded as the GPU's 8-bit target rounds them, and are
// copied into the CPU copy of the pages, so the GPU's upload carries the same bytes.
#include <cstdint>

#include "zarn/src/render/cpu_boot/pool.h"
#include "zarn/src/text/atlas.h"

namespace zarn::cpu_boot {

struct AtlasFillStats {
  uint64_t threads = 1;  // participants asked for: extra workers + 1
  uint64_t masks = 0;
  uint64_t texels = 0;
  uint64_t cover_ns = 0;  // from the start to the end of the coverage phase
  uint64_t copy_ns = 0;
};

// One participant per started 1500 texels, the caller counting as one.
inline constexpr uint64_t kTexelsPerFillThread = 1500;

// Takes every pending fill; afterwards the atlas has none left.
AtlasFillStats cpu_atlas_fill(PaintThreads& pool, GlyphAtlas& atlas);

}  // namespace zarn::cpu_boot
