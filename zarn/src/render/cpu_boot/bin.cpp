#include "zarn/src/render/cpu_boot/bin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zarn/src/render/cpu_boot/clip.h"
#include "zarn/src/render/cpu_boot/opaque.h"
#include "zarn/src/render/cpu_boot/simd.h"

namespace zarn::cpu_boot {
namespace {

struct FRect {
  float x0, y0, x1, y1;
};

FRect rotated_box(const Instance& in, float pad) {
  const float c = std::fabs(std::cos(in.params.x));
  const float s = std::fabs(std::sin(in.params.x));
  const float w = in.rect.z * c + in.rect.w * s;
  const float h = in.rect.z * s + in.rect.w * c;
  const float cx = in.rect.x + in.rect.z / 2.0f;
  const float cy = in.rect.y + in.rect.w / 2.0f;
  return {cx - w / 2.0f - pad, cy - h / 2.0f - pad, cx + w / 2.0f + pad, cy + h / 2.0f + pad};
}

// bin_growth of an instance of the given kind.
float growth_of(InstanceKind kind, const Instance& in) {
  switch (kind) {
    case InstanceKind::Shadow:
      return in.params.z * 3.0f + 1.0f;
    case InstanceKind::Glyph:
      return 0.0f;
    case InstanceKind::Box:
    case InstanceKind::VerticalGradientBox:
    case InstanceKind::DashedBorder:
    case InstanceKind::GradientStopSegment:
      return in.params.z * 2.0f + 1.0f;
    default:
      return 1.0f;
  }
}

#ifdef __SSE2__
// Lanes of `take` from a, the others from b.
inline __m128 pick4(__m128 take, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(take, a), _mm_andnot_ps(take, b)); }
// ceil_px (lanes of `up`) or floor_px of four values.
inline __m128 round_px4(__m128 v, __m128 up) {
  const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_set1_ps(8388608.0f));
  const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v)), one = _mm_set1_ps(1.0f);
  const __m128 ceil = _mm_add_ps(t, _mm_and_ps(_mm_cmplt_ps(t, v), one));
  const __m128 floor = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), one));
  return pick4(small, pick4(up, ceil, floor), v);
}
inline __m128 max_num4(__m128 a, __m128 b) { return pick4(_mm_or_ps(_mm_cmpge_ps(a, b), _mm_cmpunord_ps(b, b)), a, b); }
inline __m128 min_num4(__m128 a, __m128 b) { return pick4(_mm_or_ps(_mm_cmple_ps(a, b), _mm_cmpunord_ps(b, b)), a, b); }
// sat_i32 of four values.
inline __m128i sat_i32x4(__m128 v) {
  const __m128i t = _mm_cvttps_epi32(v);  // INT32_MIN for NaN and whatever lies out of range
  const __m128i big = _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(2147483648.0f)));
  const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(v, v));
  const __m128i clamped = _mm_or_si128(_mm_and_si128(big, _mm_set1_epi32(INT32_MAX)), _mm_andnot_si128(big, t));
  return _mm_andnot_si128(nan, clamped);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// max_num4 and min_num4 in one blend each.
ZARN_AVX2 inline __m128 max_num_wide(__m128 a, __m128 b) {
  return _mm_blendv_ps(b, a, _mm_or_ps(_mm_cmpge_ps(a, b), _mm_cmpunord_ps(b, b)));
}
ZARN_AVX2 inline __m128 min_num_wide(__m128 a, __m128 b) {
  return _mm_blendv_ps(b, a, _mm_or_ps(_mm_cmple_ps(a, b), _mm_cmpunord_ps(b, b)));
}
// pixel_rect's rounding and clamping of the four edges with the processor's own rounding: the
// same whole numbers, as round_px4 differs from it only in the sign of a zero.
// `ends`: 0, 0, the frame's width and height.
ZARN_AVX2 __attribute__((always_inline)) inline __m128i round_edges_wide(__m128 edges, const Vec4& clip, __m128 ends) {
  constexpr int kUp = 0b1100;  // x1 and y1 round up, and take the lesser value
  const __m128 a = _mm_ceil_ps(_mm_sub_ps(edges, _mm_set1_ps(0.5f)));
  const __m128 c = _mm_add_ps(_mm_loadu_ps(&clip.x), _mm_setr_ps(-0.5f, -0.5f, 0.5f, 0.5f));
  const __m128 b = _mm_blend_ps(_mm_floor_ps(c), _mm_ceil_ps(c), kUp);
  const __m128 m = _mm_blend_ps(max_num_wide(a, b), min_num_wide(a, b), kUp);
  const __m128 inside = _mm_blend_ps(max_num_wide(m, ends), min_num_wide(m, ends), kUp);
  const __m128i e = sat_i32x4(inside);
  // Empty unless x0 < x1 and y0 < y1: compared in the register, the empty rectangle all zero.
  const __m128i below = _mm_cmplt_epi32(e, _mm_shuffle_epi32(e, _MM_SHUFFLE(3, 2, 3, 2)));
  return (_mm_movemask_ps(_mm_castsi128_ps(below)) & 3) == 3 ? e : _mm_setzero_si128();
}

