#include "zarn/src/render/cpu_boot/shadow.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/render/cpu_boot/over.h"
#include "zarn/src/render/cpu_boot/shadow_shape.h"
#include "zarn/src/render/cpu_boot/shadow_stretch.h"

namespace zarn::cpu_boot {
namespace {

// Set lanes of a four-lane mask.
constexpr uint8_t kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// One bit a column of a shadow painted across several tiles.
struct SpanBits {
  static constexpr uint32_t kWords = (ShadowSpanColumns::kCols + 63) / 64;
  uint64_t w[kWords] = {};
};

// Bits [j, 64) of a word, and [0, j) with j below 64.
inline uint64_t bits_from(uint32_t j) { return ~uint64_t{0} << j; }
inline uint64_t bits_below(uint32_t j) { return (uint64_t{1} << j) - 1; }

void set_bits(SpanBits& b, uint32_t j0, uint32_t j1) {
  for (uint32_t j = j0; j < j1;) {
    const uint32_t w = j / 64, e = std::min(j1, (w + 1) * 64);
    b.w[w] |= bits_from(j % 64) & (e % 64 == 0 ? ~uint64_t{0} : bits_below(e % 64));
    j = e;
  }
}

// The first column in [j, j1) whose bit is `set`, or j1.
uint32_t next_bit(const SpanBits& b, uint32_t j, uint32_t j1, bool set) {
  while (j < j1) {
    const uint32_t w = j / 64;
    const uint64_t v = (set ? b.w[w] : ~b.w[w]) & bits_from(j % 64);
    if (v != 0) return std::min(j1, w * 64 + static_cast<uint32_t>(__builtin_ctzll(v)));
    j = (w + 1) * 64;
  }
  return j1;
}

__attribute__((always_inline)) inline bool same_samples(const ShadowRow& a, const ShadowRow& b) {
  return std::memcmp(a.half_width, b.half_width, sizeof a.half_width) == 0 &&
         std::memcmp(a.weight, b.weight, sizeof a.weight) == 0 &&
         std::memcmp(&a.factor, &b.factor, sizeof a.factor) == 0;
}

#if defined(__x86_64__) || defined(__i386__)
// The source words of a black shadow's group of columns [i, i + 8): alpha = fill alpha × value
// (the deep value where Deep and |x| ≤ reach). Adds the first `lanes` shown to `shown`.
template <bool Deep>
ZARN_AVX2 __attribute__((always_inline)) inline __m256i dark_group_words8(const float* xs, const float* value,
                                                                         uint32_t i, uint32_t lanes, float reach,
                                                                         float alpha, uint64_t& shown) {
  __m256 v = _mm256_loadu_ps(value + i);
  if constexpr (Deep) {
    const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 near = _mm256_cmp_ps(_mm256_and_ps(_mm256_loadu_ps(xs + i), abs_mask), _mm256_set1_ps(reach),
                                      _CMP_LE_OQ);
    v = _mm256_or_ps(_mm256_and_ps(near, _mm256_set1_ps(kShadowInside)), _mm256_andnot_ps(near, v));
  }
  const __m256 a = _mm256_mul_ps(_mm256_set1_ps(alpha), v);
  // A NaN alpha counts as shown.
  const uint32_t on = uint32_t(_mm256_movemask_ps(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_NEQ_UQ))) &
                      ((1u << lanes) - 1u);
  shown += uint32_t(__builtin_popcount(on));
  return _mm256_slli_epi32(_mm256_cvttps_epi32(source8(a)), 24);
}

// A black shadow's columns [0, n) of a row straight into the frame from dst, inside the clip's
// full-alpha columns: alpha = fill alpha × value (the deep value where Deep and |x| ≤ reach),
// blended eight at a time. The bytes of the channel-by-channel path. Returns the pixels shown.
// xs and value are read in whole groups of eight (their arrays have spare columns). A last
// group short of eight is blended whole where its spare lanes lie in the tile (`room` pixels
// from dst), their source words cleared: a word of 0 leaves a pixel as it was.
template <bool Deep>
ZARN_AVX2 uint64_t dark_shadow_over8(uint8_t* dst, const float* xs, const float* value, uint32_t n, uint32_t room,
                                     float reach, float alpha) {
  uint64_t shown = 0;
  auto group = [&](uint32_t i, uint32_t lanes) ZARN_AVX2 __attribute__((always_inline)) {
    const __m256i src = dark_group_words8<Deep>(xs, value, i, lanes, reach, alpha, shown);
    // Alpha bytes of 0 everywhere (the faint rim, or nothing shown): over leaves every pixel as it was.
    if (_mm256_testz_si256(src, src)) return;
    if (lanes < 8 && i + 8 <= room) {
      over8_at(dst + 4 * i, _mm256_and_si256(src, first_lanes(lanes)), 8);
      return;
    }
    over8_at(dst + 4 * i, src, lanes);
  };
  // Whole groups with their lane count fixed, then the last one.
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) group(i, 8);
  if (i < n) group(i, n - i);
  return shown;
}

