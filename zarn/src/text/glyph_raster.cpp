/*
 * Turns one glyph at a pixel position into a draw record, making its coverage on first use and
 * remembering the result. rasterize_glyph quantizes the position, builds a GlyphKey and asks the
 * glyph map; on a miss it tries the colour pictures, then an outline fill by GPU or CPU, then the
 * classic path mask. New masks go into the atlas and the map, so a later draw with the same key
 * only replays the placement. The map, the atlas and the colour images all live in the GlyphState
 * passed in. With g.direct_outline set, a found outline skips them and goes out as an outline
 * record.
 */
#include "zarn/src/text/glyph_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "zarn-base/src/saturate.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/text/colr_walk.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/outline/coverage.h"
#include "zarn/src/text/outline/fill.h"
#include "zarn/src/text/path_raster.h"
#include "zarn/src/text/synthetic_bold.h"

namespace zarn {

namespace {

// Pixel positions past this are not drawn sensibly anyway; it keeps 60 × ip inside 64 bits.
constexpr int64_t kPixelLimit = int64_t(1) << 40;

// C++ division truncates towards zero; this rounds down, so positions left of or above the origin
// split into a lower whole pixel and a phase that is not negative: -15 sixtieths give pixel -1 and
// phase 45.
int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t pixel_bound(float v) { return std::clamp(saturate_cast<int64_t>(v), -kPixelLimit, kPixelLimit); }

uint8_t coverage_of_mode(uint8_t mode) {
  switch (mode) {
    case 5:
      return 1;
    case 8:
      return 2;
    default:
      return 0;
  }
}

// The box an outline glyph is drawn or filled in, and where its pen sits.
struct OutlineBox {
  int64_t x = 0;  // the whole pixel the pen is drawn from (X)
  float fx = 0, fy = 0;
  int64_t bx = 0, by = 0;  // the box's top-left corner from (x, ipy)
  int64_t w = 0, h = 0;
};

// Font units count y upwards and the box downwards, hence the negated y bounds. The dilation
// radius is added once left and right but twice at the top. fy is left out of the vertical bounds;
// the extra row in h gives room for that shift of under a pixel. With s = 1/64, r and reach 0, fx
// 0.5, x from 64 to 640 and y from 0 to 896, the box is bx 0, by -15, w 12, h 17.
OutlineBox outline_box(const OutlineEntry& e, float s, float r, float reach, int64_t x, float fx, float fy) {
  const float x_lo = e.xmin * s - r - 1.0f, x_hi = e.xmax * s + r + 1.0f;
  const float y_lo = e.ymin * s - reach - 1.0f, y_hi = e.ymax * s + 2.0f * r + reach + 1.0f;
  OutlineBox b;
  b.x = x;
  b.fx = fx;
  b.fy = fy;
  b.bx = pixel_bound(std::floor(x_lo + fx));
  b.by = pixel_bound(std::floor(-y_hi));
  b.w = pixel_bound(std::ceil(x_hi + fx)) - b.bx;
  b.h = pixel_bound(std::ceil(-y_lo)) + 1 - b.by;
  return b;
}

// Mode 7 and small CJK faces draw outline glyphs from whole pixels.
OutlineBox glyph_outline_box(const GlyphState& g, const OutlineLookup& look, const EmboldenAmount& emb, float size,
                             const GlyphPosition& pos) {
  const float fy = float(pos.y_phase) / 4.0f;
  int64_t x = pos.ipx;
  float fx = float(pos.x_phase) / 60.0f;
  if (g.mode == 7 || look.small_cjk) {
    fx = 0.0f;
    // With no fraction left, the pen takes the nearer whole pixel: pixel 10 with phase 45 is drawn
    // from 11, with phase 15 from 10.
    x = pos.ipx + (pos.x_phase >= 30 ? 1 : 0);
  }
  const float s = size / look.entry.units_per_em;
  return outline_box(look.entry, s, emb.radius, emb.hint_record != 0 ? kOutlineHintReach : 0.0f, x, fx, fy);
}

GlyphDrawRecord outline_record(const GlyphState& g, const OutlineLookup& look, const EmboldenAmount& emb, float size,
                               const GlyphPosition& pos, const OutlineBox& box, uint32_t byte_offset,
                               uint32_t color_index) {
  GlyphDrawRecord r;
  r.kind = GlyphRecordKind::Outline;
  r.pen_x = float(box.x) + box.fx;
  r.pen_y = float(pos.ipy) + box.fy;
  r.scale = size / look.entry.units_per_em;
  r.zoom = 1;
  r.outline_record = look.entry.record;
  r.hint_record = emb.hint_record;
  r.radius = emb.radius;
  r.coverage = coverage_of_mode(g.mode);
  // The quad starts from box.x, not pos.ipx, because whole-pixel drawing may have moved the pen
  // one pixel right.
  r.quad_x = float(box.x + box.bx);
  r.quad_y = float(pos.ipy + box.by);
  r.quad_w = float(box.w);
  r.quad_h = float(box.h);
  r.byte_offset = byte_offset;
  r.color_index = color_index;
  return r;
}

GlyphDrawRecord image_record(const ColorImageEntry& e, const GlyphState& g, float x, float y, uint32_t byte_offset,
                             uint32_t color_index) {
  GlyphDrawRecord r;
  // One picture serves every phase, so the position is rounded to a whole pixel; the extra offset
  // is added after the rounding, and top counts upwards from the baseline.
  r.quad_x = std::round(x) + float(e.left) + g.extra_offset_x;
  r.quad_y = std::round(y) - float(e.top) + g.extra_offset_y;
  r.quad_w = float(e.width);
  r.quad_h = float(e.height);
  r.byte_offset = byte_offset;
  r.image_index = e.image_index;
  r.color_index = color_index;
  return r;
}

const ColorImageEntry& insert_picture(GlyphState& g, const GlyphKey& key, GlyphPicture pic) {
  Pixels px = pixels_new();
  const uint32_t w = pic.image.width, h = pic.image.height;
  pixels_set_rgba(px, w, h, std::move(pic.image.rgba));
  return color_image_insert(g.color_images, key, std::make_shared<const Pixels>(std::move(px)), w, h, pic.left,
                            pic.top);
}

// The pixel bounds of a path (every point, control points included): width and height.
std::pair<double, double> path_pixel_extent(const Path& path) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const PathElement& e : path) {
    const int n = e.verb == PathVerb::Close ? 0 : e.verb == PathVerb::Quad ? 2 : e.verb == PathVerb::Cubic ? 3 : 1;
    for (int i = 0; i < n; ++i) {
      x0 = std::min(x0, e.pts[i].x);
      x1 = std::max(x1, e.pts[i].x);
      y0 = std::min(y0, e.pts[i].y);
      y1 = std::max(y1, e.pts[i].y);
    }
  }
  if (!(x1 >= x0) || !(y1 >= y0)) return {0, 0};
  return {std::ceil(x1) - std::floor(x0), std::ceil(y1) - std::floor(y0)};
}