// A clip's rounded edges met with the frame's (`ends` as round_edges_wide has them): a number in
// every lane, as the frame's edges are.
ZARN_AVX2 __attribute__((always_inline)) inline __m128 clip_in_frame(__m128i clip, __m128 ends) {
  constexpr int kUp = 0b1100;
  const __m128 c = _mm_add_ps(_mm_castsi128_ps(clip), _mm_setr_ps(-0.5f, -0.5f, 0.5f, 0.5f));
  const __m128 b = _mm_blend_ps(_mm_floor_ps(c), _mm_ceil_ps(c), kUp);
  return _mm_blend_ps(max_num_wide(b, ends), min_num_wide(b, ends), kUp);
}

// round_edges_wide of an unturned glyph (it grows by nothing) against clip_in_frame's lanes `cut`,
// in a frame whose sides (`sides`: width, height, width, height) are below 2^24: the same whole
// numbers. Taking the clip and the frame in either order gives the same edge, and with `cut` a
// number, plain max and min ignore an edge that is not one as max_num and min_num do. An x0 or
// y0 past the frame is held at its side: empty either way.
ZARN_AVX2 __attribute__((always_inline)) inline __m128i glyph_edges_wide(const Vec4& rect, __m128 cut, __m128 sides) {
  const __m128 r = _mm_loadu_ps(&rect.x);
  const __m128 edges = _mm_add_ps(_mm_movelh_ps(r, r), _mm_movehl_ps(r, _mm_set1_ps(-0.0f)));
  const __m128 a = _mm_ceil_ps(_mm_sub_ps(edges, _mm_set1_ps(0.5f)));
  const __m128 m = _mm_min_ps(_mm_blend_ps(_mm_max_ps(a, cut), _mm_min_ps(a, cut), 0b1100), sides);
  const __m128i e = _mm_cvttps_epi32(m);
  const __m128i below = _mm_cmplt_epi32(e, _mm_shuffle_epi32(e, _MM_SHUFFLE(3, 2, 3, 2)));
  return (_mm_movemask_ps(_mm_castsi128_ps(below)) & 3) == 3 ? e : _mm_setzero_si128();
}
#endif

// The edges an instance of the kind can touch before rounding and clipping; false where it
// touches nothing.
__attribute__((always_inline)) inline bool grown_edges(const Instance& in, InstanceKind kind, float (&e)[4]) {
  if (kind == InstanceKind::LayerEnd || kind > InstanceKind::GradientStopSegment) return false;
  const float g = growth_of(kind, in);
  FRect r{in.rect.x, in.rect.y, in.rect.x + in.rect.z, in.rect.y + in.rect.w};
  if (kind == InstanceKind::Glyph && in.params.x != 0.0f) r = rotated_box(in, 1.0f);
  float lox = r.x0 - g, loy = r.y0 - g, hix = r.x1 + g, hiy = r.y1 + g;
  if (kind <= InstanceKind::Shadow && in.uv.z < 0.0f) {
    lox = std::max(lox, in.rect.x + in.uv.x);
    loy = std::max(loy, in.rect.y + in.uv.y);
    hix = std::max(std::min(hix, in.rect.x - in.uv.z), lox);
    hiy = std::max(std::min(hiy, in.rect.y + in.uv.w), loy);
  }
  e[0] = lox, e[1] = loy, e[2] = hix, e[3] = hiy;
  return true;
}

