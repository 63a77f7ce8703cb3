#include "zarn/src/render/cpu_boot/band.h"

#include <algorithm>
#include <cstring>

#include "zarn/src/render/cpu_boot/raster.h"

namespace zarn::cpu_boot {
namespace {

RowSpan meet(RowSpan a, RowSpan b) { return {std::max(a.left, b.left), std::min(a.right, b.right)}; }

// The columns whose centres lie in [lo, hi], within [lo_col, hi_col].
void centre_columns(RowSpan s, uint32_t lo_col, uint32_t hi_col, uint32_t& c0, uint32_t& c1) {
  const float a = clampf(std::ceil(s.left - 0.5f), static_cast<float>(lo_col), static_cast<float>(hi_col));
  const float b = clampf(std::floor(s.right - 0.5f) + 1.0f, a, static_cast<float>(hi_col));
  c0 = sat_u32(a);
  c1 = sat_u32(b);
}

RowSpan hidden_span(const Occluder& o, float y) {
  return meet(rounded_rect_row_span(o.body, y), clip_row_span(o.clip, y));
}

void sort_breaks(std::vector<uint32_t>& v) {
  if (v.size() <= 20) {
    for (size_t i = 1; i < v.size(); ++i) {
      const uint32_t key = v[i];
      size_t j = i;
      while (j > 0 && v[j - 1] > key) {
        v[j] = v[j - 1];
        --j;
      }
      v[j] = key;
    }
  } else {
    std::sort(v.begin(), v.end());
  }
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

namespace {

std::array<uint32_t, 4> shape_breaks(const OpaqueInterior& body) {
  const Vec4& r = body.rect;
  const float hw = (r.z - r.x) / 2.0f, hh = (r.w - r.y) / 2.0f;
  const float u = body.inset;
  const float top = std::max(std::max(corner_extent(body.radii.x, hw, hh), corner_extent(body.radii.y, hw, hh)), u);
  const float bottom =
      std::max(std::max(corner_extent(body.radii.z, hw, hh), corner_extent(body.radii.w, hw, hh)), u);
  return {break_row(std::ceil(r.y + u - 0.5f)), break_row(std::ceil(r.y + top - 0.5f)),
          break_row(std::floor(r.w - bottom - 0.5f) + 1.0f), break_row(std::floor(r.w - u - 0.5f) + 1.0f)};
}

// Sorts a few rows and drops repeats; returns how many are left.
uint32_t sort_few(uint32_t* v, uint32_t n) {
  for (uint32_t i = 1; i < n; ++i) {
    const uint32_t key = v[i];
    uint32_t j = i;
    for (; j > 0 && v[j - 1] > key; --j) v[j] = v[j - 1];
    v[j] = key;
  }
  return static_cast<uint32_t>(std::unique(v, v + n) - v);
}

}  // namespace

void shape_row_breaks(const OpaqueInterior& body, std::vector<uint32_t>& out) {
  const std::array<uint32_t, 4> b = shape_breaks(body);
  out.insert(out.end(), b.begin(), b.end());
}

namespace {

void plan_rows(RasterContext& cx, const PixelBounds& bd, const ShapeInterior& shape, const UnpackedClip& clip,
               const std::vector<const Occluder*>& occ);

// plan_rows without an interior, occluders or a rounded clip: the only rows inside the bounds
// where anything changes are the clip's top and bottom, and its row span is one span or none.
// The same bands, breaks and spans, worked out directly.
void plan_plain(RasterContext& cx, const PixelBounds& bd, const UnpackedClip& clip) {
  const Vec4& c = clip.rect;
  const float top = c.y + clip.inset[kTop], bottom = c.w - clip.inset[kBottom];
  const RowSpan span{c.x + clip.inset[kLeft], c.z - clip.inset[kRight]};
  auto row_span = [&](float y) { return (y < top || y > bottom) ? kEmptySpan : span; };
  // Every row inside the clip's full-alpha rows (the usual glyph): its breaks fall outside the
  // bounds or on them, so one band over the bounds with the clip's span.
  if (bd.y0 < bd.y1 && top <= static_cast<float>(bd.y0) + 0.5f && bottom >= static_cast<float>(bd.y1 - 1) + 0.5f) {
    RowBand& band = cx.bands.emplace_back();
    band.clip_lo = span.left;
    band.clip_hi = span.right;
    band.spans[0] = {bd.x0, bd.x1};
    band.span_count = 1;
    band.ix0 = band.ix1 = bd.x1;
    band.end_row = bd.y1;
    return;
  }
  uint32_t breaks[4] = {bd.y0, bd.y1, break_row(std::ceil(top - 0.5f)), break_row(std::floor(bottom - 0.5f) + 1.0f)};
  uint32_t n = 2;
  for (int i = 2; i < 4; ++i) {
    if (breaks[i] >= bd.y0 && breaks[i] <= bd.y1) breaks[n++] = breaks[i];
  }
  n = sort_few(breaks, n);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    RowBand band;
    const RowSpan cr = meet(row_span(static_cast<float>(breaks[i]) + 0.5f),
                            row_span(static_cast<float>(breaks[i + 1] - 1) + 0.5f));
    band.clip_lo = cr.left;
    band.clip_hi = cr.right;
    band.spans[0] = {bd.x0, bd.x1};
    band.span_count = 1;
    band.ix0 = band.ix1 = bd.x1;
    band.end_row = breaks[i + 1];
    cx.bands.push_back(band);
  }
}

// plan_rows for a shape with an interior but no occluders and a clip without corners: at most
// eight breaks, sorted in place, and the clip's row span worked out from its four insets once.
void plan_shape(RasterContext& cx, const PixelBounds& bd, const OpaqueInterior& body, const UnpackedClip& clip) {
  const Vec4& c = clip.rect;
  const float top = c.y + clip.inset[kTop], bottom = c.w - clip.inset[kBottom];
  const RowSpan span{c.x + clip.inset[kLeft], c.z - clip.inset[kRight]};
  auto row_span = [&](float y) { return (y < top || y > bottom) ? kEmptySpan : span; };
  const std::array<uint32_t, 4> found = shape_breaks(body);
  const uint32_t cand[6] = {found[0], found[1], found[2], found[3], break_row(std::ceil(top - 0.5f)),
                            break_row(std::floor(bottom - 0.5f) + 1.0f)};
  uint32_t breaks[8] = {bd.y0, bd.y1};
  uint32_t n = 2;
  for (const uint32_t b : cand) {
    if (b >= bd.y0 && b <= bd.y1) breaks[n++] = b;
  }
  n = sort_few(breaks, n);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const float ft = static_cast<float>(breaks[i]) + 0.5f;
    const float fb = static_cast<float>(breaks[i + 1] - 1) + 0.5f;
    RowBand band;
    const RowSpan cr = meet(row_span(ft), row_span(fb));
    band.clip_lo = cr.left;
    band.clip_hi = cr.right;
    const RowSpan interior = meet(meet(rounded_rect_row_span(body, ft), rounded_rect_row_span(body, fb)), cr);
    band.spans[0] = {bd.x0, bd.x1};
    band.span_count = 1;
    if (interior.left <= interior.right) {
      centre_columns(interior, bd.x0, bd.x1, band.ix0, band.ix1);
    } else {
      band.ix0 = band.ix1 = bd.x1;
    }
    band.end_row = breaks[i + 1];
    cx.bands.push_back(band);
  }
}

}  // namespace

bool hidden_later(const RasterContext& cx, const PixelBounds& bd) {
  // The occluders are in stream order, so the later ones are the run at the back: walked from
  // the end, with no search for where the run starts.
  auto it = cx.occluders.rbegin();
  if (it == cx.occluders.rend() || it->index <= cx.current) return false;
  const int32_t layer = cx.bins->owner_scope[cx.current];
  for (; it != cx.occluders.rend() && it->index > cx.current; ++it) {
    if (it->layer == layer && it->x0 < bd.x1 && bd.x0 < it->x1 && it->y0 < bd.y1 && bd.y0 < it->y1) return true;
  }
  return false;
}

bool centres_hidden_later(const RasterContext& cx, const PixelBounds& bd) {
  auto it = cx.occluders.rbegin();
  if (it == cx.occluders.rend() || it->index <= cx.current) return false;
  const int32_t layer = cx.bins->owner_scope[cx.current];
  const float fx0 = static_cast<float>(bd.x0) + 0.5f, fx1 = static_cast<float>(bd.x1 - 1) + 0.5f;
  const float fy0 = static_cast<float>(bd.y0) + 0.5f, fy1 = static_cast<float>(bd.y1 - 1) + 0.5f;
  for (; it != cx.occluders.rend() && it->index > cx.current; ++it) {
    if (!(it->layer == layer && it->x0 < bd.x1 && bd.x0 < it->x1 && it->y0 < bd.y1 && bd.y0 < it->y1)) continue;
    // A body's hidden spans lie inside its rectangle where its inset is not negative; written
    // so that a NaN counts as reaching.
    const Vec4& b = it->body.rect;
    if (it->body.inset >= 0.0f && (b.x > fx1 || b.z < fx0 || b.y > fy1 || b.w < fy0)) continue;
    return true;
  }
  return false;
}

void plan_bands(RasterContext& cx, const PixelBounds& bd, const ShapeInterior& shape, const UnpackedClip& clip) {
  cx.bands.clear();

  // Occluders that matter: later in the stream, in the same layer, overlapping.
  const int32_t layer = cx.bins->owner_scope[cx.current];
  auto first = std::upper_bound(cx.occluders.begin(), cx.occluders.end(), cx.current,
                                [](uint32_t k, const Occluder& o) { return k < o.index; });
  std::vector<const Occluder*> occ;
  for (auto it = first; it != cx.occluders.end(); ++it) {
    if (it->layer == layer && it->x0 < bd.x1 && bd.x0 < it->x1 && it->y0 < bd.y1 && bd.y0 < it->y1) {
      occ.push_back(&*it);
    }
  }

  if (occ.empty() && !clip.rounded) {
    if (shape.flag == 1) {
      plan_shape(cx, bd, shape.body, clip);
    } else {
      plan_plain(cx, bd, clip);
    }
    return;
  }
  plan_rows(cx, bd, shape, clip, occ);
}

namespace {

void plan_rows(RasterContext& cx, const PixelBounds& bd, const ShapeInterior& shape, const UnpackedClip& clip,
               const std::vector<const Occluder*>& occ) {
  std::vector<uint32_t>& breaks = cx.breaks;
  breaks.clear();
  const bool flagged = shape.flag == 1;
  breaks.push_back(bd.y0);
  breaks.push_back(bd.y1);
  if (flagged) shape_row_breaks(shape.body, breaks);
  clip_row_breaks(clip, breaks);
  for (const Occluder* o : occ) {
    breaks.push_back(o->y0);
    breaks.push_back(o->y1);
    shape_row_breaks(o->body, breaks);
    clip_row_breaks(o->clip, breaks);
  }
  breaks.erase(std::remove_if(breaks.begin(), breaks.end(), [&](uint32_t v) { return v < bd.y0 || v > bd.y1; }),
               breaks.end());
  sort_breaks(breaks);
  if (breaks.size() < 2) return;

  for (size_t i = 0; i + 1 < breaks.size(); ++i) {
    const uint32_t b = breaks[i];
    const uint32_t b2 = breaks[i + 1];
    const float top = static_cast<float>(b) + 0.5f;
    const float bottom = static_cast<float>(b2 - 1) + 0.5f;
    RowBand band;
    const RowSpan cr = meet(clip_row_span(clip, top), clip_row_span(clip, bottom));
    band.clip_lo = cr.left;
    band.clip_hi = cr.right;
    RowSpan interior = kEmptySpan;
    if (flagged) {
      interior = meet(meet(rounded_rect_row_span(shape.body, top), rounded_rect_row_span(shape.body, bottom)), cr);
    }

    band.spans[0] = {bd.x0, bd.x1};
    band.span_count = 1;
    for (const Occluder* o : occ) {
      if (band.span_count == 0) break;
      if (!(o->y0 <= b && b2 <= o->y1)) continue;
      const RowSpan h = meet(hidden_span(*o, top), hidden_span(*o, bottom));
      if (!(h.left <= h.right)) continue;
      uint32_t c0, c1;
      centre_columns(h, o->x0, o->x1, c0, c1);
      if (c1 <= c0) continue;
      std::array<std::array<uint32_t, 2>, 16> next{};
      uint64_t n = 0;
      for (uint64_t s = 0; s < band.span_count; ++s) {
        const uint32_t s0 = band.spans[s][0], s1 = band.spans[s][1];
        const uint32_t a1 = std::min(s1, c0);
        if (s0 < a1) next[n++] = {s0, a1};
        const uint32_t b0 = std::max(s0, c1);
        if (b0 < s1) next[n++] = {b0, s1};
      }
      if (n > 8) continue;
      for (uint64_t s = 0; s < n; ++s) band.spans[s] = next[s];
      band.span_count = n;
    }

    if (interior.left <= interior.right) {
      centre_columns(interior, bd.x0, bd.x1, band.ix0, band.ix1);
    } else {
      band.ix0 = band.ix1 = bd.x1;
    }
    band.end_row = b2;
    cx.bands.push_back(band);
  }
}

}  // namespace

}  // namespace zarn::cpu_boot