void map_points(Path& path, auto&& f) {
  for (PathElement& e : path) {
    for (PathPoint& p : e.pts) p = f(p);
  }
}

Path flatten_path(const Path& path) {
  Path out;
  out.reserve(path.size() * 4);
  PathPoint cur{}, start{};
  for (const PathElement& e : path) {
    switch (e.verb) {
      case PathVerb::Move:
        cur = start = e.pts[0];
        out.push_back(e);
        break;
      case PathVerb::Line:
        cur = e.pts[0];
        out.push_back(e);
        break;
      case PathVerb::Quad:
        flatten_quad(cur, e.pts[0], e.pts[1], 0, out);
        cur = e.pts[1];
        break;
      case PathVerb::Cubic:
        flatten_cubic(cur, e.pts[0], e.pts[1], e.pts[2], 0, out);
        cur = e.pts[2];
        break;
      case PathVerb::Close:
        cur = start;
        out.push_back(e);
        break;
    }
  }
  return out;
}

double round32(double v) { return double(float(v)); }

// What a mask route made, before it goes into the atlas.
struct MadeMask {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> pixels;
  int32_t left = 0, top = 0;
  float mask_scale = 1;
};

bool covers_nothing(const std::vector<uint8_t>& px) {
  return std::all_of(px.begin(), px.end(), [](uint8_t v) { return v == 0; });
}

