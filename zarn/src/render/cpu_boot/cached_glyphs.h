#pragma once
// The usual glyphs of a run whose masks the ink's cache holds already, walked without a single
// call so that the run's values stay in registers: each glyph's checks are made side by side and
// its block is held for the blend. The first glyph that needs anything more ends the walk; the
// run's painter takes that one its own way.
#include <cstddef>
#include <cstdint>

#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/mask_blend.h"
#include "zarn/src/render/cpu_boot/mask_sources.h"

namespace zarn::cpu_boot {

#if defined(__x86_64__) || defined(__i386__)
// The fields the glyphs of a run share: ink, kind, page, exponent, turn, clip and fade bits.
struct RunKey {
  __m128i fill, params, clip, fade;
};
ZARN_AVX2 __attribute__((always_inline)) inline __m128i run_lane(const void* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
ZARN_AVX2 __attribute__((always_inline)) inline RunKey run_key(const Instance& in) {
  return {run_lane(&in.fill), run_lane(&in.params), run_lane(&in.clip), run_lane(&in.fade)};
}
// Whether the instance has the run's key, bit for bit.
ZARN_AVX2 __attribute__((always_inline)) inline bool same_run(const RunKey& a, const Instance& b) {
  const __m128i ink =
      _mm_or_si128(_mm_xor_si128(a.fill, run_lane(&b.fill)), _mm_xor_si128(a.params, run_lane(&b.params)));
  const __m128i clip = _mm_or_si128(_mm_xor_si128(a.clip, run_lane(&b.clip)), _mm_xor_si128(a.fade, run_lane(&b.fade)));
  const __m128i d = _mm_or_si128(ink, clip);
  return _mm_testz_si128(d, d) != 0;
}

// What the glyphs of one run in one tile share. Every pixel centre of the tile lies inside the
// run's clip's full-alpha area, and the run's page is one the cache keys.
struct CachedRun {
  const Instance* ins = nullptr;
  const uint32_t* items = nullptr;  // the run's items, from its first glyph
  size_t count = 0;
  const IRect* bounds = nullptr;   // per instance, as binned
  uint32_t tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
  bool unhidden = false;             // no later opaque box in the tile
  uint32_t later[4] = {};            // else the rectangle around those boxes: x0, y0, x1, y1
  uint64_t key_page = 0;             // mask_source_key_of(page, 0, 0, 1, 1)
  const MaskSourceCache* cache = nullptr;
  uint8_t* pixels = nullptr;
  size_t stride = 0;
};

// Where a walk left its held blocks.
struct HeldBlits {
  MaskBlit* blits = nullptr;
  uint32_t count = 0, room = 0;  // the walk ends once count reaches room
  uint64_t lit = 0;              // the lit texels of the blocks held, added to
  uint32_t last = 0;             // the instance of the last glyph taken
};

// Where a walk ended: at the glyph it left (or past the last one held, where that filled the
// room), or at the end of the run (a glyph of other ink, page or clip, or the end of its items).
struct CachedWalk {
  size_t next = 0;
  bool ended = false;
};

// The glyphs from items[i] on, each held as paint_glyph_run's cached path holds it, until one
// needs more than that (a glyph wholly outside the tile is passed over).
__attribute__((target("avx2,popcnt"))) CachedWalk cached_glyphs(const CachedRun& run, size_t i, HeldBlits& held);
#endif

}  // namespace zarn::cpu_boot
