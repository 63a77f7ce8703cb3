#pragma once
// Tracking tables ('trak'): per point size, the spacing correction of the normal track.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "zarn/src/text/span.h"

namespace zarn {

struct TextState;
struct FontFace;

struct TrackingTable {
  std::vector<std::pair<float, float>> points;  // (size in points, value in font units)
  float units_per_em = 1000.0f;                 // never 0
};

using SharedTrackingTable = std::shared_ptr<const TrackingTable>;  // null: the face has none

SharedTrackingTable face_tracking_table(TextState& state, const FontFace& face);
SharedTrackingTable style_tracking_table(TextState& state, const FontFamilyKind& family, uint8_t italic, float weight);

// The table's value at a size: linear between the points around it, clamped outside.
float tracking_value_at(const TrackingTable& table, float size);

// The letter spacing (logical px) for font size s at scale k: A plus the face's tracking at
// the reference size (the logical size, or the fixed optical size) minus its tracking at the
// device size.
float tracking_adjustment(float s, float k, float base_size, std::optional<float> optical_size, float letter_spacing,
                          bool tracking_on, const TrackingTable* table);

}  // namespace zarn