// The classic path: the glyph's outline at the size, drawn by the path rasterizer. A glyph
// whose mask would pass the atlas limit is drawn smaller (mask_scale) and shown larger.
std::optional<MadeMask> classic_mask(GlyphState& g, const GlyphRunFont& run, std::span<const int16_t> coords,
                                     const ScalerFace& face, uint32_t glyph, float size, float d,
                                     const GlyphPosition& pos) {
  const float fx = float(pos.x_phase) / 60.0f, fy = float(pos.y_phase) / 4.0f;
  Path path;
  // The bold route asks the scaler for an outline at the final size and applies slant and phase in
  // one step; darkening, metric hints and flattening belong to the other branch only.
  if (run.synthetic_bold) {
    auto outline = scaler_outline(*g.scaler, face, glyph, size, ScalerHinting::None);
    if (!outline) return std::nullopt;
    const float t =
        run.oblique_angle ? std::tan(float(run.oblique_angle) * std::numbers::pi_v<float> / 180.0f) : 0.0f;
    path = std::move(*outline);
    map_points(path, [&](PathPoint p) {
      const float x = float(p.x), y = float(p.y);
      // y points up here, so moving down by the phase subtracts fy, and the slant pushes a point
      // right in proportion to its height: at 12 degrees, 10 pixels up moves about 2.1 right.
      return PathPoint{double(x + y * t + fx), double(y - fy)};
    });
  } else {
    auto outline = scaler_outline(*g.scaler, face, glyph, 0, ScalerHinting::None);
    const uint16_t upem = scaler_units_per_em(*g.scaler, face);
    if (!outline || upem == 0) return std::nullopt;
    path = std::move(*outline);
    const double s = double(size) / double(upem);
    const double t = run.oblique_angle ? std::tan(double(run.oblique_angle) * std::numbers::pi / 180.0) : 0.0;
    map_points(path, [&](PathPoint p) { return PathPoint{p.x * s + p.y * s * t, p.y * s}; });
    std::optional<FontVMetrics> metrics;
    if (run.oblique_angle == 0 && g.per_font_vmetrics && size >= 7 && size <= 18 && std::trunc(size) == size)
      metrics = cached_vertical_metrics(g, run, coords);
    map_points(path, [&](PathPoint p) { return PathPoint{p.x + double(fx), p.y}; });
    if (g.contrast_darkening) path = darkening_offset(path, double(d));
    if (metrics) {
      if (auto hint = hint_transform_for_size(*metrics, size, double(d)))
        map_points(path, [&](PathPoint p) { return PathPoint{p.x, hint->apply(p.y)}; });
    }
    if (g.flatten) {
      map_points(path, [](PathPoint p) { return PathPoint{round32(p.x), round32(p.y)}; });
      path = flatten_path(path);
    }
    // The vertical phase comes after the hint, because the hint is a function of y and would map
    // shifted heights differently.
    if (fy != 0.0f) map_points(path, [&](PathPoint p) { return PathPoint{p.x, p.y - double(fy)}; });
    map_points(path, [](PathPoint p) { return PathPoint{round32(p.x), round32(p.y)}; });
  }
  // The size is known before any mask is made, so a huge glyph never asks for a huge mask.
  MadeMask made;
  const auto [w, h] = path_pixel_extent(path);
  if (w > kAtlasMaxBox || h > kAtlasMaxBox) {
    made.mask_scale = atlas_fit_scale(uint32_t(std::min(w, 1e9)), uint32_t(std::min(h, 1e9)));
    const double k = made.mask_scale;
    map_points(path, [&](PathPoint p) { return PathPoint{round32(p.x * k), round32(p.y * k)}; });
  }
  CoverageMask m = run.synthetic_bold ? synthetic_bold_mask(path, size * made.mask_scale)
                                      : fill_path_fitted(path, FillRule::NonZero);
  made.w = m.width;
  made.h = m.height;
  made.left = m.left;
  made.top = m.top;
  made.pixels = std::move(m.pixels);
  return made;
}

