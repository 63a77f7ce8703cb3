/*
 * Reads a font's COLR and CPAL tables and turns one glyph's colour description into painter calls.
 * colr_glyph_image finds the tables, sizes the box and sets up the painter; colr_walk_glyph then
 * follows the glyph's version 1 paint graph, or fills its version 0 layers when it has no such
 * graph. Version 1 reading is guarded by two flags that stay set: a read outside the table and a
 * refused paint. Either one makes the whole glyph refused, and the painter may then hold a partial
 * image that must be discarded.
 */
#include "zarn/src/text/colr_walk.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "text_engine/src/fonts/sfnt.h"

namespace zarn {

namespace {

using text_engine::tag;

// Big-endian reads that mark the reader failed instead of reading past the data.
struct Reader {
  std::span<const uint8_t> d;
  // Never set back to true. After one failure every read returns 0, so callers can read a group of
  // fields and check once at the end.
  bool ok = true;
  // Positions are 64-bit, so sums of 32-bit table offsets do not wrap before this comparison.
  bool has(uint64_t at, uint64_t n) {
    if (at + n > d.size()) ok = false;
    return ok;
  }
  uint32_t u8(uint64_t at) { return has(at, 1) ? d[at] : 0; }
  uint32_t u16(uint64_t at) { return has(at, 2) ? uint32_t(d[at]) << 8 | d[at + 1] : 0; }
  int32_t i16(uint64_t at) { return int16_t(u16(at)); }
  uint32_t u24(uint64_t at) { return has(at, 3) ? uint32_t(d[at]) << 16 | uint32_t(d[at + 1]) << 8 | d[at + 2] : 0; }
  uint32_t u32(uint64_t at) { return has(at, 4) ? uint32_t(u16(at)) << 16 | u16(at + 2) : 0; }
  // Signed with 14 fraction bits: 0x6000 is 24576 / 16384 = 1.5 and 0xC000 is −1.
  double f2dot14(uint64_t at) { return double(int16_t(u16(at))) / 16384.0; }
  double fixed(uint64_t at) { return double(int32_t(u32(at))) / 65536.0; }
};

// The paint offset of a version 1 base glyph, relative to the table.
std::optional<uint32_t> base_paint(const ColrTable& t, uint32_t glyph) {
  if (t.version < 1 || !t.base_list_at) return std::nullopt;
  Reader r{t.data};
  const uint32_t count = r.u32(t.base_list_at);
  uint32_t lo = 0, hi = count;
  while (lo < hi && r.ok) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint64_t at = t.base_list_at + 4 + uint64_t(mid) * 6;
    const uint32_t g = r.u16(at);
    if (g < glyph) {
      lo = mid + 1;
    } else if (g > glyph) {
      hi = mid;
    } else {
      // Stored relative to the list, returned relative to the table, as the walker expects.
      const uint64_t paint = uint64_t(t.base_list_at) + r.u32(at + 2);
      if (!r.ok || paint >= t.data.size()) return std::nullopt;
      return uint32_t(paint);
    }
  }
  return std::nullopt;
}

// (first layer, layer count) of a version 0 base glyph.
std::optional<std::pair<uint32_t, uint32_t>> base_layers(const ColrTable& t, uint32_t glyph) {
  Reader r{t.data};
  uint32_t lo = 0, hi = t.base_records;
  while (lo < hi && r.ok) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint64_t at = t.base_records_at + uint64_t(mid) * 6;
    const uint32_t g = r.u16(at);
    if (g < glyph) {
      lo = mid + 1;
    } else if (g > glyph) {
      hi = mid;
    } else {
      const uint32_t first = r.u16(at + 2), count = r.u16(at + 4);
      if (!r.ok || count == 0 || first + count > t.layer_records) return std::nullopt;
      return std::pair{first, count};
    }
  }
  return std::nullopt;
}

// The clip box of a version 1 base glyph, in font units.
std::optional<std::array<double, 4>> clip_box(const ColrTable& t, uint32_t glyph) {
  if (!t.clip_list_at) return std::nullopt;
  Reader r{t.data};
  // Skips the list's format byte. The records after the count take 7 bytes each: first glyph, last
  // glyph (inclusive) and a 24-bit box offset from the start of the list.
  const uint32_t count = r.u32(t.clip_list_at + 1);
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    const uint64_t at = t.clip_list_at + 5 + uint64_t(i) * 7;
    if (glyph < r.u16(at) || glyph > r.u16(at + 2)) continue;
    const uint64_t box = uint64_t(t.clip_list_at) + r.u24(at + 4);
    std::array<double, 4> b{double(r.i16(box + 1)), double(r.i16(box + 3)), double(r.i16(box + 5)),
                            double(r.i16(box + 7))};
    // Also catches a failed range read, whose zeros could have matched glyph 0.
    if (!r.ok) return std::nullopt;
    return b;
  }
  return std::nullopt;
}

