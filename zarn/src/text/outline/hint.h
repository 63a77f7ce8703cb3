#pragma once
// Vertical hint records: at integral sizes of 7 to 18 px a TrueType face's x height and cap
// height snap to whole pixels through one piecewise-linear map of y, the same for every glyph
// of the face at that size and dilation. A record is three texels of the outline store,
// shared by equal transforms.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "zarn/src/text/font_scaler.h"
#include "zarn/src/text/glyph_run_font.h"

namespace zarn {

struct GlyphState;

// Font units.
struct FontVMetrics {
  double units_per_em = 0;
  double x_height = 0;      // highest point of 'o'
  double cap_height = 0;    // highest point of 'X'
  double ascender_top = 0;  // 'head' yMax
  double stem_override = 0;
};

struct FontMetricsKey {
  uint64_t font_id = 0;
  uint32_t font_index = 0;
  uint64_t variation_key = 0;
  bool operator==(const FontMetricsKey&) const = default;
};
struct FontMetricsKeyHash {
  size_t operator()(const FontMetricsKey& k) const {
    return std::hash<uint64_t>()((k.font_id * 0x9e3779b97f4a7c15ull ^ k.font_index) * 31 + k.variation_key);
  }
};
// Emptied whole when a new face arrives while it holds 256 entries.
using FontMetricsCache = std::unordered_map<FontMetricsKey, std::optional<FontVMetrics>, FontMetricsKeyHash>;
inline constexpr size_t kFontMetricsCacheLimit = 256;

// Pixels, y up from the baseline, after the dilation moves.
struct HintTransform {
  double neg_d = 0, lo = 0, x = 0, xt = 0, middle = 0, mt = 0, cap = 0, ct = 0, s1 = 0, s2 = 0, s3 = 0;
  double apply(double y) const {
    if (y < lo) return y;
    if (y <= x) return (y - lo) * s1 + lo;
    if (y <= middle) return (y - x) * s2 + xt;
    if (y <= cap) return y + (mt - middle);
    return (y - cap) * s3 + ct;
  }
  std::array<double, 11> values() const { return {neg_d, lo, x, xt, middle, mt, cap, ct, s1, s2, s3}; }
};

// None for a face without 'glyf' outlines, or without an 'o' or an 'X'.
std::optional<FontVMetrics> font_vertical_metrics(FontScaler& scaler, const ScalerFace& face);

// None outside integral sizes 7..18, for equal x and cap heights, or where snapping would
// squash the band between them.
std::optional<HintTransform> hint_transform_for_size(const FontVMetrics& m, double size, double d);

// The face's metrics through the cache.
const std::optional<FontVMetrics>& cached_vertical_metrics(GlyphState& g, const GlyphRunFont& run,
                                                           std::span<const int16_t> coords);

// The texel index of the glyph's hint record (made on first use), 0 for none. `d` is the
// dilation the transform accounts for.
uint32_t hint_record_index(GlyphState& g, const GlyphRunFont& run, std::span<const int16_t> coords, float size,
                           double d);

}  // namespace zarn