// The source words dark_shadow_over8 blends for columns [0, n), in whole groups of eight with the
// lanes past n cleared. Returns the pixels shown.
template <bool Deep>
ZARN_AVX2 uint64_t dark_shadow_words8(const float* xs, const float* value, uint32_t n, float reach, float alpha,
                                      uint32_t* words) {
  uint64_t shown = 0;
  for (uint32_t i = 0; i < n; i += 8) {
    const uint32_t lanes = std::min(8u, n - i);
    const __m256i src = dark_group_words8<Deep>(xs, value, i, lanes, reach, alpha, shown);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), _mm256_and_si256(src, first_lanes(lanes)));
  }
  return shown;
}

// dark_shadow_over8 of the words dark_shadow_words8 made: the same bytes, as a word of 0 leaves
// its pixel as it was.
ZARN_AVX2 void dark_words_over8(uint8_t* dst, const uint32_t* words, uint32_t n, uint32_t room) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
    if (!_mm256_testz_si256(src, src)) over8_at(dst + 4 * i, src, 8);
  }
  if (i == n) return;
  const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
  if (!_mm256_testz_si256(src, src)) over8_at(dst + 4 * i, src, i + 8 <= room ? 8 : n - i);
}

#endif

// A row's values, straight through their wide form in the walk compiled for AVX2.
template <bool Wide>
__attribute__((always_inline)) inline void row_values(const ShadowRow& row, const float* x, float* out, size_t n,
                                                     const float* edge) {
#if defined(__x86_64__) || defined(__i386__)
  if constexpr (Wide) {
    shadow_row_eval_n_wide(row, x, out, n, edge, true);
    return;
  }
#endif
  shadow_row_eval_n(row, x, out, n, edge, true);
}

// A run's words into the frame, the same way.
template <bool Wide>
__attribute__((always_inline)) inline void run_words(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y,
                                                    const RunSource& src) {
#if defined(__x86_64__) || defined(__i386__)
  if constexpr (Wide) {
    frame_words8(cx, x0, x1, y, src);
    return;
  }
#endif
  blend_frame_words(cx, x0, x1, y, src);
}

// A flat or faint row's floor: only the walk compiled for AVX2 has such rows.
__attribute__((always_inline)) inline float black_floor(const ShadowRow& row, float x_lo, float x_hi) {
#if defined(__x86_64__) || defined(__i386__)
  return shadow_row_floor_wide(row, x_lo, x_hi);
#else
  return shadow_row_floor(row, x_lo, x_hi);
#endif
}

// How many of a faint row's columns [j0, j1) are shown, from the row's floor over stretches of
// sixteen; none when a stretch's floor does not show (its columns are then worked out).
__attribute__((always_inline)) inline uint32_t faint_shown(const ShadowRowPlan& plan, const float* xs, uint32_t j0,
                                                           uint32_t j1, float alpha, bool* all) {
  // The floor over the whole part is at most each stretch's: where it shows, so does each.
  const float whole = black_floor(plan.row, xs[j0], xs[j1 - 1]);
  if (whole > 0.0f && alpha * whole > 0.0f) {
    *all = true;
    return j1 - j0;
  }
  *all = false;
  for (uint32_t j = j0; j < j1; j += 16) {
    const uint32_t e = std::min(j + 16, j1);
    const float floor = black_floor(plan.row, xs[j], xs[e - 1]);
    if (!(floor > 0.0f) || !(alpha * floor > 0.0f)) return 0;
  }
  *all = true;
  return j1 - j0;
}