// The outline coverage filler on this thread, for a mask of box.w × box.h.
MadeMask cpu_fill_mask(GlyphState& g, const OutlineLookup& look, const EmboldenAmount& emb, float size,
                       const GlyphPosition& pos, OutlineBox box, uint8_t coverage) {
  MadeMask made;
  float s = size / look.entry.units_per_em;
  float r = emb.radius;
  uint32_t hint = emb.hint_record;
  if (box.w > kAtlasMaxBox || box.h > kAtlasMaxBox) {
    // Drawn smaller and shown larger; hints only exist at small sizes, so none is lost.
    made.mask_scale = atlas_fit_scale(uint32_t(std::min<int64_t>(box.w, 1000000000)),
                                      uint32_t(std::min<int64_t>(box.h, 1000000000)));
    const float k = made.mask_scale;
    s *= k;
    r *= k;
    hint = 0;
    // The box is built again at the reduced scale, with the phases shrunk as well: at k = 0.5 a
    // half-pixel phase becomes a quarter of a mask pixel, and drawing the quad 1 / k larger
    // restores the half.
    box = outline_box(look.entry, s, r, 0.0f, pos.ipx, float(pos.x_phase) / 60.0f * k,
                      float(pos.y_phase) / 4.0f * k);
  }
  made.w = uint32_t(std::clamp<int64_t>(box.w, 0, kAtlasMaxBox));
  made.h = uint32_t(std::clamp<int64_t>(box.h, 0, kAtlasMaxBox));
  // left is measured from pos.ipx, since mask_record adds that pixel back; box.x may differ from
  // it by one after whole-pixel rounding.
  made.left = int32_t(std::clamp<int64_t>(box.x - pos.ipx + box.bx, INT32_MIN, INT32_MAX));
  made.top = int32_t(std::clamp<int64_t>(-box.by, INT32_MIN, INT32_MAX));
  const OutlineFillParams params{box.fx - float(box.bx), box.fy - float(box.by), look.entry.record, hint, s, r,
                                 coverage};
  const OutlineSnapshot texels = outline_store_snapshot(g.atlas.outlines);
  FillScratch& scratch = thread_fill_scratch();
  made.pixels.reserve(size_t(made.w) * made.h);
  prepare_outline_rows(scratch, texels, params, 0, made.h);
  integrate_outline_rows(scratch, coverage, 0, made.w, made.h, made.pixels, params.pen_x);
  return made;
}

}  // namespace

bool is_outline_render_mode(uint8_t mode) { return mode >= 3 && mode <= 8; }

// Outline modes 3 to 8 give 64 to 69 and the classic flags give 0 to 7, so a key made in an
// outline mode never equals one made outside it. Darkening with per-font metrics is 1 | 4 = 5.
uint8_t render_mode_code(const GlyphState& g) {
  if (is_outline_render_mode(g.mode)) return uint8_t(64 + (g.mode - 3));
  return uint8_t((g.contrast_darkening ? 1 : 0) | (g.flatten ? 2 : 0) | (g.per_font_vmetrics ? 4 : 0));
}

GlyphQuantizer glyph_quantizer(const GlyphState& g, float size) {
  GlyphQuantizer q;
  q.outline = is_outline_render_mode(g.mode);
  // Smaller text gets finer horizontal steps, at most 5 a pixel: size 12 gives 3 steps of 20
  // sixtieths, size 40 a single step of 60, size 5 the full 5 steps of 12. A size of 0 or less, or
  // NaN, takes 5 without dividing.
  q.steps = size > 0 ? std::min(std::floor(33.333332f / size) + 1.0f, 5.0f) : 5.0f;
  q.phase_step = 60.0f / q.steps;
  // The extra offset is rounded to quarter pixels, then kept in sixtieths for x and in quarters
  // for y, the units of the two phases: 0.25 gives 15 and 1.
  q.extra_x = 15 * pixel_bound(std::round(4.0f * g.extra_offset_x));
  q.extra_y = pixel_bound(std::round(4.0f * g.extra_offset_y));
  return q;
}