ColrTransform around(const ColrTransform& m, double cx, double cy) {
  // T(c) · m · T(−c)
  ColrTransform r = m;
  // Keeps the centre fixed: scaling by 2 about x = 100 gives dx = 100 − 200 = −100, and 100 maps
  // to 200 − 100 = 100.
  r.dx = float(cx - m.xx * cx - m.xy * cy);
  r.dy = float(cy - m.yx * cx - m.yy * cy);
  return r;
}

// Recursive descent over the paint graph. Each paint leaves the painter's stacks as it found them,
// even when refused part way, because every push below is followed by its pop.
struct Walker {
  const ColrTable& t;
  ColrPainter& p;
  const ColrLimits& limits;
  Reader r{t.data};
  std::vector<uint32_t> paints;  // offsets of the paints being walked, for cycles
  // Counts every visit and is never lowered. Paints can be shared, so a small acyclic graph can
  // still expand into a huge number of visits.
  uint32_t visited = 0;
  bool refused = false;

  // To be asked before each pushed clip or layer, as each one holds a buffer the size of the box:
  // 16 bytes a pixel for a layer, 4 for a clip. The next one is charged at the layer's price. For
  // a 100 × 100 box with only the base clip and layer, 200,000 bytes are in use and 360,000 must
  // fit the limit.
  bool room_for_one_more() {
    const size_t stacked = (p.layers.size() - 1) + (p.clips.size() - 1);
    const uint64_t px = uint64_t(p.width) * p.height;
    const uint64_t bytes = (uint64_t(p.layers.size()) * 16 + uint64_t(p.clips.size()) * 4) * px;
    if (stacked + 1 > limits.stacked || bytes + 16 * px > limits.stacked_bytes) refused = true;
    return !refused;
  }

  std::vector<ColrColorStop> color_line(uint64_t at, bool var, ColrExtend& extend) {
    extend = ColrExtend(std::min<uint32_t>(r.u8(at), 2));
    const uint32_t n = r.u16(at + 1);
    // Variable stops carry 4 more bytes, a variation index. It is stepped over, so the default
    // values are used.
    const uint32_t stride = var ? 10 : 6;
    std::vector<ColrColorStop> stops;
    for (uint32_t i = 0; i < n && r.ok; ++i) {
      const uint64_t s = at + 3 + uint64_t(i) * stride;
      stops.push_back({float(r.f2dot14(s)), uint16_t(r.u16(s + 2)), float(r.f2dot14(s + 4))});
    }
    return stops;
  }

  // Offsets to child paints are 24-bit and count from the start of the paint that holds them.
  uint64_t child(uint64_t at, uint64_t field) { return at + r.u24(at + field); }

  void with_transform(const ColrTransform& m, uint64_t child_at) {
    colr_push_transform(p, m);
    walk(child_at);
    colr_pop_transform(p);
  }