// The shadow's rows [y0, y1) of the current tile row: the same for every tile of the row, so
// they are worked out once and kept until the thread moves to another tile row. `black`: a
// black fill of a finite alpha above 0 without a hole, on the eight-wide path, whose rows get
// their stretches over the shadow's columns [x0, x1).
__attribute__((always_inline)) inline const ShadowRowPlan* rows_of(RasterContext& cx, const ShadowShape& g,
                                                                   const Instance& in, bool black, uint32_t y0,
                                                                   uint32_t y1, uint32_t x0, uint32_t x1) {
  ShadowRowMemo& memo = cx.shadow_rows;
  if (memo.ty0 != cx.ty0) {
    memo.ty0 = cx.ty0;
    memo.index.clear();
    memo.used = 0;
  }
  const auto [it, fresh] = memo.index.try_emplace(cx.current, memo.used);
  if (!fresh) return memo.rows[it->second].data();
  if (memo.used == memo.rows.size()) memo.rows.emplace_back();
  std::array<ShadowRowPlan, kTileH>& rows = memo.rows[memo.used++];
  ShadowWeights seen;
  const float alpha = in.fill.w;
  const uint32_t deep_byte = shadow_byte(alpha, kShadowInside);
  SampleSpan above;
  for (uint32_t y = y0; y < y1; ++y) {
    ShadowRowPlan& p = rows[y - y0];
    const float py = static_cast<float>(y) + 0.5f - g.c.y;
    // A row of the samples of the row above at the same depth: the same plan.
    const bool deep = std::fabs(py) <= g.iy;
    if (y > y0 && above.straight && deep == rows[y - y0 - 1].deep && same_span(sample_span(g, py), above)) {
      p = rows[y - y0 - 1];
      p.fresh = false;
      continue;
    }
    p.row = row_at(g, py, &seen, &above);
    const ShadowRow& row = p.row;
    p.fresh = y == y0 || !same_samples(row, rows[y - y0 - 1].row);
    p.deep = deep;
    // Run bounds: pixels whose coverage is one value across the row.
    float run_half = 0.0f, run_value = 0.0f;
    p.run = false;
    if (!g.hole) {
      if (p.deep) {
        p.run = true;
        run_half = g.ix;
        run_value = kShadowInside;
      } else if (row.inside_half_width > 0.0f) {
        p.run = true;
        run_half = row.inside_half_width;
        run_value = row.inside_value;
      }
    }
    p.run_colour = mul4(in.fill, run_value);
    if (p.run) p.run_source = run_source(p.run_colour);
    p.run_lo = g.c.x - run_half;
    p.run_hi = g.c.x + run_half;
    p.run_c0 = std::ceil(p.run_lo - 0.5f);
    p.run_c1 = std::floor(p.run_hi - 0.5f) + 1.0f;
    p.run_x0 = sat_u32(p.run_c0);
    p.run_x1 = sat_u32(p.run_c1);
    p.ceiling_byte = 0;
    p.flat = p.faint = false;
    if (black) {
      // Every sum lies within [0, ceiling] where weights and step are not negative.
      const uint32_t top = shadow_byte(alpha, shadow_row_ceiling(row));
      const uint32_t inside = shadow_byte(alpha, row.inside_value);
      const bool signs = row.factor >= 0.0f && row.weight[0] >= 0.0f && row.weight[1] >= 0.0f &&
                         row.weight[2] >= 0.0f && row.weight[3] >= 0.0f;
      p.ceiling_byte = top;
      p.flat = inside == top && (!p.deep || deep_byte == top);
      p.faint = signs && top == 0 && inside == 0 && !p.deep && alpha * row.inside_value > 0.0f;
#if defined(__x86_64__) || defined(__i386__)
      // A row of the samples and depth of the row above has its stretches; a faint row's columns
      // are mostly counted without them.
      const ShadowRowPlan* prev = y > y0 ? &rows[y - y0 - 1] : nullptr;
      if (!p.fresh && prev != nullptr && prev->deep == p.deep && prev->flat == p.flat) {
        p.flat_x0 = prev->flat_x0, p.flat_x1 = prev->flat_x1, p.zero_x1 = prev->zero_x1, p.zero_x0 = prev->zero_x0;
      } else if (p.faint) {
        p.flat_x0 = p.flat_x1 = p.zero_x1 = 0;
        p.zero_x0 = UINT32_MAX;
      } else {
        plan_stretches(g, p, alpha, x0, x1);
      }
#endif
    }
  }
  rows[y1 - 1 - y0].same_after = 0;
  for (uint32_t y = y1 - 1; y > y0; --y) {
    const ShadowRowPlan& p = rows[y - y0];
    rows[y - 1 - y0].same_after = !p.fresh && p.deep == rows[y - 1 - y0].deep ? p.same_after + 1 : 0;
  }
  return rows.data();
}

