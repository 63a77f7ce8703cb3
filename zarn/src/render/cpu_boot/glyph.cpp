#include "zarn/src/render/cpu_boot/glyph.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "zarn-base/src/log.h"
#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/cached_glyphs.h"
#include "zarn/src/render/cpu_boot/mask_blend.h"
#include "zarn/src/render/cpu_boot/mask_sources.h"
#include "zarn/src/render/cpu_boot/over.h"
#include "zarn/src/render/cpu_boot/raster.h"
#include "zarn/src/render/cpu_boot/simd.h"
#include "zarn/src/text/outline/coverage.h"

namespace zarn::cpu_boot {
namespace {

constexpr int32_t kPageSide = 2048;

// A texel of the page; outside the page, or past its bytes, it reads 0.
uint8_t texel(std::span<const uint8_t> page, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= kPageSide || y >= kPageSide) return 0;
  const size_t at = size_t(y) * kPageSide + size_t(x);
  return at < page.size() ? page[at] : 0;
}

float clip_factor(const UnpackedClip& clip, const RowBand& band, V2 p) {
  return (p.x >= band.clip_lo && p.x <= band.clip_hi) ? 1.0f : clip_alpha_cpu(clip, p);
}

uint8_t to_byte(float v) { return static_cast<uint8_t>(round_even(clampf(v, 0.0f, 255.0f))); }

// Every column of every span of every row, in order, with the row's band.
template <class F>
void each_pixel(RasterContext& cx, const PixelBounds& r, F&& fn) {
  each_band_row(cx.bands, r, [&](uint32_t y, const RowBand& band) {
    for (uint64_t s = 0; s < band.span_count; ++s) {
      for (uint32_t x = band.spans[s][0]; x < band.spans[s][1]; ++x) fn(x, y, band);
    }
  });
}

void paint_outline_glyph(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
  const OutlineSnapshot* store = cx.frame->outlines;
  if (store == nullptr) return;
  const uint32_t mode = sat_u32(in.border.w + 0.5f);
  const float across = mode == 3 ? 3.0f : 1.0f;
  const bool subpixel = mode == 2 && cx.frame->settings.atlas_mode == 1 && cx.depth == 0;
  const uint32_t rec = sat_u32(in.border.x), hint = sat_u32(in.border.y);
  const float z = in.radii.w, scale = in.radii.z, dilation = in.border.z;
  const float hw = 0.5f / z;
  const float e = in.params.w;
  each_pixel(cx, r, [&](uint32_t x, uint32_t y, const RowBand& band) {
    const V2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
    const V2 local{(p.x - in.radii.x) / across / z, (in.radii.y - p.y) / z};
    if (!subpixel) {
      const float cov = outline_coverage(*store, rec, hint, local.x, local.y, scale, dilation, hw, hw);
      if (!(cov > 0.0f)) return;
      cx.stats.glyph_px += 1;
      const float f = clip_factor(clip, band, p);
      if (!(f > 0.0f)) return;
      blend_tile_pixel(cx, x, y, mul4(mul4(in.fill, std::pow(cov, e)), f));
      return;
    }
    const float third = 2.0f * hw / 3.0f;
    const float cr = outline_coverage(*store, rec, hint, local.x - third, local.y, scale, dilation, hw, hw);
    const float cg = outline_coverage(*store, rec, hint, local.x, local.y, scale, dilation, hw, hw);
    const float cb = outline_coverage(*store, rec, hint, local.x + third, local.y, scale, dilation, hw, hw);
    const float mean = std::pow((cr + cg + cb) / 3.0f, e);
    if (!(mean >= 1e-5f)) return;
    const float f = clip_factor(clip, band, p);
    if (!(f > 0.0f)) return;
    blend_subpixel(cx, x, y, in.fill, f, std::pow(cr, e), std::pow(cg, e), std::pow(cb, e), mean);
  });
}


// mask_words past the entry found last: the others, then a new one, the oldest of 16 going first.
// The exponent's table is only needed to build them.
MaskWords& find_mask_words(RasterContext& cx, const uint32_t (&key)[5], const Vec4& fill, float exponent) {
  for (MaskWords& m : cx.mask_words) {
    if (std::memcmp(m.key, key, sizeof key) == 0) {
      cx.last_words = &m;
      return m;
    }
  }
  const GammaTable& table = gamma_table(cx, exponent);
  if (cx.mask_words.size() >= kGammaTables) cx.mask_words.erase(cx.mask_words.begin());
  MaskWords& m = cx.mask_words.emplace_back();
  cx.last_words = &m;
  std::memcpy(m.key, key, sizeof key);
  // The products and roundings of the float path: fill × value, × 255, clamped, to even.
  auto byte = [](float c) { return static_cast<uint32_t>(round_even(clampf(c * 255.0f, 0.0f, 255.0f))); };
  for (int b = 1; b < 256; ++b) {
    const float v = table.values[b];
    m.words[b] = byte(fill.z * v) | byte(fill.y * v) << 8 | byte(fill.x * v) << 16 | byte(fill.w * v) << 24;
  }
  return m;
}

// The mask sources of a fill and exponent, built on first use. Glyphs one after another mostly
// share their ink, so the entry found last is tried first.
inline MaskWords& mask_words(RasterContext& cx, const Vec4& fill, float exponent) {
  const uint32_t key[5] = {std::bit_cast<uint32_t>(fill.x), std::bit_cast<uint32_t>(fill.y),
                           std::bit_cast<uint32_t>(fill.z), std::bit_cast<uint32_t>(fill.w),
                           std::bit_cast<uint32_t>(exponent)};
  if (cx.last_words != nullptr) {
    // Word by word: a memcmp of this size is a library call here.
    const uint32_t* k = cx.last_words->key;
    if (((k[0] ^ key[0]) | (k[1] ^ key[1]) | (k[2] ^ key[2]) | (k[3] ^ key[3]) | (k[4] ^ key[4])) == 0)
      return *cx.last_words;
  }
  return find_mask_words(cx, key, fill, exponent);
}

#if defined(__x86_64__) || defined(__i386__)
// Rows [r.y0, y_end) of a gray mask at a whole position, wholly inside the clip's full-alpha
// area and hidden by nothing: the texel row is uy + y − rect.y, one more each row, so where
// the page holds every such row whole the rows are one block. False where it does not.
bool mask_block(RasterContext& cx, const Instance& in, const PixelBounds& r, uint32_t y_end,
                std::span<const uint8_t> page, const MaskWords& words, uint64_t& lit) {
  lit = 0;
  if (!(whole_small(in.rect.y) && y_end > r.y0)) return false;
  const uint32_t n = r.x1 - r.x0;
  const int32_t ux = sat_i32(in.uv.x), uy = sat_i32(in.uv.y);
  const int64_t t0 = int64_t{ux} + int64_t{r.x0} - static_cast<int64_t>(in.rect.x);
  const int64_t ty0 = int64_t{uy} + int64_t{r.y0} - static_cast<int64_t>(in.rect.y);
  const int64_t first = std::max<int64_t>(ty0, 0);
  const int64_t last = std::min<int64_t>(ty0 + (y_end - r.y0), kPageSide);  // exclusive
  const int64_t lo = std::clamp<int64_t>(-t0, 0, n), hi = std::clamp<int64_t>(kPageSide - t0, lo, n);
  if (first >= last || hi <= lo) return true;
  if (int64_t(page.size()) < last * kPageSide) return false;
  const uint32_t y0 = r.y0 + uint32_t(first - ty0), rows = uint32_t(last - first);
  uint8_t* dst = frame_pixel(cx, r.x0 + uint32_t(lo), y0, uint32_t(hi - lo));
  (void)frame_pixel(cx, r.x0 + uint32_t(lo), y0 + rows - 1, uint32_t(hi - lo));
  lit = mask_block8(dst, cx.pixels.stride, page.data() + size_t(first) * kPageSide + t0,
                    uint64_t(int64_t(page.size()) - first * kPageSide - t0), rows, uint32_t(lo), uint32_t(hi),
                    cx.tx1 - (r.x0 + uint32_t(lo)), words.words.data());
  return true;
}
#endif

// A gray mask drawn one texel a pixel into the frame: where a row's span lies wholly inside
// the clip's full-alpha columns its colours are gathered and blended as one run, which gives
// the bytes of blending each pixel on its own. Returns the pixels with coverage.
uint64_t paint_mask_rows(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip,
                         std::span<const uint8_t> page, const GammaTable& table) {
  constexpr uint32_t kChunk = 64;
  // Eight spare lanes: the wide path writes whole groups of eight.
  alignas(32) float cr[kChunk + 8], cg[kChunk + 8], cb[kChunk + 8], ca[kChunk + 8];
  const int32_t ux = sat_i32(in.uv.x), uy = sat_i32(in.uv.y);
  // (x + 0.5) − rect.x is exact for a whole rect.x this small: its floor is x − rect.x.
  const bool whole = whole_small(in.rect.x);
  uint64_t counted = 0;
#if defined(__x86_64__) || defined(__i386__)
  const MaskWords* words = kAvx2 && whole ? &mask_words(cx, in.fill, table.exponent) : nullptr;
#endif
#if defined(__x86_64__) || defined(__i386__)
  // The common case: every band one span over the bounds, wholly inside the clip's full-alpha
  // columns. The rows are gathered and drawn in one wide pass.
  bool simple = words != nullptr;
  for (const RowBand& band : cx.bands) {
    simple = simple && band.span_count == 1 && band.spans[0][0] == r.x0 && band.spans[0][1] == r.x1 &&
             static_cast<float>(r.x0) + 0.5f >= band.clip_lo && static_cast<float>(r.x1 - 1) + 0.5f <= band.clip_hi;
  }
  if (simple && r.x1 > r.x0 && r.x1 - r.x0 <= kChunk) {
    const uint32_t n = r.x1 - r.x0;
    const int64_t t0 = int64_t{ux} + int64_t{r.x0} - static_cast<int64_t>(in.rect.x);
    const uint32_t y_end = std::min(r.y1, cx.bands.back().end_row);
    uint64_t lit = 0;
    if (mask_block(cx, in, r, y_end, page, *words, lit)) return lit;
    std::array<MaskRow, kTileH> rows;
    uint32_t count = 0;
    each_band_row(cx.bands, r, [&](uint32_t y, const RowBand&) {
      const int32_t ty = uy + sat_i32(std::floor(static_cast<float>(y) + 0.5f - in.rect.y));
      if (ty < 0 || ty >= kPageSide) return;
      if (count == kTileH) fatal("a glyph lists more rows than a tile has");
      const int64_t row_end = std::min<int64_t>(kPageSide, int64_t(page.size()) - int64_t{ty} * kPageSide);
      const int64_t lo = std::clamp<int64_t>(-t0, 0, n);
      const int64_t hi = std::clamp<int64_t>(row_end - t0, lo, n);
      if (hi <= lo) return;
      rows[count++] = {frame_pixel(cx, r.x0 + uint32_t(lo), y, uint32_t(hi - lo)),
                       page.data() + size_t(ty) * kPageSide + t0,
                       uint64_t(int64_t(page.size()) - int64_t{ty} * kPageSide - t0), uint32_t(lo), uint32_t(hi),
                       cx.tx1 - (r.x0 + uint32_t(lo))};
    });
    return mask_rows8(rows.data(), count, words->words.data());
  }
#endif
  const bool dark = in.fill.x == 0.0f && in.fill.y == 0.0f && in.fill.z == 0.0f;
  const bool blank_is_zero = table.values[0] == 0.0f && std::isfinite(in.fill.x) && std::isfinite(in.fill.y) &&
                             std::isfinite(in.fill.z) && std::isfinite(in.fill.w);
  each_band_row(cx.bands, r, [&](uint32_t y, const RowBand& band) {
    const float py = static_cast<float>(y) + 0.5f;
    const int32_t ty = uy + sat_i32(std::floor(py - in.rect.y));
    if (ty < 0 || ty >= kPageSide) return;
    for (uint64_t s = 0; s < band.span_count; ++s) {
      for (uint32_t x0 = band.spans[s][0]; x0 < band.spans[s][1]; x0 += kChunk) {
        const uint32_t n = std::min(kChunk, band.spans[s][1] - x0);
        const bool inside = static_cast<float>(x0) + 0.5f >= band.clip_lo &&
                            static_cast<float>(x0 + n - 1) + 0.5f <= band.clip_hi;
        // A mask at a whole pixel reads neighbouring texels: one row slice, no per-pixel floor.
        const uint8_t* slice = nullptr;
        int64_t t0 = 0, lo = 0, hi = 0;
        if (whole) {
          t0 = int64_t{ux} + int64_t{x0} - static_cast<int64_t>(in.rect.x);
          const int64_t row_end = std::min<int64_t>(kPageSide, int64_t(page.size()) - int64_t{ty} * kPageSide);
          lo = std::clamp<int64_t>(-t0, 0, n);
          hi = std::clamp<int64_t>(row_end - t0, lo, n);
          if (hi > lo) slice = page.data() + size_t(ty) * kPageSide;
        }
        if (whole && inside) {
          // The common case: texels [lo, hi) of one page row, the rest blank. Blank texels
          // leave their pixels as they were, so only the first lit texel to the last is blended.
          const uint8_t* row = slice == nullptr ? nullptr : slice + t0;
          uint32_t first = uint32_t(hi), last = 0, lit = 0;
          uint32_t i = uint32_t(lo);
#if defined(__x86_64__) || defined(__i386__)
          if (kAvx2) {
            if (hi > lo) {
              const uint64_t readable = uint64_t(int64_t(page.size()) - int64_t{ty} * kPageSide - t0);
              const MaskRow one{frame_pixel(cx, x0 + i, y, uint32_t(hi) - i), row, readable, i, uint32_t(hi),
                                cx.tx1 - (x0 + i)};
              counted += mask_rows8(&one, 1, words->words.data());
            }
            continue;
          }
#endif
          for (; i < uint32_t(hi); ++i) {
            const uint8_t b = row[i];
            const float v = table.values[b];
            if (!dark) cr[i] = in.fill.x * v, cg[i] = in.fill.y * v, cb[i] = in.fill.z * v;
            ca[i] = in.fill.w * v;
            const uint32_t on = b != 0;
            lit += on;
            first = on && i < first ? i : first;
            last = on ? i : last;
          }
          // A blank texel's colour is zero, as in the general loop below; the table's zero entry
          // times the fill only differs from it for odd exponents or fills.
          for (uint32_t i = first; i <= last && lit > 0 && !blank_is_zero; ++i) {
            if (row[i] != 0) continue;
            cr[i] = cg[i] = cb[i] = ca[i] = 0.0f;
          }
          counted += lit;
          if (lit > 0)
            blend_frame_run(frame_pixel(cx, x0 + first, y, last + 1 - first), cr + first, cg + first, cb + first,
                            ca + first, last + 1 - first, dark);
          continue;
        }
        uint32_t lit = 0;
        uint32_t first = n, last = 0;
        for (uint32_t i = 0; i < n; ++i) {
          const float px = static_cast<float>(x0 + i) + 0.5f;
          const uint8_t b = !whole ? texel(page, ux + sat_i32(std::floor(px - in.rect.x)), ty)
                            : (int64_t{i} >= lo && int64_t{i} < hi) ? slice[t0 + i]
                                                                    : uint8_t{0};
          if (b == 0) {
            cr[i] = cg[i] = cb[i] = ca[i] = 0.0f;
            continue;
          }
          lit += 1;
          first = std::min(first, i);
          last = i;
          const float v = table.values[b];
          if (inside) {
            cr[i] = in.fill.x * v, cg[i] = in.fill.y * v, cb[i] = in.fill.z * v, ca[i] = in.fill.w * v;
            continue;
          }
          const float f = clip_factor(clip, band, {px, py});
          if (f > 0.0f) blend_tile_pixel(cx, x0 + i, y, mul4(mul4(in.fill, v), f));
        }
        counted += lit;
        if (inside && lit > 0)
          blend_frame_run(frame_pixel(cx, x0 + first, y, last + 1 - first), cr + first, cg + first, cb + first,
                          ca + first, last + 1 - first, dark);
      }
    }
  });
  return counted;
}

V2 turned_back(V2 p, V2 pivot, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const V2 d{p.x - pivot.x, p.y - pivot.y};
  return {pivot.x + (c * d.x + s * d.y), pivot.y + (c * d.y - s * d.x)};
}

void paint_atlas_glyph(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
  const uint32_t page_index = sat_u32(in.params.z);
  if (page_index >= cx.frame->atlas_pages.size()) return;
  const std::span<const uint8_t> page = cx.frame->atlas_pages[page_index];
  const float e = in.params.w;
  const float turn = in.params.x;
  const bool filtered = in.uv.z > 0.0f || turn != 0.0f;
  const bool mask = !filtered && in.radii.x > 0.5f;
  const int32_t ux = sat_i32(in.uv.x), uy = sat_i32(in.uv.y);
  uint64_t counted = 0;

  if (filtered) {
    const V2 pivot{in.rect.x + in.rect.z / 2.0f, in.rect.y + in.rect.w / 2.0f};
    const V2 span = in.uv.z > 0.0f ? V2{in.uv.z, in.uv.w} : V2{in.rect.z, in.rect.w};
    each_pixel(cx, r, [&](uint32_t x, uint32_t y, const RowBand& band) {
      const V2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      V2 q = p;
      if (turn != 0.0f) {
        q = turned_back(p, pivot, turn);
        if (!(q.x >= in.rect.x && q.y >= in.rect.y && q.x < in.rect.x + in.rect.z && q.y < in.rect.y + in.rect.w))
          return;
      }
      const V2 local{(q.x - in.rect.x) * span.x / in.rect.z - 0.5f, (q.y - in.rect.y) * span.y / in.rect.w - 0.5f};
      const V2 base{std::floor(local.x), std::floor(local.y)};
      const int32_t tx = sat_i32(in.uv.x + base.x), ty = sat_i32(in.uv.y + base.y);
      const float fx = local.x - base.x, fy = local.y - base.y;
      const float a0 = float(texel(page, tx, ty)) * (1.0f - fx) + float(texel(page, tx + 1, ty)) * fx;
      const float a1 = float(texel(page, tx, ty + 1)) * (1.0f - fx) + float(texel(page, tx + 1, ty + 1)) * fx;
      const float cov = (a0 * (1.0f - fy) + a1 * fy) / 255.0f;
      if (!(cov > 0.0f)) return;
      counted += 1;
      const float f = clip_factor(clip, band, p);
      if (!(f > 0.0f)) return;
      blend_tile_pixel(cx, x, y, mul4(mul4(in.fill, std::pow(cov, e)), f));
    });
    cx.stats.glyph_px += counted;
    return;
  }

  const GammaTable& table = gamma_table(cx, e);
  if (!mask && cx.depth == 0) {
    cx.stats.glyph_px += paint_mask_rows(cx, in, r, clip, page, table);
    return;
  }
  const bool per_channel = mask && cx.frame->settings.atlas_mode == 1 && cx.depth == 0;
  each_pixel(cx, r, [&](uint32_t x, uint32_t y, const RowBand& band) {
    const V2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
    const int32_t col = sat_i32(std::floor(p.x - in.rect.x));
    const int32_t ty = uy + sat_i32(std::floor(p.y - in.rect.y));
    if (ty < 0 || ty >= kPageSide) return;
    if (!mask) {
      const uint8_t b = texel(page, ux + col, ty);
      if (b == 0) return;
      counted += 1;
      const float f = clip_factor(clip, band, p);
      if (!(f > 0.0f)) return;
      blend_tile_pixel(cx, x, y, mul4(mul4(in.fill, table.values[b]), f));
      return;
    }
    const int32_t bx = ux + 3 * col;
    const uint8_t br = texel(page, bx, ty), bg = texel(page, bx + 1, ty), bb = texel(page, bx + 2, ty);
    if (br == 0 && bg == 0 && bb == 0) return;
    counted += 1;
    const float mean = std::pow((float(br) + float(bg) + float(bb)) / 3.0f / 255.0f, e);
    if (per_channel) {
      if (!(mean >= 1e-5f)) return;
      const float f = clip_factor(clip, band, p);
      if (!(f > 0.0f)) return;
      blend_subpixel(cx, x, y, in.fill, f, table.values[br], table.values[bg], table.values[bb], mean);
      return;
    }
    const float f = clip_factor(clip, band, p);
    if (!(f > 0.0f)) return;
    blend_tile_pixel(cx, x, y, mul4(mul4(in.fill, mean), f));
  });
  cx.stats.glyph_px += counted;
}

}  // namespace