// max_num/min_num: a clip coordinate that is not a number is ignored.
IRect pixel_rect(const Instance& in, InstanceKind kind, uint32_t width, uint32_t height) {
  float e[4];
  if (!grown_edges(in, kind, e)) return {};
  const float lox = e[0], loy = e[1], hix = e[2], hiy = e[3];
#ifdef __SSE2__
  // The four edges side by side, each lane the scalar steps' value.
  const __m128 lanes_up = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, -1));
  const __m128 a = round_px4(_mm_sub_ps(_mm_setr_ps(lox, loy, hix, hiy), _mm_set1_ps(0.5f)),
                             _mm_castsi128_ps(_mm_set1_epi32(-1)));
  const __m128 b = round_px4(_mm_add_ps(_mm_loadu_ps(&in.clip.x), _mm_setr_ps(-0.5f, -0.5f, 0.5f, 0.5f)), lanes_up);
  const __m128 m = pick4(lanes_up, min_num4(a, b), max_num4(a, b));
  const __m128 ends = _mm_setr_ps(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
  alignas(16) int32_t out4[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(out4), sat_i32x4(pick4(lanes_up, min_num4(m, ends), max_num4(m, ends))));
  const IRect out{out4[0], out4[1], out4[2], out4[3]};
#else
  const float x0 = max_num(max_num(ceil_px(lox - 0.5f), floor_px(in.clip.x - 0.5f)), 0.0f);
  const float y0 = max_num(max_num(ceil_px(loy - 0.5f), floor_px(in.clip.y - 0.5f)), 0.0f);
  const float x1 = min_num(min_num(ceil_px(hix - 0.5f), ceil_px(in.clip.z + 0.5f)), static_cast<float>(width));
  const float y1 =
      min_num(min_num(ceil_px(hiy - 0.5f), ceil_px(in.clip.w + 0.5f)), static_cast<float>(height));
  const IRect out{sat_i32(x0), sat_i32(y0), sat_i32(x1), sat_i32(y1)};
#endif
  return out.empty() ? IRect{} : out;
}

// The tiles binned bounds meet: the first, and how many columns and rows from it (none for
// empty bounds).
struct TileReach {
  uint32_t first, cols, rows;
};

TileReach reach_of(const IRect& b, uint32_t cols) {
  if (b.empty()) return {0, 0, 0};
  const uint32_t c0 = static_cast<uint32_t>(b.x0) / 64, r0 = static_cast<uint32_t>(b.y0) / 32;
  const uint32_t c1 = (static_cast<uint32_t>(b.x1) + 63) / 64, r1 = (static_cast<uint32_t>(b.y1) + 31) / 32;
  return {r0 * cols + c0, c1 - c0, r1 - r0};
}

// fn(t) for each tile of a reach, row by row. The reach is read once: the counts and lists
// written in between could be its words.
template <class F>
__attribute__((always_inline)) inline void each_tile(const TileReach& reach, uint32_t cols, F&& fn) {
  const TileReach r = reach;
  // One column, as a glyph across a tile row's edge: a single loop.
  if (r.cols == 1) {
    for (uint32_t y = 0, t = r.first; y < r.rows; ++y, t += cols) fn(t);
    return;
  }
  for (uint32_t y = 0, row = r.first; y < r.rows; ++y, row += cols) {
    for (uint32_t x = 0; x < r.cols; ++x) fn(row + x);
  }
}

// Mostly one tile: a glyph lies within one.
__attribute__((always_inline)) inline void count_tiles(const TileReach& r, uint32_t cols, uint32_t* counts) {
  if (r.cols == 1 && r.rows == 1) {
    ++counts[r.first];
    return;
  }
  each_tile(r, cols, [&](uint32_t t) { ++counts[t]; });
}

// Every instance's kind and pixel_rect; whether any opens a layer or is a backdrop.
struct KindsSeen {
  bool layers = false, backdrops = false;
};
KindsSeen bound_all(std::span<const Instance> ins, uint32_t width, uint32_t height, uint8_t* kinds, IRect* bounds) {
  KindsSeen seen;
  for (size_t k = 0; k < ins.size(); ++k) {
    const InstanceKind kind = instance_kind(ins[k]);
    kinds[k] = static_cast<uint8_t>(kind);
    seen.layers = seen.layers || kind == InstanceKind::LayerBegin;
    seen.backdrops = seen.backdrops || kind == InstanceKind::BackdropBlurRegion;
    bounds[k] = pixel_rect(ins[k], kind, width, height);
  }
  return seen;
}