  void walk(uint64_t at) {
    if (refused) return;
    // The path of open paints catches cycles, while its length bounds the recursion and so the
    // call stack.
    if (!r.ok || at >= t.data.size() || ++visited > limits.paints || paints.size() >= limits.depth ||
        std::find(paints.begin(), paints.end(), uint32_t(at)) != paints.end()) {
      refused = true;
      return;
    }
    paints.push_back(uint32_t(at));
    const uint32_t format = r.u8(at);
    // From 3 to 31 the odd formats are the variable twins of the even ones, except 11; only the
    // gradient cases read this flag.
    const bool var = format >= 3 && format <= 31 && format % 2 == 1;
    switch (format) {
      case 1: {  // PaintColrLayers
        const uint32_t n = r.u8(at + 1), first = r.u32(at + 2);
        const uint32_t count = t.layer_list_at ? r.u32(t.layer_list_at) : 0;
        for (uint32_t i = 0; i < n && !refused; ++i) {
          // Added in 64 bits, since the 32-bit first index could wrap round to a valid one.
          // Without a layer list the count is 0 and any layer is refused.
          if (first + uint64_t(i) >= count) {
            refused = true;
            break;
          }
          // The list's offsets are relative to the list itself. Layers are painted in order, each
          // over those before it.
          walk(uint64_t(t.layer_list_at) + r.u32(t.layer_list_at + 4 + 4 * (uint64_t(first) + i)));
        }
        break;
      }
      case 2:
      case 3:
        colr_fill(p, ColrSolid{uint16_t(r.u16(at + 1)), float(r.f2dot14(at + 3))});
        break;
      case 4:
      case 5: {
        ColrExtend e;
        auto stops = color_line(child(at, 1), var, e);
        const PathPoint p0{double(r.i16(at + 4)), double(r.i16(at + 6))};
        const PathPoint p1{double(r.i16(at + 8)), double(r.i16(at + 10))};
        const PathPoint p2{double(r.i16(at + 12)), double(r.i16(at + 14))};
        // The colour line runs from p0 along the normal of p0→p2 as far as p1 reaches.
        const double nx = -(p2.y - p0.y), ny = p2.x - p0.x, nn = nx * nx + ny * ny;
        PathPoint end = p1;
        // If p2 coincides with p0 there is no normal to project on, and p1 is used as it is.
        if (nn > 0) {
          // With p0 (0, 0), p1 (10, 10) and p2 (0, 10) the normal is (−10, 0), k = −100 / 100 = −1
          // and the line ends at (10, 0).
          const double k = ((p1.x - p0.x) * nx + (p1.y - p0.y) * ny) / nn;
          end = {p0.x + nx * k, p0.y + ny * k};
        }
        // Skipped after a failed read, as part of the geometry would be zeros; the check at the
        // end of walk then refuses the glyph.
        if (r.ok) colr_fill(p, ColrLinear{p0, end, std::move(stops), e});
        break;
      }
      case 6:
      case 7: {
        ColrExtend e;
        auto stops = color_line(child(at, 1), var, e);
        const ColrRadial g{{double(r.i16(at + 4)), double(r.i16(at + 6))}, double(r.u16(at + 8)),
                           {double(r.i16(at + 10)), double(r.i16(at + 12))}, double(r.u16(at + 14)), std::move(stops),
                           e};
        if (r.ok) colr_fill(p, g);
        break;
      }
      case 8:
      case 9: {
        ColrExtend e;
        auto stops = color_line(child(at, 1), var, e);
        // Stored as degrees / 180 − 1 so that 360 fits; the font's angles turn counter-clockwise,
        // the painter measures them clockwise.
        auto degrees = [&](uint64_t a) { return (r.f2dot14(a) + 1.0) * 180.0; };
        // A full turn from 0 to 360 becomes start 360 and end 0. The negative span is intended: a
        // point straight above the centre measures 270 in the painter, and (270 − 360) / −360 =
        // 0.25, a quarter turn counter-clockwise.
        const ColrSweep g{{double(r.i16(at + 4)), double(r.i16(at + 6))}, 360.0 - degrees(at + 8),
                          360.0 - degrees(at + 10), std::move(stops), e};
        if (r.ok) colr_fill(p, g);
        break;
      }
      case 10:  // PaintGlyph
        if (!room_for_one_more()) break;
        colr_push_clip_glyph(p, r.u16(at + 4));
        walk(child(at, 1));
        // Runs even if the child was refused, so the clip stack stays balanced.
        colr_pop_clip(p);
        break;
      case 11: {  // PaintColrGlyph
        auto root = base_paint(t, r.u16(at + 1));
        if (!root) {
          refused = true;
          break;
        }
        // Goes on with the other glyph's paint under the same limits and path, so glyphs that
        // refer to each other are caught as a cycle.
        walk(*root);
        break;
      }
      case 12:
      case 13: {
        const uint64_t m = child(at, 4);
        // The font stores xx, yx, xy, yy, dx, dy, the same order as the struct's members.
        with_transform(ColrTransform{float(r.fixed(m)), float(r.fixed(m + 4)), float(r.fixed(m + 8)),
                                     float(r.fixed(m + 12)), float(r.fixed(m + 16)), float(r.fixed(m + 20))},
                       child(at, 1));
        break;
      }
      case 14:
      case 15:
        with_transform(ColrTransform{1, 0, 0, 1, float(r.i16(at + 4)), float(r.i16(at + 6))}, child(at, 1));
        break;
      case 16:
      case 17:
      case 18:
      case 19: {
        const double sx = r.f2dot14(at + 4), sy = r.f2dot14(at + 6);
        const bool centred = format >= 18;
        const ColrTransform m{float(sx), 0, 0, float(sy), 0, 0};
        // The centre follows the two scale factors here; in the uniform scale and rotation formats
        // below it follows a single value and so sits two bytes earlier.
        with_transform(centred ? around(m, r.i16(at + 8), r.i16(at + 10)) : m, child(at, 1));
        break;
      }
      case 20:
      case 21:
      case 22:
      case 23: {
        const double s = r.f2dot14(at + 4);
        const ColrTransform m{float(s), 0, 0, float(s), 0, 0};
        with_transform(format >= 22 ? around(m, r.i16(at + 6), r.i16(at + 8)) : m, child(at, 1));
        break;
      }
      case 24:
      case 25:
      case 26:
      case 27: {
        // Angles are stored in half turns, so 0.5 is 90 degrees. The matrix below then takes (1,
        // 0) to (0, 1), counter-clockwise with y up.
        const double a = r.f2dot14(at + 4) * std::numbers::pi;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        const ColrTransform m{c, s, -s, c, 0, 0};
        with_transform(format >= 26 ? around(m, r.i16(at + 6), r.i16(at + 8)) : m, child(at, 1));
        break;
      }
      case 28:
      case 29:
      case 30:
      case 31: {
        const float tx = float(std::tan(r.f2dot14(at + 4) * std::numbers::pi));
        const float ty = float(std::tan(r.f2dot14(at + 6) * std::numbers::pi));
        // The x skew enters negated: a stored 0.25 is 45 degrees with tangent 1, and (0, 10) moves
        // to (−10, 10).
        const ColrTransform m{1, ty, -tx, 1, 0, 0};
        with_transform(format >= 30 ? around(m, r.i16(at + 8), r.i16(at + 10)) : m, child(at, 1));
        break;
      }
      case 32: {  // PaintComposite
        const uint32_t mode = r.u8(at + 4);
        if (!room_for_one_more()) break;
        // A layer of its own for the group, so that the composite mode sees only the backdrop
        // painted next and not what lies beneath. The source then goes into a second layer, whose
        // pop merges it into the backdrop with the mode; the last pop lays the result over the
        // rest.
        colr_push_layer(p, 3);
        walk(child(at, 5));
        if (room_for_one_more()) {
          colr_push_layer(p, uint8_t(std::min<uint32_t>(mode, 255)));
          walk(child(at, 1));
          colr_pop_layer(p);
        }
        colr_pop_layer(p);
        break;
      }
      default:
        // The whole glyph is refused, not just this paint, since leaving out one part would give a
        // wrong picture.
        refused = true;  // a paint this reader does not know
        break;
    }
    if (!r.ok) refused = true;
    paints.pop_back();
  }
};

}  // namespace