const GammaTable& gamma_table(RasterContext& cx, float exponent) {
  const uint32_t bits = std::bit_cast<uint32_t>(exponent);
  for (const GammaTable& t : cx.gamma_tables) {
    if (std::bit_cast<uint32_t>(t.exponent) == bits) return t;
  }
  if (cx.gamma_tables.size() >= kGammaTables) cx.gamma_tables.erase(cx.gamma_tables.begin());
  GammaTable& t = cx.gamma_tables.emplace_back();
  t.exponent = exponent;
  for (int i = 0; i < 256; ++i) {
    const float c = static_cast<float>(i) / 255.0f;
    t.values[i] = exponent == 1.0f ? c : std::pow(c, exponent);
  }
  return t;
}

void blend_subpixel(RasterContext& cx, uint32_t x, uint32_t y, const Vec4& fill, float clip, float kr, float kg,
                    float kb, float mean) {
  const uint64_t off = uint64_t{y} * cx.pixels.stride + uint64_t{x} * 4;
  if (off + 4 > cx.pixels.len) fatal("a frame pixel was written past the end of the frame");
  uint8_t* px = cx.pixels.pixels + off;
  const float a = fill.w * clip;
  auto channel = [&](uint8_t& d, float c, float k) {
    const float s = round_even(clampf(255.0f * c * clip * k, 0.0f, 255.0f));
    const float f = round_even(clampf(255.0f * a * k, 0.0f, 255.0f)) / 255.0f;
    d = to_byte(static_cast<float>(d) * (1.0f - f) + s);
  };
  channel(px[2], fill.x, kr);
  channel(px[1], fill.y, kg);
  channel(px[0], fill.z, kb);
  const float sa = round_even(clampf(255.0f * a * mean, 0.0f, 255.0f));
  px[3] = to_byte(static_cast<float>(px[3]) * (1.0f - sa / 255.0f) + sa);
}