#if defined(__x86_64__) || defined(__i386__)
// bound_all with the processor's own rounding inlined in the loop, and each instance's tiles
// counted as its bounds are found (reach, counts). An unturned glyph, the most common instance,
// takes the fewest steps: the clip it shares with the glyphs before it is rounded once.
ZARN_AVX2 KindsSeen bound_all_wide(std::span<const Instance> ins, uint32_t width, uint32_t height, uint32_t cols,
                                   uint8_t* kinds, IRect* bounds, TileReach* reach, uint32_t* counts) {
  KindsSeen seen;
  const __m128 ends = _mm_setr_ps(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
  const bool small = width < (1u << 24) && height < (1u << 24);
  const __m128 sides = _mm_setr_ps(static_cast<float>(width), static_cast<float>(height), static_cast<float>(width),
                                   static_cast<float>(height));
  // params.x 0 (unturned) and params.y 2 (a glyph), bit for bit.
  constexpr uint64_t kPlainGlyph = uint64_t{0x40000000} << 32;
  __m128i clip_seen = _mm_castps_si128(_mm_loadu_ps(&kUnboundedClip.x));
  __m128 cut = clip_in_frame(clip_seen, ends);
  for (size_t k = 0; k < ins.size(); ++k) {
    const Instance& in = ins[k];
    uint64_t turn_kind;
    std::memcpy(&turn_kind, &in.params.x, sizeof turn_kind);
    __m128i e;
    if (small && turn_kind == kPlainGlyph) {
      kinds[k] = static_cast<uint8_t>(InstanceKind::Glyph);
      const __m128i clip = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&in.clip));
      const __m128i differs = _mm_xor_si128(clip, clip_seen);
      if (!_mm_testz_si128(differs, differs)) {
        clip_seen = clip;
        cut = clip_in_frame(clip, ends);
      }
      e = glyph_edges_wide(in.rect, cut, sides);
    } else {
      const InstanceKind kind = instance_kind(in);
      kinds[k] = static_cast<uint8_t>(kind);
      seen.layers = seen.layers || kind == InstanceKind::LayerBegin;
      seen.backdrops = seen.backdrops || kind == InstanceKind::BackdropBlurRegion;
      const bool turned = kind == InstanceKind::Glyph && in.params.x != 0.0f;
      const bool banded = kind <= InstanceKind::Shadow && in.uv.z < 0.0f;
      if (kind == InstanceKind::LayerEnd || kind > InstanceKind::GradientStopSegment) {
        e = _mm_setzero_si128();
      } else if (turned || banded) {
        float g[4];
        (void)grown_edges(in, kind, g);
        e = round_edges_wide(_mm_setr_ps(g[0], g[1], g[2], g[3]), in.clip, ends);
      } else {
        // grown_edges in one register: x, y, x + w, y + h (x + −0 is x, bit for bit), then − g, − g,
        // + g, + g. Built from four stores, the register would wait on them.
        const __m128 r = _mm_loadu_ps(&in.rect.x);
        const __m128 edges = _mm_add_ps(_mm_movelh_ps(r, r), _mm_movehl_ps(r, _mm_set1_ps(-0.0f)));
        const __m128 g = _mm_set1_ps(growth_of(kind, in));
        const __m128 grown = _mm_blend_ps(_mm_sub_ps(edges, g), _mm_add_ps(edges, g), 0b1100);
        e = round_edges_wide(grown, in.clip, ends);
      }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&bounds[k]), e);
    // reach_of in the register: the empty bounds are all zero, and so reach no tile.
    const __m128i t = _mm_srlv_epi32(_mm_add_epi32(e, _mm_setr_epi32(0, 0, 63, 31)), _mm_setr_epi32(6, 5, 6, 5));
    const __m128i across = _mm_sub_epi32(_mm_shuffle_epi32(t, _MM_SHUFFLE(3, 2, 3, 2)), t);
    TileReach& r = reach[k];
    r.first = static_cast<uint32_t>(_mm_extract_epi32(t, 1)) * cols + static_cast<uint32_t>(_mm_cvtsi128_si32(t));
    r.cols = static_cast<uint32_t>(_mm_cvtsi128_si32(across));
    r.rows = static_cast<uint32_t>(_mm_extract_epi32(across, 1));
    count_tiles(r, cols, counts);
  }
  return seen;
}
#endif

IRect meet(const IRect& a, const IRect& b) {
  const IRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return r.empty() ? IRect{} : r;
}

bool unbounded(const Vec4& c) { return c == kUnboundedClip; }

struct OpenScope {
  uint32_t scope;
  FRect content;
  FRect clip;
  FRect inherited;
  bool cached;
};

// Growth of an instance inside a scope's content rectangle.
FRect content_rect(const Instance& in) {
  const InstanceKind kind = instance_kind(in);
  float g = kind == InstanceKind::EffectSlot ? in.params.z + 1.0f : growth_of(kind, in);
  FRect r{in.rect.x, in.rect.y, in.rect.x + in.rect.z, in.rect.y + in.rect.w};
  if (kind == InstanceKind::Glyph && in.params.x != 0.0f) r = rotated_box(in, 0.0f);
  return {std::max(r.x0 - g, in.clip.x), std::max(r.y0 - g, in.clip.y), std::min(r.x1 + g, in.clip.z),
          std::min(r.y1 + g, in.clip.w)};
}