std::optional<ColrTable> colr_table(std::span<const uint8_t> font, uint32_t dir) {
  auto data = text_engine::find_table(font, dir, tag('C', 'O', 'L', 'R'));
  if (!data) return std::nullopt;
  Reader r{*data};
  ColrTable t;
  t.data = *data;
  t.version = uint16_t(r.u16(0));
  t.base_records = uint16_t(r.u16(2));
  t.base_records_at = r.u32(4);
  t.layer_records_at = r.u32(8);
  t.layer_records = uint16_t(r.u16(12));
  if (t.version >= 1) {
    t.base_list_at = r.u32(14);
    t.layer_list_at = r.u32(18);
    t.clip_list_at = r.u32(22);
  }
  // Rejects a header cut short as well as a version above 1, whose layout is not known here.
  if (!r.ok || t.version > 1) return std::nullopt;
  // Records must lie inside the table; a list that does not simply goes unused.
  if (uint64_t(t.base_records_at) + 6ull * t.base_records > data->size()) t.base_records = 0;
  if (uint64_t(t.layer_records_at) + 4ull * t.layer_records > data->size()) t.layer_records = 0;
  for (uint32_t* at : {&t.base_list_at, &t.layer_list_at, &t.clip_list_at}) {
    // 0 stands for an absent list, which is what the lookups test for.
    if (*at >= data->size()) *at = 0;
  }
  return t;
}