#if defined(__x86_64__) || defined(__i386__)
// The usual glyph: a gray mask at a whole pixel, one texel a pixel, its bounds wholly inside
// its clip's full-alpha area and under no later opaque box, at most 64 columns. Its band plan
// would be one band with one span over the bounds, so the mask's rows are drawn straight
// away as one block. False, having drawn nothing, for any other glyph.
namespace {
// The glyph's rect (x, y, w, h) and texel place (uv.x, uv.y in the first two lanes of uv) as
// whole numbers, where all six are whole and below 2^22 in size, as whole_small has them.
struct WholeQuad {
  __m128i rect, uv;
};
__attribute__((always_inline)) inline bool whole_quad(const Instance& in, WholeQuad& out) {
  const __m128 top = _mm_set1_ps(4194304.0f), sign = _mm_set1_ps(-0.0f);
  const __m128 a = _mm_loadu_ps(&in.rect.x);
  // uv.z and uv.w come along in the upper lanes, which nothing reads.
  const __m128 b = _mm_loadu_ps(&in.uv.x);
  const __m128i ai = _mm_cvttps_epi32(a), bi = _mm_cvttps_epi32(b);
  const __m128 ok_a = _mm_and_ps(_mm_cmpeq_ps(_mm_cvtepi32_ps(ai), a), _mm_cmplt_ps(_mm_andnot_ps(sign, a), top));
  const __m128 ok_b = _mm_and_ps(_mm_cmpeq_ps(_mm_cvtepi32_ps(bi), b), _mm_cmplt_ps(_mm_andnot_ps(sign, b), top));
  if (_mm_movemask_ps(ok_a) != 0xf || (_mm_movemask_ps(ok_b) & 3) != 3) return false;
  out.rect = ai;
  out.uv = bi;
  return true;
}

// whole_quad's six numbers: x, y, w, h, uv.x, uv.y.
bool whole_numbers(const Instance& in, int32_t (&out)[6]) {
  WholeQuad q;
  if (!whole_quad(in, q)) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), q.rect);
  out[4] = _mm_cvtsi128_si32(q.uv);
  out[5] = _mm_cvtsi128_si32(_mm_srli_si128(q.uv, 4));
  return true;
}