// The walk itself, compiled once for the wide path (where the processor has AVX2, whose
// helpers then inline into it) and once plain; the wide path once more for `Span`: across
// several tiles of a tile row at once (cx's tile is their union), up to
// ShadowSpanColumns::kTiles of them, with a bit a column for the values known.
template <bool Wide, bool Span = false>
__attribute__((always_inline)) inline void paint_shadow_with(RasterContext& cx, const Instance& in,
                                                             const PixelBounds& r, const UnpackedClip& clip) {
  plan_bands(cx, r, ShapeInterior{}, clip);
  const std::vector<RowBand>& bands = cx.bands;
  if (bands.empty()) return;
  const ShadowShape g = shape_of(in);
  // A black shadow drawn into the frame: its colour channels add nothing to any blend, so
  // only alpha is worked out.
  const bool black_fill = in.fill.x == 0.0f && in.fill.y == 0.0f && in.fill.z == 0.0f;
  const bool dark = black_fill && cx.depth == 0;
#if defined(__x86_64__) || defined(__i386__)
  const bool black = Wide && black_fill && !g.hole && in.fill.w > 0.0f && std::isfinite(in.fill.w);
#else
  const bool black = false;
#endif
  const IRect& bounds = cx.bins->bounds[cx.current];
  const uint32_t bx0 = static_cast<uint32_t>(std::max(bounds.x0, 0));
  const uint32_t bx1 = std::min(static_cast<uint32_t>(std::max(bounds.x1, 0)), cx.frame->width);
  const ShadowRowPlan* plans = rows_of(cx, g, in, black, r.y0, r.y1, bx0, bx1);

  // Per tile column: its centre relative to the shadow's, and the row value once known (bit j
  // of `known`, cleared whenever the samples change).
  using Columns = std::conditional_t<Span, ShadowSpanColumns, ShadowColumns>;
  Columns& cols = [&]() -> Columns& {
    if constexpr (Span) {
      if (!cx.shadow_span.ready) {
        cx.shadow_span = ShadowSpanColumns{};
        cx.shadow_span.ready = true;
      }
      return cx.shadow_span;
    } else {
      return cx.shadow_columns;
    }
  }();
  // The columns worked out: the tile's (and the spare ones after them).
  const uint32_t kCols = Span ? (cx.tx1 - cx.tx0 + 8 + 3) & ~3u : ShadowColumns::kCols;
  float* const xs = cols.xs.data();
  float* const cache = cols.value.data();
  float* const cr = cols.r.data();
  float* const cg = cols.g.data();
  float* const cb = cols.b.data();
  float* const ca = cols.a.data();
  {
    uint32_t j = 0;
#ifdef __SSE2__
    // Four columns a step; a column number below 2^31 converts as a signed one, to the same float.
    if (cx.tx0 < (1u << 30)) {
      const __m128 half = _mm_set1_ps(0.5f), centre = _mm_set1_ps(g.c.x);
      for (; j < kCols; j += 4) {
        const __m128i column = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(cx.tx0 + j)), _mm_setr_epi32(0, 1, 2, 3));
        _mm_storeu_ps(&xs[j], _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(column), half), centre));
      }
    }