std::vector<std::array<uint8_t, 4>> cpal_palette(std::span<const uint8_t> font, uint32_t dir) {
  std::vector<std::array<uint8_t, 4>> out;
  auto data = text_engine::find_table(font, dir, tag('C', 'P', 'A', 'L'));
  if (!data) return out;
  Reader r{*data};
  const uint32_t palettes = r.u16(4), records = r.u16(6), records_at = r.u32(8);
  if (!r.ok || palettes == 0) return out;
  // The first record of palette 0, the only palette used.
  const uint32_t first = r.u16(12);
  // Checks the whole record array at once, so the reads in the loop cannot fail.
  if (!r.ok || !r.has(records_at, uint64_t(records) * 4)) return out;
  for (uint32_t i = first; i < records; ++i) {
    const uint64_t at = records_at + uint64_t(i) * 4;
    out.push_back({uint8_t(r.u8(at)), uint8_t(r.u8(at + 1)), uint8_t(r.u8(at + 2)), uint8_t(r.u8(at + 3))});
  }
  return out;
}

bool colr_has_color_glyph(const ColrTable& t, uint32_t glyph) {
  return base_paint(t, glyph).has_value() || base_layers(t, glyph).has_value();
}

ColrWalk colr_walk_glyph(const ColrTable& t, uint32_t glyph, ColrPainter& painter, const ColrLimits& limits) {
  // Version 1 data wins when a glyph has both kinds.
  if (auto root = base_paint(t, glyph)) {
    Walker w{t, painter, limits, Reader{t.data}, {}, 0, false};
    const auto box = clip_box(t, glyph);
    if (box) colr_push_clip_box(painter, (*box)[0], (*box)[1], (*box)[2], (*box)[3]);
    w.walk(*root);
    // Popped after a refusal too, leaving the painter with the clips it came with.
    if (box) colr_pop_clip(painter);
    return w.refused ? ColrWalk::Refused : ColrWalk::Painted;
  }
  auto layers = base_layers(t, glyph);
  if (!layers) return ColrWalk::NoColorGlyph;
  Reader r{t.data};
  for (uint32_t i = 0; i < layers->second; ++i) {
    const uint64_t at = t.layer_records_at + uint64_t(layers->first + i) * 4;
    // Each record is a glyph and a palette index, filled from bottom to top. base_layers has
    // checked the range against the layer records, which colr_table found to lie inside the table.
    colr_fill_glyph(painter, r.u16(at), std::nullopt, ColrSolid{uint16_t(r.u16(at + 2)), 1.0f});
  }
  return ColrWalk::Painted;
}

std::optional<GlyphPicture> colr_glyph_image(FontScaler& s, const ScalerFace& face, uint32_t glyph, float size,
                                          const ColrLimits& limits) {
  // Written as a negation so that a NaN size is rejected too.
  if (!(size > 0) || !face.blob) return std::nullopt;
  const auto font = face.blob->bytes;
  const auto dir = text_engine::locate_face(font, face.index);
  if (!dir) return std::nullopt;
  const auto table = colr_table(font, *dir);
  if (!table || !colr_has_color_glyph(*table, glyph)) return std::nullopt;
  auto palette = cpal_palette(font, *dir);
  // An absent CPAL table means no picture, whereas an empty palette goes on and paints transparent
  // colours.
  if (!text_engine::find_table(font, *dir, tag('C', 'P', 'A', 'L'))) return std::nullopt;
  const auto advance = scaler_advance(s, face, glyph, size);
  const uint16_t upem = scaler_units_per_em(s, face);
  if (!advance || !upem) return std::nullopt;
  const double width = std::ceil(double(*advance));
  // Rows above the baseline plus a quarter of the size below it: size 18 gives 18 − (−5) = 23.
  const double height = std::ceil(double(size)) - std::floor(-double(size) / 4);
  // Bounded before the casts and the painter's allocations; a NaN fails the comparisons and is
  // rejected as well.
  if (!(width >= 1 && width <= 1024 && height >= 1 && height <= 1024)) return std::nullopt;
  const float scale = size / float(upem);
  const float top = std::ceil(size);
  // Flips y and puts the baseline at row top. With 1000 units per em and size 20, the font's y =
  // 500 lands at 20 − 10 = 10.
  ColrPainter p = colr_painter_new(uint32_t(width), uint32_t(height), ColrTransform{scale, 0, 0, -scale, 0, top},
                                   std::move(palette), [&](uint32_t g) {
                                     // Unhinted, because this transform does all the scaling. The
                                     // references captured here are good for as long as the
                                     // painter, which is local to this call.
                                     return scaler_outline(s, face, g, 0, ScalerHinting::None);
                                   });
  if (colr_walk_glyph(*table, glyph, p, limits) != ColrWalk::Painted) return std::nullopt;
  GlyphPicture pic;
  pic.image.width = p.width;
  pic.image.height = p.height;
  pic.image.rgba = colr_painter_rgba(p);
  pic.top = int32_t(top);
  return pic;
}

}  // namespace zarn