GlyphPosition glyph_quantize(const GlyphQuantizer& qz, float x, float y) {
  // Snapping to 1/256 of a pixel first absorbs tiny float differences that could otherwise tip a
  // position into another phase, which would mean another key and another mask.
  const float q = std::round(256.0f * x) / 256.0f;
  int64_t ip = 0, phase = 0;
  if (qz.outline) {
    // Rounds to the nearest quarter pixel: 10.4 gives n = 42, so pixel 10 and phase 30.
    const int64_t n = pixel_bound(std::floor(4.0f * (q + 0.125f)));
    ip = floor_div(n, 4);
    phase = 15 * (n - 4 * ip);
  } else {
    const float steps = qz.steps;
    // Rounds down to a step instead: at size 12 with 3 steps, 10.7 becomes 10 2/3, so k = 2 and
    // the phase is 40.
    const float t = std::floor(q * steps) / steps;
    const float ipf = std::floor(t);
    const float k = std::round((t - ipf) * steps);
    ip = pixel_bound(ipf);
    // The subtraction and product are done in floats, so k can round up to a full pixel; that
    // carries into ip instead of making a phase of 60.
    if (k >= steps) {
      ip += 1;
      phase = 0;
    } else {
      phase = int64_t(std::clamp(qz.phase_step * k, 0.0f, 255.0f));
    }
  }
  GlyphPosition pos;
  // Pixel, phase and extra offset are summed in sixtieths and split again, so the offset can carry
  // into the next pixel: pixel 10, phase 45 and an extra 30 make 675, which is pixel 11 and phase
  // 15.
  const int64_t big_x = 60 * ip + phase + qz.extra_x;
  pos.ipx = floor_div(big_x, 60);
  pos.x_phase = uint8_t(std::clamp<int64_t>(big_x - 60 * pos.ipx, 0, 255));
  // y itself is rounded to whole pixels, so a y phase can only come from the extra offset.
  const int64_t big_y = 4 * pixel_bound(std::round(y)) + qz.extra_y;
  pos.ipy = floor_div(big_y, 4);
  pos.y_phase = uint8_t(std::clamp<int64_t>(big_y - 4 * pos.ipy, 0, 255));
  return pos;
}

GlyphPosition quantize_glyph_position(const GlyphState& g, float size, float x, float y) {
  return glyph_quantize(glyph_quantizer(g, size), x, y);
}

GlyphDrawRecord mask_record(int64_t ipx, int64_t ipy, const AtlasPlacement& p, uint8_t subpixel, float mask_scale,
                            uint32_t byte_offset, uint32_t color_index) {
  GlyphDrawRecord r;
  r.kind = GlyphRecordKind::Mask;
  const float w = float(subpixel ? p.w / 3 : p.w);
  // A mask made smaller has its offsets and size divided back: at 0.5, left 4 and width 100 are
  // drawn as 8 and 200. The atlas box is then recorded separately, because the quad's size no
  // longer gives it.
  if (mask_scale == 1.0f) {
    r.quad_x = float(ipx + p.left);
    r.quad_y = float(ipy - p.top);
    r.quad_w = w;
    r.quad_h = float(p.h);
  } else {
    r.quad_x = float(ipx) + float(p.left) / mask_scale;
    r.quad_y = float(ipy) - float(p.top) / mask_scale;
    r.quad_w = w / mask_scale;
    r.quad_h = float(p.h) / mask_scale;
    r.atlas_w = float(p.w);
    r.atlas_h = float(p.h);
  }
  r.atlas_x = float(p.x);
  // Pages are addressed as one tall image: row 10 of page 2 is 10 plus twice the page side, summed
  // in 64 bits before the conversion to float.
  r.atlas_y = float(uint64_t(p.y) + uint64_t(kAtlasPageSide) * p.page);
  r.byte_offset = byte_offset;
  r.color_index = color_index;
  r.subpixel = subpixel;
  return r;
}

