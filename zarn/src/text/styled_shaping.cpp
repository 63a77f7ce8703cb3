/*
 * Turns a ShapeRequest into a sequence of pushes on the engine's StyleBuilder, has the engine
 * shape it and breaks the result into lines. Pusher does the pushing in four steps: the whole
 * text, the spans, the ranges and the object boxes. A later push wins over an earlier one, so the
 * order of the steps is the order of precedence. Lengths in logical px are multiplied by the
 * request's scale on their way into the builder, while the object boxes come in device px already.
 */
#include "zarn/src/text/styled_shaping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/src/line/style_builder.h"
#include "zarn-base/src/log.h"

namespace zarn {

namespace {

using text_engine::LineHeight;
using text_engine::LineHeightKind;
using text_engine::StyleBuilder;
using text_engine::StyleProp;
using text_engine::StyleProps;

constexpr uint32_t kOpsz = text_engine::tag('o', 'p', 's', 'z');

// A NaN fails both comparisons, so it is refused along with zero, negative numbers and infinity.
bool positive_finite(float v) { return v > 0.0f && v <= std::numeric_limits<float>::max(); }

// The result is in logical px and callers scale it: a size of 16 with no line height set gives 20.
float base_line_height(const TextStyle& s) { return s.line_height > 0 ? s.line_height : 1.25f * s.size; }

std::vector<text_engine::Variation> engine_variations(std::span<const VariationSetting> v) {
  std::vector<text_engine::Variation> out;
  out.reserve(v.size());
  for (const VariationSetting& s : v) out.push_back({s.tag, s.value});
  return out;
}

// The four-iterator form compares lengths as well. Order counts too: the same axes listed in
// another order are not the same.
bool same_axes(std::span<const VariationSetting> a, std::span<const VariationSetting> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::span<const VariationSetting> axes_of(const SharedVariations& v) {
  if (!v) return {};
  return *v;
}

// One shaping's pushes, in the order the builder resolves them (a later push wins).
struct Pusher {
  const ShapeRequest& r;
  const TextStyle& style;
  StyleBuilder& b;

  // The default range runs to the largest uint64_t, so whole_text can push without knowing the
  // text's length.
  void value(StyleProp prop, const StyleProps& v, uint64_t start = 0, uint64_t end = ~uint64_t(0)) {
    b.push(prop, v, start, end);
  }
  void families(std::span<const text_engine::FamilyId> f, uint64_t start = 0, uint64_t end = ~uint64_t(0)) {
    b.push_families(std::vector<text_engine::FamilyId>(f.begin(), f.end()), start, end);
  }
  void features(std::vector<FeatureSetting> f, uint64_t start = 0, uint64_t end = ~uint64_t(0)) {
    StyleProps v;
    v.features = std::move(f);
    value(StyleProp::Features, v, start, end);
  }
  void variations(std::span<const VariationSetting> list, uint64_t start = 0, uint64_t end = ~uint64_t(0)) {
    StyleProps v;
    v.variations = engine_variations(list);
    value(StyleProp::Variations, v, start, end);
  }
  void letter_spacing(float px, uint64_t start = 0, uint64_t end = ~uint64_t(0)) {
    StyleProps v;
    v.letter_spacing = px * r.scale;
    value(StyleProp::LetterSpacing, v, start, end);
  }
  // Unlike letter_spacing this applies no scale: an absolute height must come in scaled, and a
  // relative factor needs none.
  void line_height(LineHeight lh, uint64_t start = 0, uint64_t end = ~uint64_t(0)) {
    b.push_line_height(lh, start, end);
  }

  // Spans marked as not differing can be passed over, because they carry the base spacing, which
  // the first test has found to be 0.
  bool letter_spacing_present(std::span<const SpacingRange> letter) const {
    if (r.base_letter_spacing != 0) return true;
    for (const SpanSpacing& s : r.span_letter_spacing) {
      if (s.differs && s.value != 0) return true;
    }
    return std::any_of(letter.begin(), letter.end(), [](const SpacingRange& x) { return x.value != 0; });
  }

  void whole_text(std::span<const SpacingRange> letter) {
    families(r.base_stack);
    StyleProps v;
    v.language = r.locale.value_or(std::string());
    value(StyleProp::Language, v);
    b.push_font_size(style.size * r.scale);
    v.weight = style.weight;
    value(StyleProp::Weight, v);
    if (style.italic) {
      v.slant = text_engine::FontStyle::Italic;
      value(StyleProp::Slant, v);
    }
    // One feature list at most is pushed for the whole text. Monospace text takes its own list and
    // leaves parsed_features out.
    if (r.monospace_text) {
      features({r.monospace_features.begin(), r.monospace_features.end()});
    } else if (letter_spacing_present(letter) && style.letter_spacing == 0) {
      // Tracking from the font alone keeps the ligatures that letter spacing would turn off.
      const FeatureSetting keep[] = {{text_engine::tag('l', 'i', 'g', 'a'), 1}, {text_engine::tag('c', 'l', 'i', 'g'), 1}};
      features(join_feature_lists(keep, r.parsed_features));
    } else if (r.trak_given || !style.feature_settings().empty()) {
      features({r.parsed_features.begin(), r.parsed_features.end()});
    }
    // The style's own settings come first and the base axes only fill in tags it lacks. The
    // optical size is taken from the unscaled size, so it does not change with r.scale.
    const std::vector<VariationSetting> vars = append_missing_axes(style_variation_list(style, style.size), r.base_axes);
    if (!vars.empty()) variations(vars);
    line_height(LineHeight{LineHeightKind::Absolute, base_line_height(style) * r.scale});
    if (r.break_anywhere) {
      v.overflow_wrap = 1;
      value(StyleProp::OverflowWrap, v);
    }
    if (r.base_letter_spacing != 0) letter_spacing(r.base_letter_spacing);
  }

  void spans() {
    const uint64_t len = r.text.size();
    for (size_t i = 0; i < r.spans.size(); ++i) {
      const TextSpan& s = r.spans[i];
      // Ranges are cut to the text: in a text of 8 bytes a span from 5 to 20 becomes 5 to 8, and
      // one that starts at 8 or later is skipped.
      const uint64_t start = std::min<uint64_t>(s.start, len), end = std::min<uint64_t>(s.end, len);
      if (end <= start) continue;
      // Brush numbers are the span's index plus one, so 0 never stands for a span.
      b.push_brush(uint32_t(i + 1), start, end);
      if (s.monospace) {
        families(r.monospace_stack, start, end);
        features({r.monospace_features.begin(), r.monospace_features.end()}, start, end);
      }
      StyleProps v;
      if (s.weight) {
        v.weight = *s.weight;
        value(StyleProp::Weight, v, start, end);
      }
      if (s.italic) {
        v.slant = text_engine::FontStyle::Italic;
        value(StyleProp::Slant, v, start, end);
      }
      if (s.size) {
        b.push_font_size(*s.size * r.scale, start, end);
        // The span keeps the base style's ratio of line height to size.
        const float factor = style.size > 0 ? base_line_height(style) / style.size : 1.25f;
        // With a base size of 16 and a line height of 24 the factor is 1.5, and a span of 20 px
        // gets lines of 30 px.
        line_height(LineHeight{LineHeightKind::FontSizeRelative, factor}, start, end);
      }
      const std::span<const VariationSetting> axes = axes_of(r.span_axes[i]);
      // The base list stays in force unless the span's size moves an automatic optical size or its
      // axes differ. When either holds, the full list is built again, style settings included,
      // because this push takes the place of the base one.
      if ((s.size && style.optical_size.kind == OpticalSizeKind::Auto) || !same_axes(axes, r.base_axes)) {
        variations(append_missing_axes(style_variation_list(style, s.size.value_or(style.size)), axes), start, end);
      }
      // A differing value of 0 is pushed as well; it is what cancels the base spacing inside the
      // span.
      if (r.span_letter_spacing[i].differs) letter_spacing(r.span_letter_spacing[i].value, start, end);
    }
  }

  void ranges(const ShapeRanges& ranges) {
    for (const SpacingRange& x : ranges.line_height) {
      line_height(LineHeight{LineHeightKind::Absolute, x.value * r.scale}, x.start, x.end);
    }
    for (const StackRange& x : r.stack_ranges) {
      // range_stacks has four entries, so the index is checked before it is used. A stack that is
      // absent still pushes an empty family list over its range.
      if (x.stack >= 4) fatal("a family stack index of 4 or more");
      const std::optional<FamilyStack>& stack = r.range_stacks[x.stack];
      families(stack ? std::span<const text_engine::FamilyId>(*stack) : std::span<const text_engine::FamilyId>(),
               x.start, x.end);
    }
    for (const SpacingRange& x : ranges.letter_spacing) letter_spacing(x.value, x.start, x.end);
    for (const SpacingRange& x : ranges.tab_spacing) {
      StyleProps v;
      v.word_spacing = x.value * r.scale;
      value(StyleProp::WordSpacing, v, x.start, x.end);
    }
  }

  void boxes() {
    // Each object yields two boxes, one at its start and one at its end, with ids derived from the
    // same object index. The widths are device px and are not scaled again.
    for (const InlineObjectBox& o : r.boxes) {
      text_engine::InlineBox open;
      open.id = object_open_box(o.object_index);
      open.position = o.start;
      open.width = float(o.advance);
      b.boxes.push_back(open);
      text_engine::InlineBox close;
      close.id = object_close_box(o.object_index);
      close.position = o.end;
      close.width = float(o.leading);
      b.boxes.push_back(close);
    }
  }
};

}  // namespace

// Duplicates are kept: a tag in both lists appears twice, the entry from the second list later.
std::vector<FeatureSetting> join_feature_lists(std::span<const FeatureSetting> first,
                                               std::span<const FeatureSetting> second) {
  std::vector<FeatureSetting> out;
  out.reserve(first.size() + second.size());
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

std::vector<VariationSetting> style_variation_list(const TextStyle& style, float size) {
  std::vector<VariationSetting> out;
  for (const VariationEntry& e : parse_variation_entries(style.variation_settings())) {
    std::string_view t = e.value;
    if (t.empty()) continue;
    // from_chars accepts no leading plus sign, so it is taken off first.
    if (t.front() == '+') t.remove_prefix(1);
    float v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The number has to fill the whole value: "12px" stops at the p and the entry is dropped.
    if (ec != std::errc() || end != t.data() + t.size()) continue;
    out.push_back({e.tag, v});
  }
  auto has_opsz = [&] { return std::any_of(out.begin(), out.end(), [](const VariationSetting& s) { return s.tag == kOpsz; }); };
  switch (style.optical_size.kind) {
    case OpticalSizeKind::Auto:
      // An 'opsz' written in the settings wins over the automatic one; otherwise a size of 14 adds
      // 'opsz' 14.
      if (!has_opsz() && positive_finite(size)) out.push_back({kOpsz, size});
      break;
    case OpticalSizeKind::FromSettings:
      break;
    default:
      // A fixed optical size replaces what the settings say. If the fixed value is not positive
      // and finite, the list ends up with no 'opsz' at all.
      std::erase_if(out, [](const VariationSetting& s) { return s.tag == kOpsz; });
      if (positive_finite(style.optical_size.value)) out.push_back({kOpsz, style.optical_size.value});
      break;
  }
  return out;
}

std::vector<VariationSetting> append_missing_axes(std::vector<VariationSetting> list,
                                                  std::span<const VariationSetting> axes) {
  // Only the entries present at the start are searched, so a tag that occurs twice in axes is
  // appended twice. A count is kept rather than an iterator, since push_back may move the list. A
  // list with wght 500 and axes wght 400, opsz 14 gives wght 500, opsz 14.
  const size_t before = list.size();
  for (const VariationSetting& a : axes) {
    const bool held =
        std::any_of(list.begin(), list.begin() + long(before), [&](const VariationSetting& s) { return s.tag == a.tag; });
    if (!held) list.push_back(a);
  }
  return list;
}

TextLayoutData shape_styled_text(const ShapeRequest& r, text_engine::LayoutContext& context,
                                 const text_engine::FontCollection& fonts, const ShapeRanges& ranges) {
  const TextStyle& style = r.style ? *r.style : default_text_style();
  // Pusher::spans reads both arrays at the span's index without a further check. Extra entries do
  // no harm.
  if (r.span_letter_spacing.size() < r.spans.size() || r.span_axes.size() < r.spans.size()) {
    fatal("styled shaping needs one spacing and one axis entry per span");
  }
  StyleBuilder b;
  b.text.assign(r.text);
  b.base_direction = uint8_t(r.direction);
  b.round_metrics = true;
  Pusher p{r, style, b};
  // General before particular: spans override the whole text, and ranges override the spans they
  // overlap.
  p.whole_text(ranges.letter_spacing);
  p.spans();
  p.ranges(ranges);
  p.boxes();
  TextLayoutData layout = text_engine::shape_layout(fonts, context, b);
  // The builder's copy may hold a secret (a revealed password field).
  std::memset(b.text.data(), 0, b.text.size());
  // Lines are broken after shaping, from the finished layout and the request's parameters alone.
  break_text_lines(layout, r.line_break);
  return layout;
}

}  // namespace zarn
