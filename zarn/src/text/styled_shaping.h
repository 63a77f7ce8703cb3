#pragma once
// Styled shaping: the system's style vocabulary (base style, spans, tracking, hidden axes, tab
// stops, fallback stacks, inline objects) pushed into the text engine's ranged style builder,
// shaped and broken into lines.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "text_engine/src/itemize.h"
#include "zarn/src/text/hidden_axes.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/line_break.h"
#include "zarn/src/text/settings_text.h"
#include "zarn/src/text/span.h"

namespace zarn {

using FamilyStack = std::vector<text_engine::FamilyId>;

// A byte range with a value in logical px.
struct SpacingRange {
  uint64_t start = 0;
  uint64_t end = 0;
  float value = 0;
};

// The space one inline object reserves: a box as wide as `advance` at its start and one as
// wide as `leading` at its end (device px).
struct InlineObjectBox {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t object_index = 0;
  uint32_t advance = 0;
  uint32_t leading = 0;
};

// A range shaped with one of the four emoji and mathematical stacks (index below 4).
struct StackRange {
  uint64_t start = 0;
  uint64_t end = 0;
  uint8_t stack = 0;
};

struct SpanSpacing {
  bool differs = false;  // differs from the base letter spacing
  float value = 0;
};

struct ShapeRequest {
  std::string_view text{};
  float scale = 1.0f;
  BaseDirection direction = BaseDirection::None;
  std::span<const text_engine::FamilyId> base_stack{};
  std::optional<std::string> locale{};
  const TextStyle* style = nullptr;
  float base_letter_spacing = 0;
  std::span<const SpanSpacing> span_letter_spacing{};  // one per span
  bool monospace_text = false;
  std::span<const FeatureSetting> monospace_features{};
  std::span<const FeatureSetting> parsed_features{};
  bool trak_given = false;
  std::span<const VariationSetting> base_axes{};
  bool break_anywhere = false;
  std::span<const TextSpan> spans{};
  std::span<const text_engine::FamilyId> monospace_stack{};
  std::span<const SharedVariations> span_axes{};  // one per span
  std::span<const StackRange> stack_ranges{};
  std::array<std::optional<FamilyStack>, 4> range_stacks{};
  std::span<const InlineObjectBox> boxes{};
  LineBreakParams line_break{};
};

struct ShapeRanges {
  std::span<const SpacingRange> letter_spacing;
  std::span<const SpacingRange> tab_spacing;  // word spacing of the space that stands for a tab
  std::span<const SpacingRange> line_height;  // absolute
};

TextLayoutData shape_styled_text(const ShapeRequest& request, text_engine::LayoutContext& context,
                                 const text_engine::FontCollection& fonts, const ShapeRanges& ranges);

std::vector<FeatureSetting> join_feature_lists(std::span<const FeatureSetting> first,
                                               std::span<const FeatureSetting> second);

// The style's own variation settings with 'opsz' set by its optical-size rule at `size`.
std::vector<VariationSetting> style_variation_list(const TextStyle& style, float size);

// Appends each axis whose tag the list did not hold before the call.
std::vector<VariationSetting> append_missing_axes(std::vector<VariationSetting> list,
                                                  std::span<const VariationSetting> axes);

}  // namespace zarn
