#include "zarn/src/motion_gate/check/raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "zarn-base/src/saturate.h"

namespace zarn {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Edges {
  float x0 = -kInf, y0 = -kInf, x1 = kInf, y1 = kInf;
};

Edges intersect(const Edges& a, const Edges& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// An instance's clip: a side that is not a number is unbounded.
Edges instance_clip(const Instance& i) {
  auto side = [](float v, float unbounded) { return std::isnan(v) ? unbounded : v; };
  return {side(i.clip.x, -kInf), side(i.clip.y, -kInf), side(i.clip.z, kInf), side(i.clip.w, kInf)};
}

Edges inset(const Edges& e, float dx, float dy) { return {e.x0 + dx, e.y0 + dy, e.x1 - dx, e.y1 - dy}; }

Vec4 add(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec4 times(const Vec4& a, float k) { return {a.x * k, a.y * k, a.z * k, a.w * k}; }
Vec4 lerp(const Vec4& a, const Vec4& b, float t) { return add(times(a, 1 - t), times(b, t)); }

// One weighted rectangle of an instance's footprint.
struct Piece {
  Edges rect;
  std::optional<Edges> hole;  // a ring: the rectangle less this
  float weight = 1;
  Vec4 colour;                     // premultiplied
  std::optional<Vec4> bottom;      // a vertical gradient from `colour` at the top
};

struct Layer {
  std::vector<Vec4> cells;
  Edges clip;
  float opacity = 1;
};

// The kind when params.y is exactly a whole number the stream knows.
std::optional<InstanceKind> exact_kind(const Instance& i) {
  const float k = i.params.y;
  if (!(k >= 0.0f && k <= 13.0f) || std::floor(k) != k) return std::nullopt;
  return static_cast<InstanceKind>(uint8_t(k));
}

uint32_t cells_along(float points) {
  return std::max<uint32_t>(saturate_cast<uint32_t>(std::ceil(points / kRasterCell)), 1);
}

struct Pass {
  const RasterGlyphs& glyphs;
  uint32_t cols, rows;
  float cell;  // pixels
  std::vector<Layer> layers;
  std::vector<Piece> pieces;

  void run(std::span<const Instance> instances) {
    layers.push_back(Layer{std::vector<Vec4>(size_t(cols) * rows), Edges{}, 1});
    for (const Instance& i : instances) {
      const std::optional<InstanceKind> kind = exact_kind(i);
      if (kind == InstanceKind::LayerBegin) {
        begin_layer(i);
      } else if (kind == InstanceKind::LayerEnd) {
        if (layers.size() > 1) end_layer();
      } else if (kind) {
        pieces.clear();
        footprint(*kind, i);
        for (const Piece& p : pieces) paint(p, instance_clip(i));
      }
    }
    while (layers.size() > 1) end_layer();
  }

  void begin_layer(const Instance& i) {
    const Edges below = layers.back().clip;
    const Edges own = instance_clip(i);
    // A side that is not a number keeps the layer below's.
    Edges clip = intersect(below, own);
    if (std::isnan(i.clip.x)) clip.x0 = below.x0;
    if (std::isnan(i.clip.y)) clip.y0 = below.y0;
    if (std::isnan(i.clip.z)) clip.x1 = below.x1;
    if (std::isnan(i.clip.w)) clip.y1 = below.y1;
    layers.push_back(Layer{std::vector<Vec4>(size_t(cols) * rows), clip, std::clamp(i.fill.w, 0.0f, 1.0f)});
  }

  void end_layer() {
    Layer top = std::move(layers.back());
    layers.pop_back();
    std::vector<Vec4>& below = layers.back().cells;
    for (size_t c = 0; c < below.size(); ++c) {
      const Vec4 s = times(top.cells[c], top.opacity);
      below[c] = add(s, times(below[c], 1 - s.w));
    }
  }

  void footprint(InstanceKind kind, const Instance& i) {
    const Edges r{i.rect.x, i.rect.y, i.rect.x + i.rect.z, i.rect.y + i.rect.w};
    const float bw = i.params.x;
    switch (kind) {
      case InstanceKind::Box:
        pieces.push_back({r, std::nullopt, 1, i.fill, std::nullopt});
        if (bw > 0) pieces.push_back({r, inset(r, bw, bw), 1, i.border, std::nullopt});
        break;
      case InstanceKind::VerticalGradientBox:
        if (bw > 0)
          pieces.push_back({r, inset(r, bw, bw), 1, i.border, i.uv});
        else
          pieces.push_back({r, std::nullopt, 1, i.fill, i.uv});
        break;
      case InstanceKind::Glyph:
        pieces.push_back({glyph_quad(i, r), std::nullopt, 0.35f, i.fill, std::nullopt});
        break;
      case InstanceKind::GradientStopSegment: {
        const float t0 = std::fmod(i.params.x, 2.0f), t1 = std::fmod(i.params.w, 2.0f);
        pieces.push_back({r, std::nullopt, std::min(1.0f, std::fabs(t1 - t0)), times(add(i.fill, i.border), 0.5f),
                          std::nullopt});
        break;
      }
      case InstanceKind::DashedBorder:
        pieces.push_back({r, inset(r, bw, bw), 0.5f, i.fill, i.border});
        break;
      case InstanceKind::StrokeSegment:
        stroke(i);
        break;
      case InstanceKind::Triangle: {
        const float xs[3] = {i.radii.x, i.radii.z, i.uv.x}, ys[3] = {i.radii.y, i.radii.w, i.uv.y};
        const Edges box{*std::min_element(xs, xs + 3), *std::min_element(ys, ys + 3), *std::max_element(xs, xs + 3),
                        *std::max_element(ys, ys + 3)};
        pieces.push_back({box, std::nullopt, 0.5f, i.fill, std::nullopt});
        break;
      }
      case InstanceKind::Image: {
        const float a = i.fill.w;  // a mid grey at the picture's opacity
        pieces.push_back({r, std::nullopt, 1, Vec4{0.5f * a, 0.5f * a, 0.5f * a, a}, std::nullopt});
        break;
      }
      case InstanceKind::Shadow:
        shadow(i, r);
        break;
      default:
        break;
    }
  }

  Edges glyph_quad(const Instance& i, Edges q) const {
    const GlyphAtlasKey key = glyph_atlas_key(i);
    if (auto it = glyphs.offsets.find(key); it != glyphs.offsets.end()) {
      q.y0 += it->second;
      q.y1 += it->second;
    }
    if (glyphs.inset_keys.count(key) && i.uv.z > 2 && i.uv.w > 2)
      q = inset(q, i.rect.z / i.uv.z, i.rect.w / i.uv.w);
    return q;
  }

  void stroke(const Instance& i) {
    const float x0 = i.radii.x, y0 = i.radii.y;
    const float x1 = std::isnan(i.radii.z) ? x0 : i.radii.z, y1 = std::isnan(i.radii.w) ? y0 : i.radii.w;
    const float hw = i.params.x;
    const Edges box{std::min(x0, x1) - hw, std::min(y0, y1) - hw, std::max(x0, x1) + hw, std::max(y0, y1) + hw};
    const float area = (box.x1 - box.x0) * (box.y1 - box.y0);
    const float length = std::hypot(x1 - x0, y1 - y0);
    const float weight = std::min(1.0f, 2 * hw * (length + 2 * hw) / std::max(area, 0.001f));
    pieces.push_back({box, std::nullopt, weight, i.fill, std::nullopt});
  }

  void shadow(const Instance& i, const Edges& r) {
    const float s = std::max(i.params.z, 0.5f);
    for (const Edges& e : {inset(r, s, s), r, inset(r, -s, -s)}) {
      Piece p{e, std::nullopt, 1.0f / 3.0f, i.fill, std::nullopt};
      if (i.uv.z < 0) {
        // One band of a larger shadow.
        p.rect = intersect(e, Edges{r.x0 + i.uv.x, r.y0 + i.uv.y, r.x0 - i.uv.z, r.y0 + i.uv.w});
      } else if (i.uv.z > 0) {
        // A shadow with a clear interior.
        p.hole = Edges{r.x0 + i.uv.x, r.y0 + i.uv.y, r.x0 + i.uv.x + i.uv.z, r.y0 + i.uv.y + i.uv.w};
      }
      pieces.push_back(p);
    }
  }

  static float overlap(const Edges& a, float cx0, float cy0, float cx1, float cy1) {
    const float w = std::min(a.x1, cx1) - std::max(a.x0, cx0);
    const float h = std::min(a.y1, cy1) - std::max(a.y0, cy0);
    return w > 0 && h > 0 ? w * h : 0.0f;
  }

  void paint(const Piece& p, const Edges& own_clip) {
    const float alpha = p.bottom ? std::max(p.colour.w, p.bottom->w) : p.colour.w;
    if (!(p.weight > 0) || !(alpha > 0.0001f)) return;
    Layer& layer = layers.back();
    const Edges cut = intersect(intersect(p.rect, layer.clip), own_clip);
    if (!(cut.x1 > cut.x0) || !(cut.y1 > cut.y0)) return;
    const bool ring = p.hole.has_value();
    const Edges hole = ring ? intersect(*p.hole, cut) : Edges{0, 0, 0, 0};
    const uint32_t c0 = saturate_cast<uint32_t>(std::floor(std::max(cut.x0 / cell, 0.0f)));
    const uint32_t c1 = std::min(saturate_cast<uint32_t>(std::ceil(cut.x1 / cell)), cols);
    const uint32_t r0 = saturate_cast<uint32_t>(std::floor(std::max(cut.y0 / cell, 0.0f)));
    const uint32_t r1 = std::min(saturate_cast<uint32_t>(std::ceil(cut.y1 / cell)), rows);
    const float cell_area = cell * cell;
    for (uint32_t row = r0; row < r1; ++row) {
      Vec4 colour = p.colour;
      if (p.bottom) {
        const float centre = (float(row) + 0.5f) * cell;
        const float t = std::clamp((centre - p.rect.y0) / std::max(p.rect.y1 - p.rect.y0, 0.001f), 0.0f, 1.0f);
        colour = lerp(p.colour, *p.bottom, t);
      }
      const float y0 = float(row) * cell, y1 = y0 + cell;
      for (uint32_t col = c0; col < c1; ++col) {
        const float x0 = float(col) * cell, x1 = x0 + cell;
        float coverage = overlap(cut, x0, y0, x1, y1);
        if (ring) coverage -= overlap(hole, x0, y0, x1, y1);
        const float a = std::clamp(coverage / cell_area, 0.0f, 1.0f) * p.weight;
        if (!(a > 0)) continue;
        Vec4& c = layer.cells[size_t(row) * cols + col];
        c = add(times(colour, a), times(c, 1 - a * colour.w));
      }
    }
  }
};

int16_t lab_unit(float v) {
  if (std::isnan(v)) return 0;
  return int16_t(std::clamp(round_saturate<int32_t>(v * 8192.0f), -32767, 32767));
}

}  // namespace

size_t GlyphAtlasKeyHash::operator()(const GlyphAtlasKey& k) const {
  return (size_t(k.x) * 0x9e3779b97f4a7c15ull) ^ (size_t(k.y) * 0xc2b2ae3d27d4eb4full) ^ size_t(k.page);
}

GlyphAtlasKey glyph_atlas_key(const Instance& g) {
  return {std::bit_cast<uint32_t>(g.uv.x), std::bit_cast<uint32_t>(g.uv.y), std::bit_cast<uint32_t>(g.params.z)};
}

Raster gate_check_raster(std::span<const Instance> instances, const RasterGlyphs& glyphs, float width, float height,
                         float scale, bool encoded) {
  Pass pass{glyphs, cells_along(width), cells_along(height), kRasterCell * scale, {}, {}};
  pass.run(instances);
  Raster out;
  out.cols = pass.cols;
  out.rows = pass.rows;
  out.cells.reserve(pass.layers.front().cells.size());
  for (const Vec4& c : pass.layers.front().cells) {
    // Over black, as premultiplied values are.
    const Vec4 lin = encoded ? Vec4{srgb_decode(c.x), srgb_decode(c.y), srgb_decode(c.z), c.w} : c;
    const Oklab lab = linear_to_oklab(lin.x, lin.y, lin.z);
    out.cells.push_back({lab_unit(lab.l), lab_unit(lab.a), lab_unit(lab.b)});
  }
  return out;
}

Color raster_cell_colour(const RasterCell& c) {
  constexpr float k = 1.0f / 8192.0f;
  const std::array<float, 3> rgb = oklab_to_linear({float(c.l) * k, float(c.a) * k, float(c.b) * k});
  return {std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f), std::clamp(rgb[2], 0.0f, 1.0f), 1.0f};
}

}  // namespace zarn