void resolve_scopes(std::span<const Instance> ins, uint32_t width, uint32_t height, TileBins& bins) {
  std::vector<OpenScope> stack;
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  for (uint32_t k = 0; k < ins.size(); ++k) {
    const Instance& in = ins[k];
    const InstanceKind kind = instance_kind(in);
    if (kind == InstanceKind::LayerBegin) {
      const float t = std::clamp(in.fill.w, 0.0f, 1.0f);
      const bool additive = in.params.x == 1.0f;
      const bool cached = in.params.w == 1.0f;
      const ScopeRecord* parent = stack.empty() ? nullptr : &bins.scopes[stack.back().scope];
      const bool hidden = t == 0.0f || (parent && parent->mode == ScopeMode::Culled);
      ScopeRecord rec;
      rec.begin = k;
      rec.additive = additive ? 1 : 0;
      if (cached) {
        rec.mode = hidden ? ScopeMode::Culled : ScopeMode::Isolated;
      } else {
        rec.hole = in.radii;
        const bool plain = t == 1.0f && !additive && !(parent && parent->additive) && in.fade.w == 0 &&
                           unbounded(in.clip) && in.radii.w == 0.0f;
        rec.mode = hidden ? ScopeMode::Culled : (plain ? ScopeMode::Dissolved : ScopeMode::Isolated);
      }
      OpenScope e;
      e.scope = static_cast<uint32_t>(bins.scopes.size());
      e.content = {in.rect.x, in.rect.y, in.rect.x + in.rect.z, in.rect.y + in.rect.w};
      e.clip = {in.clip.x, in.clip.y, in.clip.z, in.clip.w};
      if (stack.empty()) {
        e.inherited = {-1e6f, -1e6f, 1e6f, 1e6f};
      } else {
        const OpenScope& p = stack.back();
        e.inherited = {std::max(p.clip.x0, p.inherited.x0), std::max(p.clip.y0, p.inherited.y0),
                       std::min(p.clip.x1, p.inherited.x1), std::min(p.clip.y1, p.inherited.y1)};
      }
      e.cached = cached;
      bins.scope_of[k] = e.scope;
      bins.scopes.push_back(rec);
      stack.push_back(e);
    } else if (kind == InstanceKind::LayerEnd) {
      if (stack.empty()) continue;
      const OpenScope e = stack.back();
      stack.pop_back();
      bins.scope_of[k] = e.scope;
      ScopeRecord& rec = bins.scopes[e.scope];
      rec.end = k;
      FRect clipped{std::floor(std::max(std::max(e.content.x0, e.clip.x0), std::max(e.inherited.x0, 0.0f))),
                    std::floor(std::max(std::max(e.content.y0, e.clip.y0), std::max(e.inherited.y0, 0.0f))),
                    std::ceil(std::min(std::min(e.content.x1, e.clip.x1), std::min(e.inherited.x1, fw))),
                    std::ceil(std::min(std::min(e.content.y1, e.clip.y1), std::min(e.inherited.y1, fh)))};
      FRect extent = clipped;
      if (e.cached) {
        const Instance& b = ins[rec.begin];
        extent = {std::floor(b.rect.x), std::floor(b.rect.y), std::ceil(b.rect.x + b.rect.z),
                  std::ceil(b.rect.y + b.rect.w)};
      }
      rec.bounds = {sat_i32(std::max(extent.x0, 0.0f)), sat_i32(std::max(extent.y0, 0.0f)),
                    sat_i32(std::min(extent.x1, fw)), sat_i32(std::min(extent.y1, fh))};
      const bool empty = !(extent.x0 < extent.x1) || !(extent.y0 < extent.y1);
      const bool clipped_empty = !(clipped.x0 < clipped.x1) || !(clipped.y0 < clipped.y1);
      if (empty || (e.cached && clipped_empty)) rec.mode = ScopeMode::Culled;
      if (!stack.empty() && !stack.back().cached) {
        FRect& c = stack.back().content;
        c = {std::min(c.x0, extent.x0), std::min(c.y0, extent.y0), std::max(c.x1, extent.x1),
             std::max(c.y1, extent.y1)};
      }
    } else if (!stack.empty() && !stack.back().cached) {
      const FRect r = content_rect(in);
      FRect& c = stack.back().content;
      c = {std::min(c.x0, r.x0), std::min(c.y0, r.y0), std::max(c.x1, r.x1), std::max(c.y1, r.y1)};
    }
  }
  for (const OpenScope& e : stack) bins.scopes[e.scope].mode = ScopeMode::Culled;
}