#endif
    for (; j < kCols; ++j) xs[j] = static_cast<float>(cx.tx0 + j) + 0.5f - g.c.x;
  }
  uint64_t known = 0;
  [[maybe_unused]] SpanBits span_known, span_edge_known;
  [[maybe_unused]] bool any_known = false;  // a bit of span_known is set
  // The edge profile of the tile's columns (bit j of `edge_known`): the term of every sample on
  // the box's straight part, in whichever row.
  float* const edge = cols.edge.data();
  uint64_t edge_known = 0;
  // Black, hole-free, into the frame: the row's planned stretches show their bytes.
  const bool flat_ok = black && cx.depth == 0;
  uint32_t y = r.y0;
  for (const RowBand& band : bands) {
    const uint32_t band_end = std::min(band.end_row, r.y1);
    // A band whose spans the clip leaves whole, blended straight into the frame eight wide: rows
    // of the same samples and depth do the same work, only in another row, so it is done once.
#if defined(__x86_64__) || defined(__i386__)
    bool whole = Wide && dark && !g.hole;
#else
    bool whole = false;
#endif
    for (uint64_t s = 0; s < band.span_count; ++s) {
      whole = whole && static_cast<float>(band.spans[s][0]) + 0.5f >= band.clip_lo &&
              static_cast<float>(band.spans[s][1] - 1) + 0.5f <= band.clip_hi;
    }
    for (; y < band_end; ++y) {
      const ShadowRowPlan& plan = plans[y - r.y0];
      const uint32_t y1 = whole ? std::min(y + 1 + plan.same_after, band_end) : y + 1;
      const uint32_t rows = y1 - y;
      const ShadowRow& row = plan.row;
      if (plan.fresh) {
        known = 0;
        if constexpr (Span) {
          if (any_known) span_known = SpanBits{};
          any_known = false;
        }
      }
      const bool deep_row = plan.deep;
      uint32_t rs = r.x1, re = r.x1;
      if (plan.run) {
        const float rlo = std::max(plan.run_lo, band.clip_lo);
        const float rhi = std::min(plan.run_hi, band.clip_hi);
        if (rlo <= rhi) {
          // Where the clip does not cut the run its columns are the plan's.
          const bool cut = plan.run_lo < band.clip_lo || band.clip_hi < plan.run_hi;
          if (cut) {
            const float a = clampf(std::ceil(rlo - 0.5f), static_cast<float>(r.x0), static_cast<float>(r.x1));
            const float b = clampf(std::floor(rhi - 0.5f) + 1.0f, a, static_cast<float>(r.x1));
            rs = sat_u32(a);
            re = sat_u32(b);
          } else {
            // The plan's columns are whole numbers (or not numbers at all), which clamp to the
            // same columns before their conversion as after it.
            rs = std::clamp(plan.run_x0, r.x0, r.x1);
            re = std::clamp(plan.run_x1, rs, r.x1);
          }
        }
      }
      for (uint64_t s = 0; s < band.span_count; ++s) {
        const uint32_t s0 = band.spans[s][0], s1 = band.spans[s][1];
        // A row's run and the flat stretches beside it that show its word go as one run, after
        // the parts: they share no pixel.
        uint32_t run_a = std::max(s0, rs), run_b = std::min(s1, re);
        const bool joined = rs < re && rows == 1 && cx.depth == 0 && flat_ok && plan.flat;
        if (rs < re && !joined) {
          if (rows == 1 && cx.depth == 0) {
            if (run_a < run_b) cx.stats.run_px += run_b - run_a;
            run_words<Wide>(cx, run_a, run_b, y, plan.run_source);
          } else if (rows == 1) {
            fill_run(cx, std::max(s0, rs), std::min(s1, re), y, plan.run_colour);
          } else {
            fill_rows(cx, std::max(s0, rs), std::min(s1, re), y, y1, plan.run_colour);
          }
        }
        uint32_t parts[2][2] = {{s0, std::min(s1, std::max(s0, rs))}, {std::max(s0, re), s1}};
        // The columns of the parts still to be worked out, and whether the clip leaves them whole.
        struct Piece {
          uint32_t x0 = 0, x1 = 0;
          bool unclipped = false;
        };
        Piece work[4];
        uint32_t pieces = 0;
        for (int side = 0; side < 2; ++side) {
          uint32_t* part = parts[side];
          if (part[0] >= part[1]) continue;
          // A part of a span the clip leaves whole is whole as well.
          const bool unclipped = whole || (static_cast<float>(part[0]) + 0.5f >= band.clip_lo &&
                                           static_cast<float>(part[1] - 1) + 0.5f <= band.clip_hi);
#if defined(__x86_64__) || defined(__i386__)
          // A faint row shows no byte: its shown columns are counted, none is worked out.
          if (flat_ok && plan.faint && unclipped) {
            bool all = false;
            const uint32_t shown = faint_shown(plan, xs, part[0] - cx.tx0, part[1] - cx.tx0, in.fill.w, &all);
            if (all) {
              cx.stats.edge_px += shown * rows;
              continue;
            }
          }
          // The row's planned stretches: byte 0 towards the ends, counted only; the ceiling's byte
          // beside the run (or around the centre), blended as one word. The rest is worked out.
          if (flat_ok && unclipped) {
            const uint32_t a = std::clamp(plan.zero_x1, part[0], part[1]);
            const uint32_t b = std::clamp(plan.zero_x0, a, part[1]);
            cx.stats.edge_px += uint64_t{(a - part[0]) + (part[1] - b)} * rows;
            uint32_t f0 = std::clamp(plan.flat_x0, a, b), f1 = std::clamp(plan.flat_x1, f0, b);
            // The run's own columns are not the stretches'.
            if (!plan.flat || (plan.run && f0 < plan.run_x1 && plan.run_x0 < f1)) f0 = f1 = a;
            if (f0 < f1) {
              cx.stats.edge_px += uint64_t{f1 - f0} * rows;
              const uint32_t word = plan.ceiling_byte << 24;
              if (joined && word == plan.run_source.word && (f1 == run_a || f0 == run_b)) {
                if (f1 == run_a) {
                  run_a = f0;
                } else {
                  run_b = f1;
                }
              } else if (word != 0) {
                for (uint32_t yy = y; yy < y1; ++yy) word_over8(frame_pixel(cx, f0, yy, f1 - f0), f1 - f0, word);
              }
            }
            work[pieces++] = {a, f0, true};
            work[pieces++] = {f1, b, true};
            continue;
          }
#endif
          work[pieces++] = {part[0], part[1], unclipped};
        }
        for (uint32_t w = 0; w < pieces; ++w) {
          const Piece& piece = work[w];
          if (piece.x0 >= piece.x1) continue;
          const bool unclipped = piece.unclipped;
          const uint32_t j0 = piece.x0 - cx.tx0, j1 = piece.x1 - cx.tx0;
          // The row's values of the columns not known yet, a stretch at a time; a stretch is
          // rounded up to eight lanes, which only works out more columns of the same row (or of
          // the spare ones).
          if constexpr (Span) {
            uint32_t a = any_known ? next_bit(span_known, j0, j1, false) : j0;
            if (row.straight == 0 && (!any_known || next_bit(span_known, j0, j1, true) == j1)) {
              // None known yet (a row of new samples): the part is one stretch.
              const uint32_t n = (j1 - j0 + 7) & ~7u;
              row_values<Wide>(row, &xs[j0], &cache[j0], n, &edge[j0]);
              set_bits(span_known, j0, j0 + n);
              a = j1;
            }
            any_known = true;
            while (a < j1) {
              const uint32_t n = (next_bit(span_known, a, j1, true) - a + 7) & ~7u;  // a + n stays within kCols
              // Every column of the stretch is worked out again, so each needs its profile.
              if (row.straight != 0 && next_bit(span_edge_known, a, a + n, false) < a + n) {
                shadow_edge_profile_n(g.k, g.straight_half, &xs[a], &edge[a], n);
                set_bits(span_edge_known, a, a + n);
              }
              row_values<Wide>(row, &xs[a], &cache[a], n, &edge[a]);
              set_bits(span_known, a, a + n);
              a = next_bit(span_known, a + n, j1, false);
            }
          } else {
            const uint64_t range = (j1 == 64 ? ~uint64_t{0} : (uint64_t{1} << j1) - 1) & ~((uint64_t{1} << j0) - 1);
            uint64_t need = range & ~known;
            if (need == range && row.straight == 0) {
              // None known yet (a row of new samples): the part is one stretch.
              const uint32_t n = (j1 - j0 + 7) & ~7u;
              row_values<Wide>(row, &xs[j0], &cache[j0], n, &edge[j0]);
              known |= j0 + n >= 64 ? ~uint64_t{0} << j0 : ((uint64_t{1} << n) - 1) << j0;
              need = 0;
            }
            while (need != 0) {
              const uint32_t a = static_cast<uint32_t>(__builtin_ctzll(need));
              const uint64_t from_a = need >> a;
              const uint32_t len = ~from_a == 0 ? 64 - a : static_cast<uint32_t>(__builtin_ctzll(~from_a));
              const uint32_t n = (len + 7) & ~7u;  // a + n stays within kCols
              const uint32_t in_tile = std::min(n, kTileW - a);
              const uint64_t span = in_tile == 64 ? ~uint64_t{0} : ((uint64_t{1} << in_tile) - 1) << a;
              if (row.straight != 0 && (span & ~edge_known) != 0) {
                shadow_edge_profile_n(g.k, g.straight_half, &xs[a], &edge[a], n);
                edge_known |= span;
              }
              row_values<Wide>(row, &xs[a], &cache[a], n, &edge[a]);
              known |= span;
              need &= ~span;
            }
          }
#if defined(__x86_64__) || defined(__i386__)
          if (Wide && dark && !g.hole && unclipped) {
            const uint32_t n = j1 - j0, room = cx.tx1 - piece.x0;
            if (rows == 1) {
              uint8_t* const dst = frame_pixel(cx, piece.x0, y, n);
              cx.stats.edge_px += deep_row ? dark_shadow_over8<true>(dst, &xs[j0], &cache[j0], n, room, g.ix, in.fill.w)
                                           : dark_shadow_over8<false>(dst, &xs[j0], &cache[j0], n, room, g.ix, in.fill.w);
              continue;
            }
            uint32_t* const words = cols.words.data();
            const uint64_t shown = deep_row ? dark_shadow_words8<true>(&xs[j0], &cache[j0], n, g.ix, in.fill.w, words)
                                            : dark_shadow_words8<false>(&xs[j0], &cache[j0], n, g.ix, in.fill.w, words);
            cx.stats.edge_px += shown * rows;
            for (uint32_t yy = y; yy < y1; ++yy) dark_words_over8(frame_pixel(cx, piece.x0, yy, n), words, n, room);
            continue;
          }
#endif
          // Colours: fill × value (× hole) × clip. A transparent pixel is neither counted nor
          // blended (a NaN channel counts as shown).
          const float fy = static_cast<float>(y) + 0.5f;
          uint32_t j = j0;
          uint64_t shown_px = 0;
#ifdef __SSE2__
          if (!g.hole) {
            const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), zero = _mm_setzero_ps();
            const __m128 deep = _mm_castsi128_ps(_mm_set1_epi32(deep_row ? -1 : 0));
            const __m128 reach = _mm_set1_ps(g.ix), inside = _mm_set1_ps(kShadowInside);
            const __m128 fr = _mm_set1_ps(in.fill.x), fg = _mm_set1_ps(in.fill.y), fb = _mm_set1_ps(in.fill.z),
                         fa = _mm_set1_ps(in.fill.w);
            for (; dark && j + 4 <= j1; j += 4) {
              // Black: only alpha can show; a NaN value shows in alpha as well.
              const __m128 near = _mm_and_ps(deep, _mm_cmple_ps(_mm_and_ps(_mm_loadu_ps(&xs[j]), abs_mask), reach));
              const __m128 a = _mm_or_ps(_mm_and_ps(near, inside), _mm_andnot_ps(near, _mm_loadu_ps(&cache[j])));
              const __m128 a4 = _mm_mul_ps(fa, a);
              _mm_storeu_ps(&ca[j], a4);
              shown_px += kLaneCount[_mm_movemask_ps(_mm_cmpneq_ps(a4, zero))];
            }
            for (; j + 4 <= j1; j += 4) {
              const __m128 near = _mm_and_ps(deep, _mm_cmple_ps(_mm_and_ps(_mm_loadu_ps(&xs[j]), abs_mask), reach));
              const __m128 a = _mm_or_ps(_mm_and_ps(near, inside), _mm_andnot_ps(near, _mm_loadu_ps(&cache[j])));
              const __m128 r4 = _mm_mul_ps(fr, a), g4 = _mm_mul_ps(fg, a), b4 = _mm_mul_ps(fb, a), a4 = _mm_mul_ps(fa, a);
              _mm_storeu_ps(&cr[j], r4);
              _mm_storeu_ps(&cg[j], g4);
              _mm_storeu_ps(&cb[j], b4);
              _mm_storeu_ps(&ca[j], a4);
              const __m128 shown = _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(r4, zero), _mm_cmpneq_ps(g4, zero)),
                                             _mm_or_ps(_mm_cmpneq_ps(b4, zero), _mm_cmpneq_ps(a4, zero)));
              shown_px += kLaneCount[_mm_movemask_ps(shown)];
            }
          }
#endif
          for (; j < j1; ++j) {
            float a = (deep_row && std::fabs(xs[j]) <= g.ix) ? kShadowInside : cache[j];
            if (g.hole) {
              const V2 p{static_cast<float>(cx.tx0 + j) + 0.5f, fy};
              a *= clampf(0.5f + sd_rounded({p.x - g.hc.x, p.y - g.hc.y}, g.hh, {g.rh, g.rh, g.rh, g.rh}), 0.0f, 1.0f);
            }
            cr[j] = in.fill.x * a;
            cg[j] = in.fill.y * a;
            cb[j] = in.fill.z * a;
            ca[j] = in.fill.w * a;
            if (!(cr[j] == 0.0f && cg[j] == 0.0f && cb[j] == 0.0f && ca[j] == 0.0f)) shown_px += 1;
          }
          cx.stats.edge_px += shown_px;
          if (!unclipped) {
            for (uint32_t k = j0; k < j1; ++k) {
              const float px = static_cast<float>(cx.tx0 + k) + 0.5f;
              if (px >= band.clip_lo && px <= band.clip_hi) continue;
              const float f = clip_alpha_cpu(clip, {px, fy});
              ca[k] *= f;
              if (dark) continue;
              cr[k] *= f;
              cg[k] *= f;
              cb[k] *= f;
            }
          }
          if (cx.depth == 0) {
            // A clear or clipped-out colour leaves its frame pixel as it was.
            blend_frame_run(frame_pixel(cx, piece.x0, y, j1 - j0), &cr[j0], &cg[j0], &cb[j0], &ca[j0], j1 - j0, dark);
            continue;
          }
          layer_colours(cx, cx.tx0 + j0, y, &cr[j0], &cg[j0], &cb[j0], &ca[j0], j1 - j0);
        }
        if (joined) {
          // The run's own columns count as a run, the stretches beside it as shown where they are.
          const uint32_t a = std::max(s0, rs), b = std::min(s1, re);
          if (a < b) cx.stats.run_px += b - a;
          run_words<Wide>(cx, run_a, run_b, y, plan.run_source);
        }
      }
      y = y1 - 1;
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
ZARN_AVX2 void paint_shadow_wide(RasterContext& cx, const Instance& in, const PixelBounds& r,
                                 const UnpackedClip& clip) {
  paint_shadow_with<true>(cx, in, r, clip);
}

ZARN_AVX2 void paint_shadow_span(RasterContext& cx, const Instance& in, const PixelBounds& r,
                                 const UnpackedClip& clip) {
  paint_shadow_with<true, true>(cx, in, r, clip);
}
#endif

}  // namespace

void paint_shadow(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
#if defined(__x86_64__) || defined(__i386__)
  if (kAvx2) {
    if (cx.tx1 - cx.tx0 > kTileW) {
      paint_shadow_span(cx, in, r, clip);
      return;
    }
    paint_shadow_wide(cx, in, r, clip);
    return;
  }
#endif
  paint_shadow_with<false>(cx, in, r, clip);
}

}  // namespace zarn::cpu_boot