// paint_plain_mask's checks of what a glyph shares with the glyphs of its run: its ink, page
// and clip. The page's index, or UINT32_MAX where the glyph is not plain.
uint32_t plain_page(const RasterContext& cx, const Instance& in, const UnpackedClip& clip) {
  if (!kAvx2 || cx.depth != 0 || clip.rounded || in.params.x != 0.0f) return UINT32_MAX;
  const uint32_t page_index = sat_u32(in.params.z);
  return page_index < cx.frame->atlas_pages.size() ? page_index : UINT32_MAX;
}

// paint_plain_mask's checks of the glyph's own quad and bounds, but for hidden_later.
bool plain_quad(const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
  if (in.radii.w > 0.0f || in.uv.z > 0.0f || in.radii.x > 0.5f || r.x1 <= r.x0 || r.y1 <= r.y0 || r.x1 - r.x0 > 64)
    return false;
  if (!whole_small(in.rect.x)) return false;
  const Vec4& c = clip.rect;
  const float x0 = static_cast<float>(r.x0) + 0.5f, x1 = static_cast<float>(r.x1 - 1) + 0.5f;
  const float y0 = static_cast<float>(r.y0) + 0.5f, y1 = static_cast<float>(r.y1 - 1) + 0.5f;
  return c.y + clip.inset[kTop] <= y0 && c.w - clip.inset[kBottom] >= y1 && c.x + clip.inset[kLeft] <= x0 &&
         c.z - clip.inset[kRight] >= x1;
}