void clip_to_layers(std::span<const Instance> ins, TileBins& bins) {
  struct Open {
    IRect rect;
    uint32_t scope;
  };
  std::vector<Open> stack;
  const uint32_t n = static_cast<uint32_t>(ins.size());
  for (uint32_t k = 0; k < n; ++k) {
    bins.owner_scope[k] = stack.empty() ? -1 : static_cast<int32_t>(stack.back().scope);
    if (bins.scope_of.empty()) {
      continue;  // no scopes: nothing to cut
    }
    const auto it = bins.scope_of.find(k);
    if (it == bins.scope_of.end()) {
      if (!stack.empty()) bins.bounds[k] = meet(bins.bounds[k], stack.back().rect);
      continue;
    }
    const ScopeRecord& rec = bins.scopes[it->second];
    if (rec.begin == k) {
      if (rec.mode == ScopeMode::Culled) {
        const uint32_t last = rec.end == 0 ? n - 1 : rec.end;
        for (uint32_t j = k; j <= last; ++j) {
          bins.bounds[j] = {};
          bins.owner_scope[j] = bins.owner_scope[k];
        }
        k = last;
      } else if (rec.mode == ScopeMode::Dissolved) {
        bins.bounds[k] = {};
      } else {
        const IRect r = stack.empty() ? (rec.bounds.empty() ? IRect{} : rec.bounds) : meet(rec.bounds, stack.back().rect);
        bins.bounds[k] = r;
        stack.push_back({r, it->second});
      }
    } else if (rec.mode == ScopeMode::Isolated) {
      if (stack.empty()) {
        bins.bounds[k] = {};
        bins.owner_scope[k] = -1;
        continue;
      }
      bins.bounds[k] = stack.back().rect;
      stack.pop_back();
      bins.owner_scope[k] = stack.empty() ? -1 : static_cast<int32_t>(stack.back().scope);
    } else {
      bins.bounds[k] = {};
    }
  }
}

constexpr float kLevels[7] = {1.58f, 4.53f, 9.62f, 19.51f, 39.15f, 78.36f, 156.2f};

void plan_backdrops(std::span<const Instance> ins, uint32_t width, uint32_t height, TileBins& bins) {
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  for (uint32_t k = 0; k < ins.size(); ++k) {
    const Instance& in = ins[k];
    if (instance_kind(in) != InstanceKind::BackdropBlurRegion) continue;
    const Vec4& r = in.rect;
    const IRect b{sat_i32(std::max(std::floor(std::max(r.x, in.clip.x)), 0.0f)),
                  sat_i32(std::max(std::floor(std::max(r.y, in.clip.y)), 0.0f)),
                  sat_i32(std::min(std::ceil(std::min(r.x + r.z, in.clip.z)), fw)),
                  sat_i32(std::min(std::ceil(std::min(r.y + r.w, in.clip.w)), fh))};
    bins.bounds[k] = b.empty() ? IRect{} : b;
    const float sigma = in.params.x;
    const float s = std::clamp(sigma, 1.58f, 156.2f);
    uint64_t level = 6;
    for (uint64_t l = 1; l <= 6; ++l) {
      if (s <= kLevels[l]) {
        level = l;
        break;
      }
    }
    const float margin = std::min(sigma, kLevels[level]) * 3.0f + 2.0f;
    const float lox = std::max(r.x - margin, 0.0f), loy = std::max(r.y - margin, 0.0f);
    const float hix = std::min(r.x + r.z + margin, fw), hiy = std::min(r.y + r.w + margin, fh);
    if (!(lox < hix) || !(loy < hiy)) continue;
    const uint32_t c0 = sat_u32(std::floor(lox / 64.0f)), c1 = std::min(bins.cols, sat_u32(std::ceil(hix / 64.0f)));
    const uint32_t r0 = sat_u32(std::floor(loy / 32.0f)), r1 = std::min(bins.rows, sat_u32(std::ceil(hiy / 32.0f)));
    for (uint32_t row = r0; row < r1; ++row) {
      for (uint32_t col = c0; col < c1; ++col) bins.backdrop_tiles[row * bins.cols + col] = 1;
    }
    BackdropPlan plan;
    plan.instance = k;
    plan.region = {lox, loy, hix, hiy};
    plan.level = level;
    const float texel = std::ldexp(1.0f, static_cast<int>(level) + 1);
    plan.origin_x = std::floor(lox / texel) * texel;
    plan.origin_y = std::floor(loy / texel) * texel;
    auto work = [](float hi, float origin) {
      const uint32_t w = sat_u32(std::ceil((hi - origin) / 2.0f));
      return std::max<uint32_t>(64, (w + 63) / 64 * 64);
    };
    plan.work_w = work(hix, plan.origin_x);
    plan.work_h = work(hiy, plan.origin_y);
    const float t0 = kLevels[level - 1], t1 = kLevels[level];
    plan.mix = std::clamp((s * s - t0 * t0) / (t1 * t1 - t0 * t0), 0.0f, 1.0f);
    bins.backdrops.push_back(plan);
  }
}

