#pragma once
// The vertical metrics of the line being built: span chains, run extents, inline boxes with
// their alignment, line-relative alignment groups, and from them the line height.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "text_engine/src/line/layout.h"

namespace text_engine {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();

struct AlignGroup {
  float box_above = kNegInf, box_below = kNegInf, content_above = kNegInf, content_below = kNegInf;
  uint32_t key = 0;
  float height() const;
};

struct LineMetrics {
  uint64_t last_item = ~uint64_t(0);
  uint32_t last_style = 0;
  float box_above = kNegInf, box_below = kNegInf, content_above = kNegInf, content_below = kNegInf;
  float group_height = 0, top_height = 0, bottom_height = 0;
  bool has_content = false;
  float x = 0;
  bool too_tall = false;
  float max_height = kUnbounded;
  uint64_t item_index = 0;  // the breaker's position in the layout items
  uint64_t item_end = 0;    // the end of the line's item range
  std::vector<uint32_t> visited;     // styles whose span chain the line has merged, in order
  std::vector<uint32_t> visited_at;  // per style: its place in `visited` + 1, 0 when absent
  std::vector<AlignGroup> groups;
  uint64_t committed = 0;
};

void reset_line_metrics(LineMetrics& m, const TextLayout& layout);
// Forgets the styles merged after the first `len` (back to a break opportunity).
void truncate_visited(LineMetrics& m, size_t len);
void merge_span_chain(LineMetrics& m, const TextLayout& layout, uint32_t style);
// One cluster of a text run; `chars` may be empty to give a line a run's metrics.
void add_cluster_metrics(LineMetrics& m, const TextLayout& layout, uint64_t item, uint64_t run, uint32_t style,
                         std::span<const TextChar> chars);
float inline_box_shift(InlineBox& box, const TextLayout& layout);
void add_inline_box(LineMetrics& m, const InlineBox& box, float shift, float above, float below, uint32_t key,
                    bool round_metrics, float new_x);
AlignGroup merge_align_group(LineMetrics& m, uint32_t key, float e0, float e1, float e2, float e3, float shift);
std::vector<AlignGroup> collect_align_groups(const LineMetrics& m);
float line_height(const LineMetrics& m);
void update_too_tall(LineMetrics& m);

// Half away from zero, as every rounded metric is.
inline float round_half_away(float v) { return std::round(v); }

}  // namespace text_engine