// paint_plain_mask past its checks, with the words of the glyph's ink.
bool plain_block(RasterContext& cx, const Instance& in, const PixelBounds& r, uint32_t page_index, MaskWords& words) {
  const std::span<const uint8_t> page = cx.frame->atlas_pages[page_index];
  // A mask of whole size and place is looked up once a job; its block is then read from its
  // words. The block is mask_block's: the texels of the bounds' columns and rows.
  int32_t v[6];
  if (whole_numbers(in, v)) {
    const int32_t x = v[0], y = v[1], w = v[2], h = v[3];
    const int32_t c0 = int32_t(r.x0) - x, r0 = int32_t(r.y0) - y;
    const uint64_t key = mask_source_key(page_index, v[4], v[5], uint32_t(w), uint32_t(h));
    if (key != 0 && c0 >= 0 && r0 >= 0 && int32_t(r.x1) - x <= w && int32_t(r.y1) - y <= h) {
      const MaskSources m = mask_sources(words.sources, key, page, words.words.data());
      if (m.h != 0) {
        const uint32_t n = r.x1 - r.x0, rows = r.y1 - r.y0;
        // Rows lie further into the frame one after another: the last one fitting, all do.
        (void)frame_pixel(cx, r.x0, r.y1 - 1, n);
        uint8_t* dst = cx.pixels.pixels + uint64_t{r.y0} * cx.pixels.stride + uint64_t{r.x0} * 4;
        sources_block8(dst, cx.pixels.stride, m.words + size_t(r0) * m.w + size_t(c0), m.w, rows, n, cx.tx1 - r.x0,
                       r.x0 - cx.tx0);
        cx.stats.glyph_px += n == m.w ? m.lit_above[r0 + int32_t(rows)] - m.lit_above[r0]
                                      : lit_columns(m.lit + r0, rows, uint32_t(c0), n);
        return true;
      }
    }
  }
  uint64_t lit = 0;
  if (!mask_block(cx, in, r, r.y1, page, words, lit)) return false;
  cx.stats.glyph_px += lit;
  return true;
}