// covered_rows of an opaque box outside every layer (k's bounds b), where its corners and its
// clip's are square; a frame with backdrops keeps its clears whole. Such a box's row span is
// one and the same wherever it is not empty, and the rows where it is not form one run: the
// run's ends are found and the span read once.
void cover_rows(const Instance& in, const IRect& b, const OpaqueInterior& body, const UnpackedClip& clip,
                uint32_t width, TileBins& bins) {
  // A box drawn through a window (uv.z below 0) is left to the whole tiles its bounds hold.
  if (in.uv.z < 0.0f || clip.rounded) return;
  if (body.radii.x != 0.0f || body.radii.y != 0.0f || body.radii.z != 0.0f || body.radii.w != 0.0f) return;
  auto span = [&](uint32_t y) {
    const float yc = static_cast<float>(y) + 0.5f;
    const RowSpan ia = rounded_rect_row_span(body, yc), ca = clip_row_span(clip, yc);
    return RowSpan{std::max(ia.left, ca.left), std::min(ia.right, ca.right)};
  };
  auto shown = [](const RowSpan& r) { return r.left <= r.right; };
  uint32_t y0 = static_cast<uint32_t>(b.y0), y1 = static_cast<uint32_t>(b.y1);
  while (y0 < y1 && !shown(span(y0))) ++y0;
  if (y0 == y1) return;
  while (!shown(span(y1 - 1))) --y1;
  const RowSpan s = span(y0);
  const uint32_t c0 = static_cast<uint32_t>(b.x0) / 64, c1 = std::min(bins.cols, (static_cast<uint32_t>(b.x1) + 63) / 64);
  for (uint32_t col = c0; col < c1; ++col) {
    // The tile's columns, inside the bounds (nothing is drawn outside them) and the span.
    const uint32_t x_end = std::min(width, col * 64 + 64);
    if (col * 64 < static_cast<uint32_t>(b.x0) || x_end > static_cast<uint32_t>(b.x1)) continue;
    const float first = static_cast<float>(col * 64) + 0.5f, last = static_cast<float>(x_end) - 0.5f;
    if (!(first >= s.left && last <= s.right)) continue;
    if (bins.covered_rows.empty()) bins.covered_rows.assign(bins.tile_covered.size(), 0);
    for (uint32_t y = y0; y < y1;) {
      const uint32_t row = y / 32, end = std::min(y1, row * 32 + 32);
      const uint64_t bits = ((uint64_t{1} << (end - y)) - 1) << (y % 32);
      bins.covered_rows[row * bins.cols + col] |= static_cast<uint32_t>(bits);
      y = end;
    }
  }
}

// The tiles each opaque box holds whole (occ: the last such box + 1); with `rows`, cover_rows
// of each box as well. Returns the last box that holds any tile whole, + 1 (0 for none).
uint32_t find_occluders(std::span<const Instance> ins, const uint8_t* kinds, uint32_t width, uint32_t height,
                        bool rows, TileBins& bins, std::vector<uint32_t>& occ) {
  uint32_t held = 0;
  const uint8_t* const end = kinds + ins.size();
  // The boxes found by the library's byte search: among many glyphs they are few.
  for (const uint8_t* at = kinds; at < end; ++at) {
    at = static_cast<const uint8_t*>(std::memchr(at, static_cast<uint8_t>(InstanceKind::Box), size_t(end - at)));
    if (at == nullptr) break;
    const uint32_t k = static_cast<uint32_t>(at - kinds);
    const Instance& in = ins[k];
    const IRect& b = bins.bounds[k];
    if (b.empty() || bins.owner_scope[k] != -1 || !(in.fill.w >= 1.0f)) continue;
    const uint32_t r0 = (static_cast<uint32_t>(b.y0) + 31) / 32;
    const uint32_t r1 = std::min(bins.rows, static_cast<uint32_t>(b.y1) / 32);
    const uint32_t c0 = (static_cast<uint32_t>(b.x0) + 63) / 64;
    const uint32_t c1 = std::min(bins.cols, static_cast<uint32_t>(b.x1) / 64);
    const bool whole_tiles = r0 < r1 && c0 < c1;
    if (!whole_tiles && !rows) continue;
    const OpaqueInterior body = opaque_interior(in);
    const UnpackedClip clip = unpack_clip(in);
    if (rows) cover_rows(in, b, body, clip, width, bins);
    if (!whole_tiles) continue;
    for (uint32_t row = r0; row < r1; ++row) {
      const float ya = static_cast<float>(row * 32) + 0.5f;
      const float yb = static_cast<float>(std::min(height, row * 32 + 32)) - 0.5f;
      const RowSpan ia = rounded_rect_row_span(body, ya), ib = rounded_rect_row_span(body, yb);
      const RowSpan ca = clip_row_span(clip, ya), cb = clip_row_span(clip, yb);
      const float left = std::max(std::max(ia.left, ib.left), std::max(ca.left, cb.left));
      const float right = std::min(std::min(ia.right, ib.right), std::min(ca.right, cb.right));
      for (uint32_t col = c0; col < c1; ++col) {
        const float first = static_cast<float>(col * 64) + 0.5f;
        const float last = static_cast<float>(std::min(width, col * 64 + 64)) - 0.5f;
        const uint32_t t = row * bins.cols + col;
        if (first >= left && last <= right && bins.backdrop_tiles[t] == 0) occ[t] = held = k + 1;
      }
    }
  }
  return held;
}

}  // namespace

