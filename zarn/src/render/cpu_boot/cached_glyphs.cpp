#include "zarn/src/render/cpu_boot/cached_glyphs.h"

#include "zarn/src/render/cpu_boot/raster.h"

namespace zarn::cpu_boot {

#if defined(__x86_64__) || defined(__i386__)
CachedWalk cached_glyphs(const CachedRun& run, size_t i, HeldBlits& held) {
  const MaskSourceCache& cache = *run.cache;
  if (cache.mask == 0) return {i, i == run.count};
  const RunKey head = run_key(run.ins[run.items[0]]);
  // in_tile's bounds, as unsigned lanes: never negative.
  const __m128i tile_lo = _mm_setr_epi32(int(run.tx0), int(run.ty0), 0, 0);
  const __m128i tile_hi = _mm_setr_epi32(-1, -1, int(run.tx1), int(run.ty1));
  const __m128i tile_x0 = _mm_set1_epi32(int(run.tx0));
  const __m128i later = run_lane(run.later);
  // The lanes compared with a glyph's radii and its rect and uv: not above them, it is plain.
  const __m128 radii_top = _mm_setr_ps(0.5f, INFINITY, INFINITY, 0.0f);
  const __m256 uv_top = _mm256_setr_ps(INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, 0.0f, INFINITY);
  const __m256 sign = _mm256_set1_ps(-0.0f), small = _mm256_set1_ps(4194304.0f);
  // mask_source_key's bounds of w − 1, h − 1, ux + w and uy + h, compared as unsigned numbers
  // by flipping their top bits.
  const __m128i flip = _mm_set1_epi32(INT32_MIN);
  const __m128i key_top = _mm_xor_si128(
      _mm_setr_epi32(int(kMaskSourceSide - 1), int(kMaskSourceSide - 1), int(kMaskSourcePage), int(kMaskSourcePage)),
      flip);
  const __m128i key_page = _mm_cvtsi64_si128(int64_t(run.key_page));
  constexpr char z = char(0x80);
  const __m128i key_bytes = _mm_setr_epi8(2, 0, 14, 15, 12, 13, z, z, z, z, z, z, z, z, z, z);
  const MaskSourceCache::Slot* const slots = cache.slots.data();
  const uint64_t mask = cache.mask;
  const uint64_t* const lit_bits = cache.lit.data();
  const uint32_t* const lit_above = cache.lit_above.data();
  const uint32_t* const lit_left = cache.lit_left.data();
  uint64_t lit = 0;
  uint32_t count = held.count, last = held.last;
  bool ended = false;
  for (; i < run.count; ++i) {
    const uint32_t k = run.items[i];
    const Instance& in = run.ins[k];
    if (!same_run(head, in)) {
      ended = true;
      break;
    }
    // x0, y0, x1, y1 cut to the tile. The frame is narrower than 2^30 (its rows' bytes fit a
    // 32-bit stride), so the lanes compare as signed numbers from here on.
    const __m128i rv = _mm_min_epu32(_mm_max_epu32(run_lane(&run.bounds[k]), tile_lo), tile_hi);
    const __m128i ends_first = _mm_shuffle_epi32(rv, _MM_SHUFFLE(1, 0, 3, 2));  // x1, y1, x0, y0
    // x1 > x0 and y1 > y0 (and so neither x0 > x1 nor y0 > y1): else nothing of it is in the tile.
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(ends_first, rv))) != 0b0011) continue;
    // Its rect and texel place whole and small (whole_quad's six lanes), and no outline, scale or
    // subpixel mode (radii.w, uv.z and radii.x not above 0, 0 and 0.5).
    const __m256 quad_uv = _mm256_loadu2_m128(&in.uv.x, &in.rect.x);
    const __m256i quad_uv_i = _mm256_cvttps_epi32(quad_uv);
    const __m256 whole = _mm256_and_ps(_mm256_cmp_ps(_mm256_cvtepi32_ps(quad_uv_i), quad_uv, _CMP_EQ_OQ),
                                       _mm256_cmp_ps(_mm256_andnot_ps(sign, quad_uv), small, _CMP_LT_OQ));
    const __m256 plain = _mm256_blend_ps(whole, _mm256_cmp_ps(quad_uv, uv_top, _CMP_NGT_UQ), 0b11000000);
    const __m128 flat = _mm_cmp_ps(_mm_loadu_ps(&in.radii.x), radii_top, _CMP_NGT_UQ);
    if ((_mm256_movemask_ps(plain) | _mm_movemask_ps(flat) << 8) != 0xfff) break;
    // Overlapping the rectangle around later opaque boxes: hidden_later decides.
    if (!run.unhidden) {
      const __m128i lo = _mm_blend_epi32(later, ends_first, 0b1100);  // later x0, y0; x0, y0
      const __m128i hi = _mm_blend_epi32(ends_first, later, 0b1100);  // x1, y1; later x1, y1
      if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(hi, lo))) == 0xf) break;
    }
    const __m128i quad = _mm256_castsi256_si128(quad_uv_i);  // x, y, w, h
    // w, h, ux, uy; then w − 1, h − 1, ux + w, uy + h.
    const __m128i whuv = _mm_alignr_epi8(_mm256_extracti128_si256(quad_uv_i, 1), quad, 8);
    const __m128i sizes = _mm_blend_epi32(_mm_sub_epi32(whuv, _mm_set1_epi32(1)),
                                          _mm_add_epi32(whuv, _mm_shuffle_epi32(whuv, 0x4e)), 0b1100);
    // The bounds from the quad's corner: the first two not below 0, the last two not past w and h.
    const __m128i from = _mm_sub_epi32(rv, _mm_unpacklo_epi64(quad, quad));
    // Sign bits, one a failed check: the bounds outside the quad, ux or uy below 0, a size past
    // what the cache keys.
    const __m128i off = _mm_or_si128(_mm_blend_epi32(from, _mm_cmpgt_epi32(from, quad), 0b1100),
                                     _mm_or_si128(whuv, _mm_cmpgt_epi32(_mm_xor_si128(sizes, flip), key_top)));
    if (_mm_movemask_ps(_mm_castsi128_ps(off)) != 0) break;
    // mask_source_key_of from 16-bit lanes w − 1, h − 1, ux + w, uy + h, w, h, ux, uy.
    const uint64_t key =
        uint64_t(_mm_cvtsi128_si64(_mm_or_si128(_mm_shuffle_epi8(_mm_packus_epi32(sizes, whuv), key_bytes), key_page)));
    const MaskSourceCache::Slot* e = slots + mask_source_slot(key, mask);
    while (e->key != key) {
      if (e->key == 0) break;
      e = slots + ((uint64_t(e - slots) + 1) & mask);
    }
    if (e->key != key) break;
    // n, rows, room and before, as x1 − x0, y1 − y0, tx1 − x0 and x0 − tx0.
    const __m128i ends = _mm_blend_epi32(_mm_shuffle_epi32(rv, _MM_SHUFFLE(0, 0, 3, 2)), tile_hi, 0b0100);
    const __m128i starts = _mm_blend_epi32(_mm_shuffle_epi32(rv, _MM_SHUFFLE(0, 0, 1, 0)), tile_x0, 0b1000);
    const __m128i spans = _mm_sub_epi32(ends, starts);
    const uint32_t n = uint32_t(_mm_cvtsi128_si32(spans)), rows = uint32_t(_mm_extract_epi32(spans, 1));
    const uint32_t x0 = uint32_t(_mm_cvtsi128_si32(rv)), y0 = uint32_t(_mm_extract_epi32(rv, 1));
    const uint32_t c0 = uint32_t(_mm_cvtsi128_si32(from)), r0 = uint32_t(_mm_extract_epi32(from, 1));
    const uint32_t w = uint32_t(_mm_extract_epi32(quad, 2));
    MaskBlit& b = held.blits[count];
    b.dst = run.pixels + uint64_t{y0} * run.stride + uint64_t{x0} * 4;
    b.src_at = e->words_at + r0 * w + c0;
    b.w = w;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&b.n), spans);
    // Whole rows, or whole columns, counted from the sums kept; else row by row.
    const uint32_t* above = lit_above + e->above_at;
    const uint32_t* left = lit_left + e->left_at;
    lit += n == w                                      ? above[r0 + rows] - above[r0]
           : rows == uint32_t(_mm_extract_epi32(quad, 3)) ? left[c0 + n] - left[c0]
                                                        : lit_columns(lit_bits + e->lit_at + r0, rows, c0, n);
    last = k;
    if (++count == held.room) {
      ++i;
      break;
    }
  }
  held.count = count;
  held.last = last;
  held.lit += lit;
  return {i, ended || i == run.count};
}
#endif

}  // namespace zarn::cpu_boot
