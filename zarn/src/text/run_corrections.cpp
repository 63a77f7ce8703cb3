/*
 * Compares a shaped layout with what was assumed before its faces were known, and shapes the whole
 * request again where the two disagree. Line heights go first; letter spacing is then measured on
 * the layout that results, and the last shaping carries both. Together with the caller's first
 * shaping, a build shapes at most three times. Runs are measured in device px, while the ranges
 * handed to shaping are in logical px.
 */
#include "zarn/src/text/run_corrections.h"

#include <cmath>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/text/trak.h"

namespace zarn {

namespace {

void append_range(std::vector<SpacingRange>& out, uint64_t start, uint64_t end, float value) {
  if (!out.empty() && out.back().end == start && out.back().value == value) {
    out.back().end = end;
  } else {
    out.push_back(SpacingRange{start, end, value});
  }
}

bool all_white_space(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (!is_white_space(utf8_next(s, i))) return false;
  }
  return true;
}

// The first span holding `at` that must fit the base line box: monospace, or white space set
// smaller than the base size.
const TextSpan* qualifying_span(const CorrectionInputs& in, uint64_t at, float base_size) {
  const std::string_view text = in.request.text;
  for (const TextSpan& s : in.spans) {
    if (at < s.start || at >= s.end) continue;
    if (s.monospace) return &s;
    if (s.size && *s.size < base_size && s.end <= text.size() && all_white_space(text.substr(s.start, s.end - s.start))) {
      return &s;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<SpacingRange> monospace_line_heights(const CorrectionInputs& in, const TextLayoutData& layout) {
  std::vector<SpacingRange> out;
  const float s = in.style.size, k = in.scale;
  if (!in.base_metrics || !(s > 0) || !(k > 0)) return out;
  const float lh = (in.style.line_height > 0 ? in.style.line_height : 1.25f * s) * k;
  const float ra = std::round(in.base_metrics->first * s * k), rd = std::round(in.base_metrics->second * s * k);
  // Half the space left over, rounded down, goes above the ascent. With size 16, scale 1, line
  // height 20 and rounded metrics 15 and 4, the baseline lies at 15 with 5 below.
  const float baseline = std::floor((lh - ra - rd) * 0.5f) + ra;
  const float below = lh - baseline;
  for (const text_engine::RunRecord& run : layout.data.runs) {
    const TextSpan* span = qualifying_span(in, run.byte_start, s);
    if (!span || run.font_size > s * k + 0.001f) continue;
    // A span with its own size gets a line height in proportion: 12 px in a 16 px text with height
    // 20 gives 15.
    const float lh2 = span->size ? run.font_size * lh / (s * k) : lh;
    const float ra2 = std::round(run.ascent), rd2 = std::round(run.descent);
    float x = std::floor((lh2 - ra2 - rd2) * 0.5f);
    if (baseline >= ra2 + x && below >= lh2 - (ra2 + x)) continue;
    float value = 0;
    // Each step lifts the run by one px until it fits. In the example above, a run of 17 and 4
    // starts at x = -1 and reaches 16 over the baseline, too high; x = -2 gives 15, h = 17 and a
    // height of 18.984375. Staying less than 2 above h makes halving and rounding down lead back
    // to the same x.
    for (int attempt = 0; attempt < 64; ++attempt, x -= 1) {
      const float h = ra2 + rd2 + 2 * x;
      const float candidate = std::min({lh2, below + ra2 + x, h + 1.984375f});
      if (candidate > 0 && baseline >= ra2 + x && candidate >= h) {
        value = candidate;
        break;
      }
    }
    append_range(out, run.byte_start, run.byte_end, value / k);
  }
  return out;
}

std::vector<SpacingRange> face_letter_spacing(const CorrectionInputs& in, const TextLayoutData& layout, bool& differs) {
  std::vector<SpacingRange> out;
  differs = false;
  const float s = in.style.size, k = in.scale;
  for (const text_engine::RunRecord& run : layout.data.runs) {
    const text_engine::LayoutFont& font = layout.data.fonts.at(run.font);
    float value = 0;
    if (font.blob && k != 0) {
      const SharedTrackingTable table = face_tracking_table(in.state, FontFace{font.blob, font.blob->id, font.index, {}});
      if (table) {
        const float logical = run.font_size / k;
        float ref = logical;
        // A run at the base size takes the set optical size, others scale with it: 20 set for base
        // 16 makes 40 for a run of 32.
        if (in.optical_size) {
          ref = std::fabs(logical - s) <= 1e-6f * s ? *in.optical_size : logical * *in.optical_size / s;
        }
        const float t_dev = tracking_value_at(*table, run.font_size);
        const float t_ref = in.tracking_on ? tracking_value_at(*table, ref) : 0.0f;
        value = run.font_size * (std::trunc(t_ref) - std::round(t_dev)) / table->units_per_em / k;
      }
    }
    const float spacing = value + in.style.letter_spacing;
    float assumed = in.base_letter_spacing;
    // Finds the value the first shaping used: the last span over the run's start whose spacing
    // differs, else the base value.
    for (size_t i = 0; i < in.spans.size() && i < in.span_spacing.size(); ++i) {
      const TextSpan& sp = in.spans[i];
      if (sp.start <= run.byte_start && run.byte_start < sp.end && in.span_spacing[i].differs) {
        assumed = in.span_spacing[i].value;
      }
    }
    if (std::fabs(spacing - assumed) > 0.0001f) differs = true;
    // Every run is recorded, even one that matches, because the ranges serve the whole text once a
    // single run differs.
    append_range(out, run.byte_start, run.byte_end, spacing);
  }
  return out;
}

void apply_shaping_corrections(const CorrectionInputs& in, TextLayoutData& layout) {
  TextState& st = in.state;
  const std::vector<SpacingRange> heights = monospace_line_heights(in, layout);
  if (!heights.empty()) {
    layout = shape_styled_text(in.request, st.layout_context, st.collection, ShapeRanges{{}, in.tab_spacing, heights});
  }
  bool differs = false;
  const std::vector<SpacingRange> spacing = face_letter_spacing(in, layout, differs);
  if (differs) {
    // The heights are passed again, since this shaping replaces the layout that had them.
    layout = shape_styled_text(in.request, st.layout_context, st.collection, ShapeRanges{spacing, in.tab_spacing, heights});
  }
}

}  // namespace zarn