float bin_growth(const Instance& in) { return growth_of(instance_kind(in), in); }

TileBins bin_instances(std::span<const Instance> ins, uint32_t width, uint32_t height) {
  TileBins bins;
  bins.cols = (width + 63) / 64;
  bins.rows = (height + 31) / 32;
  const uint32_t tiles = bins.cols * bins.rows;
  const uint32_t n = static_cast<uint32_t>(ins.size());
  bins.bounds.resize(n);
  bins.owner_scope.assign(n, -1);
  bins.tile_covered.assign(tiles, 0);
  bins.backdrop_tiles.assign(tiles, 0);

  bins.kinds.resize(n);
  uint8_t* const kinds = bins.kinds.data();
  // Each instance's tiles, and how many instances each tile lists, before any is hidden.
  const std::unique_ptr<TileReach[]> reach = std::make_unique_for_overwrite<TileReach[]>(n);
  std::vector<uint32_t> counts(tiles, 0);
  bool counted = false;
  KindsSeen seen;
#if defined(__x86_64__) || defined(__i386__)
  if (kAvx2) {
    seen = bound_all_wide(ins, width, height, bins.cols, kinds, bins.bounds.data(), reach.get(), counts.data());
    counted = true;
  } else {
    seen = bound_all(ins, width, height, kinds, bins.bounds.data());
  }
#else
  seen = bound_all(ins, width, height, kinds, bins.bounds.data());
#endif
  // Without a layer or a backdrop their passes would change nothing: they are left out.
  if (seen.layers) {
    resolve_scopes(ins, width, height, bins);
    clip_to_layers(ins, bins);
  }
  if (seen.backdrops) plan_backdrops(ins, width, height, bins);
  // Layers and backdrops change bounds after they were counted.
  if (!counted || seen.layers || seen.backdrops) {
    std::fill(counts.begin(), counts.end(), 0);
    for (uint32_t k = 0; k < n; ++k) {
      reach[k] = reach_of(bins.bounds[k], bins.cols);
      count_tiles(reach[k], bins.cols, counts.data());
    }
  }

  std::vector<uint32_t> occ(tiles, 0);
  // An instance is hidden in a tile where a later opaque box holds it whole: only those before
  // the last such box can be.
  const uint32_t held = find_occluders(ins, kinds, width, height, !seen.backdrops, bins, occ);
  const uint32_t unhidden_from = held == 0 ? 0 : held - 1;
  for (uint32_t k = 0; k < unhidden_from; ++k) {
    each_tile(reach[k], bins.cols, [&](uint32_t t) {
      if (k + 1 < occ[t]) {
        --counts[t];
        ++bins.culled;
      }
    });
  }
  bins.tile_starts.assign(tiles + 1, 0);
  for (uint32_t t = 0; t < tiles; ++t) bins.tile_starts[t + 1] = bins.tile_starts[t] + counts[t];
  bins.tile_items.resize(bins.tile_starts[tiles]);
  std::vector<uint32_t> cursor(bins.tile_starts.begin(), bins.tile_starts.end() - 1);
  uint32_t* const items = bins.tile_items.data();
  uint32_t* const at = cursor.data();
  for (uint32_t k = 0; k < unhidden_from; ++k) {
    each_tile(reach[k], bins.cols, [&](uint32_t t) {
      if (!(k + 1 < occ[t])) items[at[t]++] = k;
    });
  }
  for (uint32_t k = unhidden_from; k < n; ++k) {
    const TileReach& r = reach[k];
    if (r.cols == 1 && r.rows == 1) {
      items[at[r.first]++] = k;
      continue;
    }
    each_tile(r, bins.cols, [&](uint32_t t) { items[at[t]++] = k; });
  }
  for (uint32_t t = 0; t < tiles; ++t) bins.tile_covered[t] = occ[t] != 0 ? 1 : 0;
  return bins;
}

}  // namespace zarn::cpu_boot
