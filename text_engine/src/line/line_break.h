#pragma once
// The line breaker: cuts a layout's items into lines at a maximum width, one line per step,
// and the horizontal placement of the finished lines.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "text_engine/src/line/line_height.h"

namespace text_engine {

struct LineState {
  uint64_t item_start = 0;
  uint32_t first_cluster = 0, last_cluster = 0;
  uint32_t cluster_index = 0;
  uint32_t spaces = 0;
  uint8_t last_no_wrap = 0;
};

// A recorded break opportunity: the line as it stood there.
struct BreakPoint {
  LineState line;
  LineMetrics scalars;  // visited and groups left empty; their lengths below
  size_t visited_len = 0, groups_len = 0;
};

struct LineBreaker {
  TextLayout* layout = nullptr;
  std::vector<LineRecord> lines;
  std::vector<LineItem> line_items;
  std::vector<LineGroup> line_groups;
  LineState line;
  LineMetrics metrics;
  std::optional<BreakPoint> wrap_point, forced_point;
  double y = 0;
  float line_start_x = 0, layout_max_advance = 0, line_max_advance = 0;
  bool done = false;
};

struct CommittedLine {
  BreakReason reason = BreakReason::End;
  float height = 0, baseline = 0, offset = 0, indent = 0, advance = 0, trailing_whitespace = 0;
  float start_x = 0, end_x = 0, top = 0, bottom = 0, ink_top = 0, ink_bottom = 0;
  double y_before = 0, y_after = 0;
};

struct OutOfFlowBox {
  uint64_t id = 0;
  uint64_t index = 0;
  float x = 0;
};

using BreakResult = std::variant<std::monostate, CommittedLine, OutOfFlowBox>;

LineBreaker line_breaker_new(TextLayout& layout);
BreakResult break_next_line(LineBreaker& b);
// Steps past a box: the in-flow kind gets its shift and extents, any other kind only moves on.
void append_inline_box(LineBreaker& b, uint64_t box_index, float new_x);
void line_breaker_finish(LineBreaker& b);
// Breaks the whole text at one width (none: unbounded).
void break_all_lines(TextLayout& layout, std::optional<float> max_width);

struct TrailingWhitespace {
  float width = 0;
  uint32_t start = kNoCluster;
  uint32_t spaces = 0;
  float hang = 0;
};
TrailingWhitespace measure_trailing_whitespace(const TextLayout& layout, std::span<const LineItem> items,
                                               float hang_limit);

// 0 start, 1 end, 2 left, 3 centre, 4 right, 5 justify.
void align_lines(TextLayout& layout, uint8_t alignment);

}  // namespace text_engine