// Tries the roads in a fixed order and returns at the first that settles the glyph: direct
// outline, glyph map, colour picture, outline fill, classic mask. Records are appended to out only
// when there is something to draw; for an atlas glyph the result also carries the placement, which
// a caller can replay.
GlyphRasterResult rasterize_glyph(GlyphState& g, const GlyphRunFont& run, std::span<const int16_t> coords,
                                  uint32_t glyph, float scale, float x, float y, uint32_t byte_offset,
                                  std::vector<GlyphDrawRecord>& out) {
  const float size = scale * run.font_size;
  GlyphRasterResult result;

  // Outline glyphs the shader covers per pixel.
  auto draw_outline = [&](const OutlineLookup& look, const GlyphPosition& pos) {
    const EmboldenAmount emb = glyph_embolden_amount(g, run, coords, look.small_cjk, size);
    const OutlineBox box = glyph_outline_box(g, look, emb, size, pos);
    out.push_back(outline_record(g, look, emb, size, pos, box, byte_offset, run.color_index));
  };
  if (g.direct_outline) {
    const OutlineLookup look = glyph_outline_lookup(g, run, coords, glyph, size);
    if (look.status == OutlineLookupStatus::NoOutline) return result;
    if (look.status == OutlineLookupStatus::Found) {
      const GlyphPosition pos = quantize_glyph_position(g, size, x, y);
      result.x_phase = pos.x_phase;
      result.y_phase = pos.y_phase;
      draw_outline(look, pos);
      return result;
    }
  }

  const GlyphPosition pos = quantize_glyph_position(g, size, x, y);
  result.x_phase = pos.x_phase;
  result.y_phase = pos.y_phase;
  const float d = key_darkening(g, run.color_index, size);
  // Size and darkening enter as bit patterns, so the key compares exact floats. Glyphs with equal
  // keys share one mask, so a new input that changes the pixels has to join the key.
  const GlyphKey key{run.font_id,
                     run.font_index,
                     glyph,
                     std::bit_cast<uint32_t>(size),
                     run.variation_key,
                     pos.x_phase,
                     pos.y_phase,
                     std::bit_cast<uint32_t>(d),
                     render_mode_code(g),
                     run.oblique_angle,
                     run.synthetic_bold};

  auto placed = [&](const GlyphMapValue& v) {
    atlas_mark_used(g.atlas, v.placement.page, v.placement.w, v.placement.h);
    out.push_back(mask_record(pos.ipx, pos.ipy, v.placement, v.subpixel, v.mask_scale, byte_offset, run.color_index));
    result.status = GlyphRasterStatus::Placed;
    result.placement = v.placement;
    result.subpixel = v.subpixel;
    result.mask_scale = v.mask_scale;
    return result;
  };

  if (const GlyphMapValue* v = glyph_map_find(g.atlas.glyph_map, key)) {
    if (v->kind == GlyphMapKind::Empty) {
      result.status = GlyphRasterStatus::Empty;
      return result;
    }
    if (v->has_placement()) return placed(*v);
    // Oversize: drawn from its outline while the renderer can; else asked again below.
    if (g.text_mode_code == 1) {
      const OutlineLookup look = glyph_outline_lookup(g, run, coords, glyph, size);
      if (look.status == OutlineLookupStatus::Found) {
        draw_outline(look, pos);
        return result;
      }
    }
    // Erased before asking again, because some roads below, such as a full atlas, return without
    // writing a new entry; v must not be read after this.
    g.atlas.glyph_map.erase(key);
  }

  trace_count("text.glyphs", 1);
  std::optional<TraceTimer> timer;
  if (!first_frame_presented()) timer.emplace("text.raster_ns");

  // Colour pictures are not entered in the glyph map, so a later draw of one misses there and is
  // answered here.
  if (const ColorImageEntry* e = color_image_lookup(g.color_images, key)) {
    out.push_back(image_record(*e, g, x, y, byte_offset, run.color_index));
    return result;
  }
  if (!run.font || !font_face_dir(run.font->bytes, run.font_index)) return result;
  const ScalerFace face{run.font, run.font_index, coords};

  if (auto pic = colr_glyph_image(*g.scaler, face, glyph, std::max(size, 0.0f))) {
    const ColorImageEntry& e = insert_picture(g, key, std::move(*pic));
    out.push_back(image_record(e, g, x, y, byte_offset, run.color_index));
    return result;
  }
  if (scaler_has_color_bitmaps(*g.scaler, face)) {
    if (auto pic = scaler_color_bitmap(*g.scaler, face, glyph, size)) {
      const RgbaPicture& im = pic->image;
      // A picture with no area or a byte count other than 4 × w × h is passed over, and the glyph
      // goes on to be drawn as coverage.
      if (im.width > 0 && im.height > 0 && im.rgba.size() == 4ull * im.width * im.height) {
        const ColorImageEntry& e = insert_picture(g, key, std::move(*pic));
        out.push_back(image_record(e, g, x, y, byte_offset, run.color_index));
        return result;
      }
    }
  }

  std::optional<MadeMask> made;
  if (is_outline_render_mode(g.mode)) {
    const OutlineLookup look = glyph_outline_lookup(g, run, coords, glyph, size);
    if (look.status == OutlineLookupStatus::NoOutline) {
      glyph_map_insert(g.atlas.glyph_map, key, GlyphMapValue{});
      result.status = GlyphRasterStatus::Empty;
      return result;
    }
    if (look.status == OutlineLookupStatus::Found) {
      const EmboldenAmount emb = glyph_embolden_amount(g, run, coords, look.small_cjk, size);
      const OutlineBox box = glyph_outline_box(g, look, emb, size, pos);
      if (g.text_mode_code == 1) {
        const bool subpixel = g.mode == 8;
        const uint32_t coverage = subpixel ? 3 : coverage_of_mode(g.mode);
        // Mode 8 stores three texels a pixel, so a box 20 pixels wide takes 60 texels; the atlas
        // limit is checked on the texel width.
        const int64_t width = subpixel ? 3 * box.w : box.w;
        if (width > kAtlasMaxBox || box.h > kAtlasMaxBox) {
          // Past the atlas limit the glyph stays an outline glyph.
          GlyphMapValue v;
          v.kind = GlyphMapKind::Oversize;
          glyph_map_insert(g.atlas.glyph_map, key, v);
          draw_outline(look, pos);
          return result;
        }
        const auto slot = atlas_allocate(g.atlas, uint32_t(width), uint32_t(box.h));
        if (!slot) {
          set_glyph_overflow();
          return result;
        }
        atlas_clear_box(g.atlas, slot->page, slot->x, slot->y, uint32_t(width), uint32_t(box.h));
        g.queued_gpu_fills += 1;
        atlas_mark_used(g.atlas, slot->page, uint32_t(width), uint32_t(box.h));
        GlyphMapValue v;
        v.kind = GlyphMapKind::FillPending;
        const float s = size / look.entry.units_per_em;
        const float pen_x = box.fx - float(box.bx);
        // The pen is given in texels across, hence three times the pixel distance in subpixel
        // mode; left below stays in pixels, as mask_record adds it to ipx without dividing by 3.
        v.fill = OutlineFillParams{subpixel ? pen_x * 3.0f : pen_x, box.fy - float(box.by), look.entry.record,
                                   emb.hint_record, s, emb.radius, coverage};
        v.placement = AtlasPlacement{slot->x,
                                     slot->y,
                                     uint32_t(width),
                                     uint32_t(box.h),
                                     int32_t(box.x - pos.ipx + box.bx),
                                     int32_t(-box.by),
                                     uint16_t(slot->page)};
        v.subpixel = subpixel ? 1 : 0;
        glyph_map_insert(g.atlas.glyph_map, key, v);
        // The queue is handed just the page and the key, so the entry with the fill parameters
        // goes into the map first.
        atlas_queue_fill(g.atlas, slot->page, key);
        trace_count("text.gpu_fills", 1);
        return placed(v);
      }
      made = cpu_fill_mask(g, look, emb, size, pos, box, coverage_of_mode(g.mode));
    }
  }
  if (!made) {
    made = classic_mask(g, run, coords, face, glyph, size, d, pos);
    if (!made || made->w == 0 || made->h == 0 || covers_nothing(made->pixels)) {
      glyph_map_insert(g.atlas.glyph_map, key, GlyphMapValue{});
      result.status = GlyphRasterStatus::Empty;
      return result;
    }
  } else if (made->w == 0 || made->h == 0 || covers_nothing(made->pixels)) {
    glyph_map_insert(g.atlas.glyph_map, key, GlyphMapValue{});
    result.status = GlyphRasterStatus::Empty;
    return result;
  }

  const auto placement = atlas_write_glyph(g.atlas, made->w, made->h, made->pixels, made->left, made->top);
  if (!placement) {
    set_glyph_overflow();
    return result;
  }
  GlyphMapValue v;
  v.kind = GlyphMapKind::CpuMask;
  v.placement = *placement;
  v.mask_scale = made->mask_scale;
  glyph_map_insert(g.atlas.glyph_map, key, v);
  return placed(v);
}

