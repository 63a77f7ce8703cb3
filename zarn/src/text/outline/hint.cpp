/*
 * Builds the map of y that brings a face's x height and cap height to whole pixels, and stores it
 * as three texels. Heights measured from two glyph outlines are cached per face, and a transform
 * is derived from them for one size and dilation. Its values as float bits are the key under which
 * equal transforms share a record. A stage that finds no answer ends the chain, and the caller
 * gets index 0.
 */
#include "zarn/src/text/outline/hint.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "text_engine/src/fonts/sfnt.h"
#include "zarn/src/text/glyph_state.h"

namespace zarn {

namespace {

// For non-negative v halves go up, so 6.5 gives 7. Truncation is towards zero, so −1.7 gives −1.
double round_half_up(double v) { return std::trunc(v + 0.5); }
// The 0 for a zero divisor keeps a segment without height from bringing an infinity or NaN into
// the scores and slopes.
double quotient(double a, double b) { return b == 0 ? 0 : a / b; }

std::optional<double> top_of(FontScaler& scaler, const ScalerFace& face, uint32_t cp) {
  uint32_t glyph = scaler_glyph_for_char(scaler, face, cp);
  // Symbol fonts may map their characters from 0xF000 up, so 'o' (0x6F) is tried again at 0xF06F.
  if (!glyph && scaler_is_symbol_font(scaler, face)) glyph = scaler_glyph_for_char(scaler, face, cp + 0xF000);
  if (!glyph) return std::nullopt;
  auto path = scaler_outline(scaler, face, glyph, 0, ScalerHinting::None);
  if (!path || path->empty()) return std::nullopt;
  double top = -1e300;
  for (const PathElement& e : *path) {
    // Control points count too, so the top can lie above the curve itself.
    const int n = e.verb == PathVerb::Cubic ? 3 : e.verb == PathVerb::Quad ? 2 : e.verb == PathVerb::Close ? 0 : 1;
    for (int i = 0; i < n; ++i) top = std::max(top, e.pts[i].y);
  }
  return top;
}

}  // namespace

std::optional<FontVMetrics> font_vertical_metrics(FontScaler& scaler, const ScalerFace& face) {
  if (!face.blob) return std::nullopt;
  const auto data = face.blob->bytes;
  const auto dir = text_engine::locate_face(data, face.index);
  if (!dir) return std::nullopt;
  using text_engine::tag;
  const auto head = text_engine::find_table(data, *dir, tag('h', 'e', 'a', 'd'));
  // The read at offset 42 below takes two bytes, hence the minimum of 44.
  if (!text_engine::find_table(data, *dir, tag('g', 'l', 'y', 'f')) || !head || head->size() < 44) {
    return std::nullopt;
  }
  FontVMetrics m;
  m.units_per_em = scaler_units_per_em(scaler, face);
  if (m.units_per_em == 0) return std::nullopt;
  auto o = top_of(scaler, face, 'o');
  auto x = top_of(scaler, face, 'X');
  if (!o || !x) return std::nullopt;
  m.x_height = *o;
  m.cap_height = *x;
  m.ascender_top = text_engine::read_i16(*head, 42);
  const std::string name = scaler_postscript_name(scaler, face);
  if (name.size() >= 5 && name.compare(0, 5, ".SFNS") == 0) {
    m.stem_override = 79;
  } else if (name == "Helvetica") {
    m.stem_override = 85;
  }
  return m;
}

std::optional<HintTransform> hint_transform_for_size(const FontVMetrics& m, double size, double d) {
  if (!(size >= 7 && size <= 18) || std::trunc(size) != size || m.x_height == m.cap_height) return std::nullopt;
  const double xh = m.x_height, ch = m.cap_height;
  const double e = size / m.units_per_em;
  const double k = std::min(size * 0.015125, 0.3);
  const double stem = m.stem_override != 0 ? m.stem_override : ch;
  // Half the gap between the heights limits o, so with ch above xh the level ce − o never falls
  // below xe + o.
  const double o = e * std::fmin(std::fmin(stem, 0.333 * xh), (ch - xh) / 2);
  const double xe = xh * e, ce = ch * e;
  const double x1 = round_half_up(xe), c1 = round_half_up(ce);
  const double x2 = round_half_up(std::fma(2.0, k, xe)), c2 = round_half_up(std::fma(2.0, k, ce));
  auto score = [&](double cc, double xx) {
    const double s1 = quotient(xx - 2 * k - o, xe - o);
    double s2 = quotient(cc - o - xx - 2 * k, ce - o - xe - 2 * k);
    if (s2 < 0.75 || s2 - s1 > 0.3) s2 = quotient(ce - o - xx, ce - o - xe - 2 * k);
    const double z1 = quotient(xx - o, xe - o);
    double z2 = quotient(cc - o - xx, ce - o - xe);
    if (z2 < 0.75 || z2 - z1 > 0.3) z2 = quotient(ce - o - xx, ce - o - xe);
    return std::abs(s1 - 1) + std::abs(s2 - 1) + std::abs(z1 - 1) + std::abs(z2 - 1);
  };
  double X = x2, C = c2;
  // At 12 px with 1000 units per em, heights 520 and 700 and no override scale to 6.24 and 8.4.
  // The candidates are 6 and 8, or 7 and 9 with the 2k lift; they score about 0.53 and 0.60, and
  // the lower score wins. A tie, or equal x heights, keeps the lifted pair.
  if (x1 != x2 && score(c2, x2) > score(c1, x1)) {
    X = x1;
    C = c1;
  }
  HintTransform t;
  t.neg_d = -d;
  t.lo = d + o;
  t.x = xe + d;
  t.xt = X - d;
  t.middle = ce - o - d;
  t.cap = ce + d;
  t.ct = C - d;
  // This keeps the strip from middle to cap at its length o + 2d, so apply only shifts it and the
  // map has no jump at cap.
  t.mt = t.ct - o - 2 * d;
  const double top = m.ascender_top * e + d;
  t.s1 = quotient(t.xt - t.lo, t.x - t.lo);
  t.s2 = quotient(t.mt - t.xt, t.middle - t.x);
  // With this slope top maps to itself, while cap maps to ct.
  t.s3 = quotient(top - t.ct, top - t.cap);
  if (t.s2 < 0.75 || t.s2 - t.s1 > 0.3) {
    // The cap height stays where it is.
    t.ct = t.cap;
    // This works out to middle, so apply leaves y unchanged from there up.
    t.mt = t.cap - o - 2 * d;
    t.s2 = quotient(t.mt - t.xt, t.middle - t.x);
    t.s3 = 1;
  }
  if (xh / ch > 0.85 && t.s2 < 0.33) return std::nullopt;
  return t;
}

// A face without metrics is cached as well, so it is not parsed again. The returned reference
// lasts until a later call clears the full cache. The coords are not in the key, so variation_key
// must tell them apart.
const std::optional<FontVMetrics>& cached_vertical_metrics(GlyphState& g, const GlyphRunFont& run,
                                                           std::span<const int16_t> coords) {
  const FontMetricsKey key{run.font_id, run.font_index, run.variation_key};
  auto it = g.font_metrics.find(key);
  if (it != g.font_metrics.end()) return it->second;
  if (g.font_metrics.size() >= kFontMetricsCacheLimit) g.font_metrics.clear();
  const ScalerFace face{run.font, run.font_index, coords};
  return g.font_metrics.emplace(key, font_vertical_metrics(*g.scaler, face)).first->second;
}

uint32_t hint_record_index(GlyphState& g, const GlyphRunFont& run, std::span<const int16_t> coords, float size,
                           double d) {
  // Testing the size first keeps other sizes from loading metrics at all.
  if (!(size >= 7 && size <= 18) || std::trunc(size) != size) return 0;
  const auto& metrics = cached_vertical_metrics(g, run, coords);
  if (!metrics) return 0;
  const auto t = hint_transform_for_size(*metrics, size, d);
  if (!t) return 0;
  HintValues bits;
  // The order of values() is the texel layout that OutlineHint describes.
  const auto v = t->values();
  for (size_t i = 0; i < v.size(); ++i) bits[i] = std::bit_cast<uint32_t>(float(v[i]));
  OutlineStore& store = g.atlas.outlines;
  if (auto it = store.hints.find(bits); it != store.hints.end()) return it->second;
  const Texel texels[3] = {{bits[0], bits[1], bits[2], bits[3]},
                           {bits[4], bits[5], bits[6], bits[7]},
                           {bits[8], bits[9], bits[10], 0}};
  auto start = outline_store_append(store, texels, false);
  // Nothing is remembered when the append fails, so a later call tries again.
  if (!start) return 0;
  store.hints.emplace(bits, *start);
  return *start;
}

}  // namespace zarn
