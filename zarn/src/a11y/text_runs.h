#pragma once
// Text runs: one child node per laid-out line of readable text (selectable text and fields),
// with each character's byte length, position and width, the word lengths and the line's box,
// so that a reader can go by character, word and line. A field also reports its selection.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "text_engine/src/line/a11y_runs.h"
#include "zarn/src/a11y/emit.h"

namespace zarn {

// Runs and links fill the low 16 bits of the element's id; both stop before their ranges end.
inline constexpr uint64_t kA11yMaxRuns = 32767;

// The element's runs; empty when it has none to offer.
std::vector<text_engine::A11yTextRun> a11y_element_text_runs(const A11yView& v, uint32_t index);

// Adds the run children and the text selection to the element's node and appends the run nodes.
void a11y_add_text_nodes(const A11yView& v, uint32_t index, std::array<float, 2> scroll_offset, uint64_t node_id,
                         A11yNode& node, std::vector<A11yEmittedNode>& extra, uint64_t fingerprint);

// Each link's rectangles in window logical pixels (unscrolled), in the text's link order.
std::vector<std::vector<std::array<double, 4>>> a11y_link_rects(const A11yView& v, uint32_t index);

struct A11yRunPosition {
  size_t run = 0;
  uint64_t character = 0;
};
// The run and character that a byte offset of the displayed text falls in.
std::optional<A11yRunPosition> a11y_text_position(const std::vector<text_engine::A11yTextRun>& runs, uint64_t offset);

}  // namespace zarn