// Halves the curve until p0 + p2 - 2 × p1 is at most 0.8 on each axis, which puts the curve within
// 0.2 of its chord there. Each halving quarters that value: (0,0), (5,2), (10,0) starts at 4, then
// 1, then 0.25, and ends as four lines. Only end points are appended, so p0 must already be the
// path's current point; the depth limit bounds the recursion.
void flatten_quad(PathPoint p0, PathPoint p1, PathPoint p2, uint32_t depth, Path& out) {
  const double dx = p0.x + p2.x - 2 * p1.x, dy = p0.y + p2.y - 2 * p1.y;
  if ((dx * dx <= 0.64 && dy * dy <= 0.64) || depth > 22) {
    out.push_back(path_line(p2.x, p2.y));
    return;
  }
  auto mid = [](PathPoint a, PathPoint b) { return PathPoint{std::fma(b.x - a.x, 0.5, a.x), std::fma(b.y - a.y, 0.5, a.y)}; };
  const PathPoint a = mid(p0, p1), b = mid(p1, p2), m = mid(a, b);
  flatten_quad(p0, a, m, depth + 1, out);
  flatten_quad(m, b, p2, depth + 1, out);
}

void flatten_cubic(PathPoint p0, PathPoint p1, PathPoint p2, PathPoint p3, uint32_t depth, Path& out) {
  // The square of 4/15. Both second differences of the cubic must be that small on each axis,
  // which keeps the curve within 3/4 × 4/15 = 0.2 of its chord per axis, the same tolerance as
  // flatten_quad.
  constexpr double kFlat = 0.07111111111111111;  // 16/225
  const double ax = p0.x + p2.x - 2 * p1.x, bx = p1.x + p3.x - 2 * p2.x;
  const double ay = p0.y + p2.y - 2 * p1.y, by = p1.y + p3.y - 2 * p2.y;
  if ((ax * ax <= kFlat && bx * bx <= kFlat && ay * ay <= kFlat && by * by <= kFlat) || depth > 22) {
    out.push_back(path_line(p3.x, p3.y));
    return;
  }
  auto mid = [](PathPoint a, PathPoint b) { return PathPoint{std::fma(b.x - a.x, 0.5, a.x), std::fma(b.y - a.y, 0.5, a.y)}; };
  // De Casteljau halving at the middle: m lies on the curve and is shared by both halves, so no
  // gap opens between them.
  const PathPoint a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
  const PathPoint ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
  flatten_cubic(p0, a, ab, m, depth + 1, out);
  flatten_cubic(m, bc, c, p3, depth + 1, out);
}

}  // namespace zarn
