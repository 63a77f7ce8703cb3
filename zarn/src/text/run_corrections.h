#pragma once
// Corrections after the first shaping of a full build, each shaping again only when needed:
// monospace runs get line heights that keep them inside the proportional text's line box,
// and every run gets the tracking of the face it really uses (fallback faces differ).
#include <optional>
#include <span>
#include <utility>

#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/styled_shaping.h"

namespace zarn {

struct TextState;

struct CorrectionInputs {
  TextState& state;
  const ShapeRequest& request;
  const TextStyle& style;
  std::span<const TextSpan> spans{};
  float scale = 1.0f;
  std::optional<std::pair<float, float>> base_metrics{};  // ascent, descent in em of the base face
  float base_letter_spacing = 0;
  std::span<const SpanSpacing> span_spacing{};
  std::optional<float> optical_size{};
  bool tracking_on = true;
  std::span<const SpacingRange> tab_spacing{};
};

// The line-height ranges (logical px) that fit monospace runs into the base line box.
std::vector<SpacingRange> monospace_line_heights(const CorrectionInputs& in, const TextLayoutData& layout);

// The letter-spacing ranges (logical px) of each run's own face; `differs` when some run's
// spacing is not what shaping assumed.
std::vector<SpacingRange> face_letter_spacing(const CorrectionInputs& in, const TextLayoutData& layout, bool& differs);

void apply_shaping_corrections(const CorrectionInputs& in, TextLayoutData& layout);

}  // namespace zarn