bool paint_plain_mask(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
  const uint32_t page_index = plain_page(cx, in, clip);
  if (page_index == UINT32_MAX || !plain_quad(in, r, clip) || hidden_later(cx, r)) return false;
  return plain_block(cx, in, r, page_index, mask_words(cx, in.fill, in.params.w));
}
}  // namespace
#endif

namespace {
// paint_glyph past the plain mask's path.
void paint_banded_glyph(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
  plan_bands(cx, r, ShapeInterior{}, clip);
  if (cx.bands.empty()) return;
  if (in.radii.w > 0.0f) {
    paint_outline_glyph(cx, in, r, clip);
  } else {
    paint_atlas_glyph(cx, in, r, clip);
  }
}

}  // namespace

void paint_glyph(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
#if defined(__x86_64__) || defined(__i386__)
  if (paint_plain_mask(cx, in, r, clip)) return;
#endif
  paint_banded_glyph(cx, in, r, clip);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
// The blocks a run holds for the blend, and the words of the run's ink they are read through.
struct RunHold {
  static constexpr uint32_t kHeld = 32;
  MaskBlit blits[kHeld];
  HeldBlits held{blits, 0, kHeld, 0, 0};
  MaskWords* words = nullptr;
  FetchAhead* ahead = nullptr;  // the context's
};

// The held blocks blended: before any other path draws, and at the end.
ZARN_AVX2 void blend_held(RunHold& hold, size_t stride) {
  if (hold.held.count != 0)
    blend_mask_blits(hold.blits, hold.held.count, hold.words->sources.words.data(), stride, *hold.ahead);
  hold.held.count = 0;
}

// Where a run's glyphs went: the next to paint, or the end of the run.
struct RunAt {
  size_t next = 0;
  bool ended = false;
};

// paint_glyph_run of a run whose shared checks passed (page_index: its page), from items[from]
// on. The glyph that passes every check of plain_block's first path is drawn here with the
// values the run shares kept at hand; any other is given to the paths paint_glyph takes. With
// `one`, it stops after the first glyph it holds.
ZARN_AVX2 RunAt paint_plain_run(RasterContext& cx, std::span<const Instance> ins, std::span<const uint32_t> items,
                                const UnpackedClip& clip, uint32_t page_index, size_t from, bool one,
                                RunHold& hold) {
  const Instance& head = ins[items[0]];
  const RunKey key_of_run = run_key(head);
  // The occluders are in stream order: none after the first glyph hides any of the run.
  const bool unhidden = cx.occluders.empty() || cx.occluders.back().index < items[0];
  // The rectangle around those after it: a glyph outside it is hidden by none of them.
  uint32_t later_x0 = UINT32_MAX, later_y0 = UINT32_MAX, later_x1 = 0, later_y1 = 0;
  for (auto o = cx.occluders.rbegin(); o != cx.occluders.rend() && o->index > items[0]; ++o) {
    later_x0 = std::min(later_x0, o->x0), later_y0 = std::min(later_y0, o->y0);
    later_x1 = std::max(later_x1, o->x1), later_y1 = std::max(later_y1, o->y1);
  }
  auto shown = [&](const PixelBounds& r) {
    return unhidden || r.x1 <= later_x0 || later_x1 <= r.x0 || r.y1 <= later_y0 || later_y1 <= r.y0 ||
           !hidden_later(cx, r);
  };
  // plain_quad's edges of the clip's full-alpha area.
  const float left = clip.rect.x + clip.inset[kLeft], right = clip.rect.z - clip.inset[kRight];
  const float top = clip.rect.y + clip.inset[kTop], bottom = clip.rect.w - clip.inset[kBottom];
  // The same edges, and the tile's, a lane each: a glyph's checks are made side by side.
  const __m128 edges = _mm_setr_ps(left, top, right, bottom);
  const __m128i tile_lo = _mm_setr_epi32(int(cx.tx0), int(cx.ty0), 0, 0);
  const __m128i tile_hi = _mm_setr_epi32(-1, -1, int(cx.tx1), int(cx.ty1));
  const __m128i tile_x0 = _mm_set1_epi32(int(cx.tx0));
  const std::span<const uint8_t> page = cx.frame->atlas_pages[page_index];
  const IRect* const bounds = cx.bins->bounds.data();
  const size_t stride = cx.pixels.stride;
  // mask_source_key's bounds, but for the page, which the run shares: w − 1 and h − 1 below the
  // side kept, ux + w and uy + h within the page (as unsigned lanes).
  const bool keyed_page = page_index < kMaskSourcePages;
  // The key's page and top bit; its other bytes are picked from the lanes of w − 1, h − 1, ux, uy.
  const __m128i key_page = _mm_cvtsi64_si128(int64_t(mask_source_key_of(page_index, 0, 0, 1, 1)));
  constexpr char z = char(0x80);
  const __m128i key_bytes = _mm_setr_epi8(2, 0, 14, 15, 12, 13, z, z, z, z, z, z, z, z, z, z);
  const __m128i key_top = _mm_setr_epi32(int(kMaskSourceSide - 1), int(kMaskSourceSide - 1), int(kMaskSourcePage),
                                         int(kMaskSourcePage));
  // The lanes compared with a glyph's radii and its rect and uv: above them, it is not plain.
  const __m128 radii_top = _mm_setr_ps(0.5f, INFINITY, INFINITY, 0.0f);
  const __m256 uv_top = _mm256_setr_ps(INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, INFINITY, 0.0f, INFINITY);
  MaskWords*& words = hold.words;
  MaskBlit* const held = hold.blits;
  uint32_t& held_count = hold.held.count;
  uint64_t& lit = hold.held.lit;
  size_t i = from;
  for (; i < items.size(); ++i) {
    const uint32_t k = items[i];
    const Instance& in = ins[k];
    if (!same_run(key_of_run, in)) return {i, true};
    // in_tile of the bounds (never negative, so compared as unsigned).
    const __m128i rv = _mm_min_epu32(
        _mm_max_epu32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&bounds[k])), tile_lo), tile_hi);
    PixelBounds r;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&r), rv);
    if (empty_bounds(r)) continue;
    cx.current = k;
    // The first and last pixel centres (x0, y0, x1 − 1, y1 − 1, each + 0.5) inside the clip's
    // full-alpha edges.
    const __m128 centres =
        _mm_add_ps(_mm_cvtepi32_ps(_mm_sub_epi32(rv, _mm_setr_epi32(0, 0, 1, 1))), _mm_set1_ps(0.5f));
    const bool inside =
        _mm_movemask_ps(_mm_blend_ps(_mm_cmple_ps(edges, centres), _mm_cmpge_ps(edges, centres), 0b1100)) == 0xf;
    // The glyph's own checks side by side: its rect and texel place whole and small (whole_quad's
    // six lanes), and no outline, scale or subpixel mode (radii.w, uv.z and radii.x not above 0,
    // 0 and 0.5). The bounds, cut to the tile, are never wider than 64.
    static_assert(kTileW <= 64);
    const __m256 quad_uv = _mm256_loadu2_m128(&in.uv.x, &in.rect.x);
    const __m256i quad_uv_i = _mm256_cvttps_epi32(quad_uv);
    const __m256 whole =
        _mm256_and_ps(_mm256_cmp_ps(_mm256_cvtepi32_ps(quad_uv_i), quad_uv, _CMP_EQ_OQ),
                      _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), quad_uv), _mm256_set1_ps(4194304.0f),
                                    _CMP_LT_OQ));
    const int above = _mm256_movemask_ps(_mm256_cmp_ps(quad_uv, uv_top, _CMP_GT_OQ)) |
                      _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(&in.radii.x), radii_top));
    if ((_mm256_movemask_ps(whole) & 0x3f) == 0x3f && above == 0 && inside && shown(r)) {
      const WholeQuad q{_mm256_castsi256_si128(quad_uv_i), _mm256_extracti128_si256(quad_uv_i, 1)};
      // The bounds from the quad's corner (x, y): the first two not below 0, the last two not
      // past its size (w, h).
      const __m128i quad = q.rect;
      const __m128i from_corner = _mm_sub_epi32(rv, _mm_unpacklo_epi64(quad, quad));
      const __m128i out = _mm_blend_epi32(_mm_cmpgt_epi32(_mm_setzero_si128(), from_corner),
                                          _mm_cmpgt_epi32(from_corner, quad), 0b1100);
      const int32_t c0 = _mm_cvtsi128_si32(from_corner), r0 = _mm_extract_epi32(from_corner, 1);
      // w, h, ux, uy; then w − 1, h − 1, ux + w, uy + h.
      // Put together in registers: read back from the stores of its halves, it would wait on them.
      const __m128i whuv = _mm_alignr_epi8(q.uv, quad, 8);
      const __m128i sizes = _mm_blend_epi32(_mm_sub_epi32(whuv, _mm_set1_epi32(1)),
                                            _mm_add_epi32(whuv, _mm_shuffle_epi32(whuv, 0x4e)), 0b1100);
      const bool keyed = keyed_page && (_mm_movemask_ps(_mm_castsi128_ps(whuv)) & 0b1100) == 0 &&
                         _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_max_epu32(sizes, key_top), key_top)) == 0xffff;
      if (keyed && _mm_movemask_ps(_mm_castsi128_ps(out)) == 0) {
        const uint32_t w = uint32_t(_mm_extract_epi32(quad, 2));
        // mask_source_key_of from 16-bit lanes w − 1, h − 1, ux + w, uy + h, w, h, ux, uy: all
        // below 2^16, as keyed checked.
        const uint64_t key = uint64_t(_mm_cvtsi128_si64(
            _mm_or_si128(_mm_shuffle_epi8(_mm_packus_epi32(sizes, whuv), key_bytes), key_page)));
        if (words == nullptr) words = &mask_words(cx, head.fill, head.params.w);
        MaskSourceCache& cache = words->sources;
        // Read straight from its slot: the key's width and height are the quad's.
        if (const MaskSourceCache::Slot* e = mask_source_entry(cache, key, page, words->words.data())) {
          // n, rows, room and before, as x1 − x0, y1 − y0, tx1 − x0 and x0 − tx0.
          const __m128i ends = _mm_blend_epi32(_mm_shuffle_epi32(rv, _MM_SHUFFLE(0, 0, 3, 2)), tile_hi, 0b0100);
          const __m128i starts = _mm_blend_epi32(_mm_shuffle_epi32(rv, _MM_SHUFFLE(0, 0, 1, 0)), tile_x0, 0b1000);
          const __m128i spans = _mm_sub_epi32(ends, starts);
          const uint32_t n = uint32_t(_mm_cvtsi128_si32(spans)), rows = uint32_t(_mm_extract_epi32(spans, 1));
          MaskBlit& b = held[held_count++];
          b.dst = cx.pixels.pixels + uint64_t{r.y0} * stride + uint64_t{r.x0} * 4;
          b.src_at = e->words_at + uint32_t(r0) * w + uint32_t(c0);
          b.w = w;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(&b.n), spans);
          const uint32_t* above = cache.lit_above.data() + e->above_at;
          lit += n == w ? above[r0 + int32_t(rows)] - above[r0]
                        : lit_columns(cache.lit.data() + e->lit_at + r0, rows, uint32_t(c0), n);
          if (held_count == RunHold::kHeld) blend_held(hold, stride);
          if (one) return {i + 1, false};
          continue;
        }
      }
    }
    blend_held(hold, stride);
    if (plain_quad(in, r, clip) && shown(r)) {
      if (words == nullptr) words = &mask_words(cx, head.fill, head.params.w);
      if (plain_block(cx, in, r, page_index, *words)) continue;
    }
    paint_banded_glyph(cx, in, r, clip);
    words = nullptr;  // looked up again after any other path
  }
  return {i, true};
}

