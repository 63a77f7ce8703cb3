#pragma once
// The ranged style builder: properties pushed over byte ranges resolve into style runs (a
// later push wins where it overlaps an earlier one), each run's ResolvedStyle, StyleRecord and
// SpanMetrics, and the inline boxes; then the text is analysed, shaped and handed over as a
// TextLayout without lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text_engine/src/line/layout.h"

namespace text_engine {

// Every value a style run can carry; style 0, the root, is the defaults with every push that
// covers the whole text.
struct StyleProps {
  std::vector<FamilyId> families;
  std::string language;
  float font_size = 16.0f;
  float weight = 400.0f;
  float width = 1.0f;
  FontStyle slant = FontStyle::Normal;
  std::vector<Feature> features;
  std::vector<Variation> variations;
  LineHeight line_height;
  float letter_spacing = 0, word_spacing = 0;
  uint8_t overflow_wrap = 0, no_wrap = 0, white_space = 0;
  uint8_t word_option = 0, strictness = 2, wrap_mode = 0;
  uint32_t brush = 0;
  // Length shifts the baseline up by the length, sub- and superscript by a share of the root
  // font size; top and bottom align the run's line box with the line's.
  VerticalAlign vertical_align = VerticalAlign::Length;
  float vertical_align_length = 0;
  bool operator==(const StyleProps&) const = default;
};

enum class StyleProp : uint8_t {
  Families, Language, FontSize, Weight, Width, Slant, Features, Variations, LineHeight, LetterSpacing,
  WordSpacing, OverflowWrap, NoWrap, WhiteSpace, WordOption, Strictness, WrapMode, Brush, VerticalAlign,
};
constexpr size_t kStylePropCount = size_t(StyleProp::VerticalAlign) + 1;

struct StylePush {
  uint64_t start = 0, end = 0;
  StyleProp prop = StyleProp::Brush;
  StyleProps value;  // only the pushed property is read
};

struct StyleBuilder {
  std::string text;
  std::vector<StylePush> pushes;
  std::vector<InlineBox> boxes;
  uint8_t base_direction = 0;  // 0 automatic, 1 left-to-right, 2 right-to-left
  bool round_metrics = false;
  float indent = 0;
  uint8_t indent_each_line = 0, indent_hanging = 0;

  // Pushes one property over [start, end), clamped to the text; `value` carries it.
  void push(StyleProp prop, const StyleProps& value, uint64_t start = 0, uint64_t end = ~uint64_t(0));
  void push_families(std::vector<FamilyId> f, uint64_t start = 0, uint64_t end = ~uint64_t(0));
  void push_font_size(float size, uint64_t start = 0, uint64_t end = ~uint64_t(0));
  void push_line_height(LineHeight lh, uint64_t start = 0, uint64_t end = ~uint64_t(0));
  void push_brush(uint32_t brush, uint64_t start = 0, uint64_t end = ~uint64_t(0));
  void push_vertical_align(VerticalAlign align, float length = 0, uint64_t start = 0, uint64_t end = ~uint64_t(0));
};

struct StyleRun {
  uint64_t start = 0, end = 0;
  uint32_t style = 0;
};

struct ResolvedStyles {
  std::vector<StyleProps> props;  // per style index
  std::vector<StyleRun> runs;     // in text order, covering the text
};

// Sweeps the pushes once in text order (n log n in pushes plus runs): for each property the
// latest push that covers a stretch gives its value.
ResolvedStyles resolve_style_runs(const StyleBuilder& b);

ResolvedStyle to_resolved_style(const StyleProps& p);
StyleRecord to_style_record(const StyleProps& p);
// The span's metrics from the first face of its family stack (zero extents without one), with
// its vertical alignment: a baseline shift, or (top, bottom) a line-relative group of its own.
SpanMetrics span_metrics_for(const FontCollection& fonts, const StyleProps& p, bool round_metrics);
void apply_vertical_align(SpanMetrics& m, const StyleProps& p, uint32_t style, float root_font_size, bool round_metrics);

// Analyses and shapes the builder's text; the layout has no lines yet.
TextLayout shape_layout(const FontCollection& fonts, LayoutContext& ctx, const StyleBuilder& b);

// shape_layout, every line broken at the width (none: unbounded), then aligned.
TextLayout build_layout(const FontCollection& fonts, LayoutContext& ctx, const StyleBuilder& b,
                        std::optional<float> max_width, uint8_t alignment = 0);

}  // namespace text_engine
