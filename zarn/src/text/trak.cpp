/*
 * Reads a font's tracking table into a curve of value by size and works out a run's letter spacing
 * from it. The style lookup picks a face, the face lookup parses that face's bytes, and both keep
 * their results in the text state, so styles that resolve to one face share one table. The spacing
 * function then samples the curve at two sizes.
 */
#include "zarn/src/text/trak.h"

#include <cmath>

#include "text_engine/src/fonts/sfnt.h"
#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

using namespace text_engine;

namespace {

SharedTrackingTable parse_tracking(std::span<const uint8_t> data, uint32_t index) {
  auto dir = locate_face(data, index);
  if (!dir) return nullptr;
  // A face without 'STAT' gets no tracking, even when it has a 'trak' table.
  if (!find_table(data, *dir, tag('S', 'T', 'A', 'T'))) return nullptr;
  auto trak = find_table(data, *dir, tag('t', 'r', 'a', 'k'));
  if (!trak) return nullptr;
  const uint16_t upem = units_per_em(data, *dir);
  if (upem == 0) return nullptr;
  const std::span<const uint8_t> t = *trak;
  const uint64_t n = t.size();
  if (n < 8) return nullptr;
  const uint64_t h = read_u16(t, 6);
  if (h == 0 || h + 4 > n || h + 8 > n) return nullptr;
  const uint64_t tracks = read_u16(t, size_t(h));
  const uint64_t sizes = read_u16(t, size_t(h + 2));
  const uint64_t size_off = read_u32(t, size_t(h + 4));
  if (h + 8 + 8 * tracks > n || size_off + 4 * sizes > n || tracks == 0 || sizes == 0) return nullptr;

  auto track_value = [&](uint64_t i) { return read_fixed(t, size_t(h + 8 + 8 * i)); };
  auto values_offset = [&](uint64_t i) { return uint64_t(read_u16(t, size_t(h + 8 + 8 * i + 6))); };
  // Finds the tracks on either side of 0, expecting them in ascending order. Tracks -1, 0, 1 give
  // lower = upper = 1, so the 0 track is used alone; tracks -1, 1 give 0 and 1, which are blended
  // below.
  uint64_t lower = tracks - 1;
  for (uint64_t i = 0; i + 1 < tracks; ++i) {
    if (track_value(i + 1) > 0) {
      lower = i;
      break;
    }
  }
  uint64_t upper = tracks - 1;
  while (upper > 0 && track_value(upper - 1) >= 0) --upper;

  auto read_track = [&](uint64_t i) {
    std::vector<float> v(size_t(sizes), 0.0f);
    uint64_t off = values_offset(i);
    // A track whose values run past the table's end stays all zeros; the table itself is still
    // used.
    if (off + 2 * sizes <= n) {
      for (uint64_t k = 0; k < sizes; ++k) v[size_t(k)] = read_i16(t, size_t(off + 2 * k));
    }
    return v;
  };
  std::vector<float> lo = read_track(lower);
  std::vector<float> hi = upper != lower ? read_track(upper) : std::vector<float>();
  float f = 0.0f;
  // f is where 0 lies between the two tracks: for -1 and 1 it is 0.5, so values -20 and 10 blend
  // to -5.
  if (upper != lower) {
    float d = track_value(upper) - track_value(lower);
    f = std::fabs(d) < 0x1p-23f ? 0.0f : -track_value(lower) / d;
  }
  auto table = std::make_shared<TrackingTable>();
  table->units_per_em = upem;
  for (size_t i = 0; i < lo.size() && i < sizes; ++i) {
    float size = read_fixed(t, size_t(size_off + 4 * i));
    float value = i < hi.size() ? lo[i] + (hi[i] - lo[i]) * f : lo[i];
    table->points.emplace_back(size, value);
  }
  return table;
}

}  // namespace

SharedTrackingTable face_tracking_table(TextState& state, const FontFace& face) {
  auto key = std::pair{face.blob_id, face.index};
  if (auto it = state.face_tracking.find(key); it != state.face_tracking.end()) return it->second;
  SharedTrackingTable t = face.data ? parse_tracking(face.data->bytes, face.index) : nullptr;
  // Null is stored too, so a face without a usable table isn't parsed again.
  state.face_tracking.emplace(key, t);
  return t;
}

SharedTrackingTable style_tracking_table(TextState& state, const FontFamilyKind& family, uint8_t italic, float weight) {
  StyleKey key = style_key(family, italic, weight);
  if (auto it = state.style_tracking.find(key); it != state.style_tracking.end()) return it->second;
  SharedTrackingTable t;
  if (auto face = select_font_face(state, family, italic, weight)) t = face_tracking_table(state, *face);
  state.style_tracking.emplace(std::move(key), t);
  return t;
}

float tracking_value_at(const TrackingTable& table, float x) {
  const auto& p = table.points;
  if (p.empty()) return 0.0f;
  // Relies on points in ascending size: with (10, 0) and (20, -10), size 15 gives -5.
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].first >= x) {
      if (i == 0) return p[0].second;
      auto [x0, y0] = p[i - 1];
      auto [x1, y1] = p[i];
      if (std::fabs(x1 - x0) < 0x1p-23f) return (y0 + y1) * 0.5f;
      return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
  }
  return p.back().second;
}

float tracking_adjustment(float s, float k, float base_size, std::optional<float> optical_size, float letter_spacing,
                          bool tracking_on, const TrackingTable* table) {
  const float px = s * k;
  float l = px / k;
  // The optical size stands in for the base size and other sizes scale with it: base 10, optical
  // 12 and size 20 give 24.
  if (optical_size) l = std::fabs(l - base_size) <= 0.000001f * base_size ? *optical_size : l * *optical_size / base_size;
  if (!table) return letter_spacing;
  const float c = tracking_value_at(*table, px);
  const float b = tracking_on ? tracking_value_at(*table, l) : 0.0f;
  // The reference value is truncated but the device value rounded: s 10, k 2, 1000 units per em, b
  // 12.7 and c -3.5 add 20 × (12 + 4) / 1000 / 2 = 0.16.
  return letter_spacing + ((px * (std::trunc(b) - std::round(c))) / table->units_per_em) / k;
}

}  // namespace zarn