// paint_plain_run of a tile inside the clip's full-alpha area (tile_rows: the tile is not
// empty), its glyphs taken by cached_glyphs while their masks are cached. A glyph it does not
// take goes to paint_plain_run with the glyphs after it, until one is held there again: a
// glyph that went another way is mostly followed by more of its sort.
ZARN_AVX2 size_t paint_cached_run(RasterContext& cx, std::span<const Instance> ins, std::span<const uint32_t> items,
                                  const UnpackedClip& clip, uint32_t page_index, RunHold& hold) {
  CachedRun run;
  run.ins = ins.data();
  run.items = items.data();
  run.count = items.size();
  run.bounds = cx.bins->bounds.data();
  run.tx0 = cx.tx0, run.ty0 = cx.ty0, run.tx1 = cx.tx1, run.ty1 = cx.ty1;
  // As paint_plain_run finds them.
  run.unhidden = cx.occluders.empty() || cx.occluders.back().index < items[0];
  run.later[0] = run.later[1] = UINT32_MAX;
  for (auto o = cx.occluders.rbegin(); o != cx.occluders.rend() && o->index > items[0]; ++o) {
    run.later[0] = std::min(run.later[0], o->x0), run.later[1] = std::min(run.later[1], o->y0);
    run.later[2] = std::max(run.later[2], o->x1), run.later[3] = std::max(run.later[3], o->y1);
  }
  run.key_page = mask_source_key_of(page_index, 0, 0, 1, 1);
  run.pixels = cx.pixels.pixels;
  run.stride = cx.pixels.stride;
  // A run of plain glyphs mostly starts with one: its words are looked up first.
  const Instance& head = ins[items[0]];
  hold.words = &mask_words(cx, head.fill, head.params.w);
  RunAt at;
  while (!at.ended) {
    run.cache = &hold.words->sources;
    hold.held.last = cx.current;
    const CachedWalk walk = cached_glyphs(run, at.next, hold.held);
    cx.current = hold.held.last;
    at = {walk.next, walk.ended};
    if (hold.held.count == RunHold::kHeld) {
      blend_held(hold, run.stride);
      continue;
    }
    if (!at.ended) at = paint_plain_run(cx, ins, items, clip, page_index, at.next, true, hold);
  }
  return at.next;
}
}  // namespace
#endif

size_t paint_glyph_run(RasterContext& cx, std::span<const Instance> ins, std::span<const uint32_t> items,
                       const UnpackedClip& clip) {
  const Instance& head = ins[items[0]];
#if defined(__x86_64__) || defined(__i386__)
  const uint32_t page_index = plain_page(cx, head, clip);
  if (page_index != UINT32_MAX) {
    // Every glyph's bounds are cut to the tile: the tile's last row fitting the frame, all do.
    const bool tile_rows = cx.tx1 > cx.tx0 && cx.ty1 > cx.ty0;
    if (tile_rows) (void)frame_pixel(cx, cx.tx0, cx.ty1 - 1, cx.tx1 - cx.tx0);
    // Each glyph's pixel centres lie inside the tile's: where those are inside the clip's
    // full-alpha edges, so are its.
    const float left = clip.rect.x + clip.inset[kLeft], right = clip.rect.z - clip.inset[kRight];
    const float top = clip.rect.y + clip.inset[kTop], bottom = clip.rect.w - clip.inset[kBottom];
    const bool tile_inside = tile_rows && left <= static_cast<float>(cx.tx0) + 0.5f &&
                             top <= static_cast<float>(cx.ty0) + 0.5f &&
                             right >= static_cast<float>(cx.tx1 - 1) + 0.5f &&
                             bottom >= static_cast<float>(cx.ty1 - 1) + 0.5f;
    RunHold hold;
    hold.ahead = &cx.ahead;
    const size_t taken = tile_inside && page_index < kMaskSourcePages
                             ? paint_cached_run(cx, ins, items, clip, page_index, hold)
                             : paint_plain_run(cx, ins, items, clip, page_index, 0, false, hold).next;
    blend_held(hold, cx.pixels.stride);
    cx.stats.glyph_px += hold.held.lit;
    return taken;
  }
#endif
  cx.current = items[0];
  paint_glyph(cx, head, in_tile(cx.bins->bounds[items[0]], cx), clip);
  return 1;
}

}  // namespace zarn::cpu_boot
