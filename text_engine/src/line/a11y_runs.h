#pragma once
// Accessibility text runs: one per laid-out line, with the byte length, position and width of
// every atom, the word starts and the line's bounds.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_engine/src/line/layout.h"

namespace text_engine {

struct A11yTextRun {
  uint64_t start = 0, end = 0;  // in the element's text
  std::string text;             // the line's display text (bullets for a secure field)
  std::vector<uint8_t> char_lengths;
  std::vector<float> char_positions;
  std::vector<float> char_widths;
  std::vector<uint8_t> word_starts;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One laid-out paragraph of an element's text; a single layout is one paragraph at y 0.
struct A11yParagraph {
  const TextLayout* layout = nullptr;
  double y = 0;
  uint64_t byte_offset = 0;  // where the paragraph's bytes start in the element's text
};

struct A11ySource {
  std::span<const A11yParagraph> paragraphs;
  std::string_view text;  // the element's display text
  // A secure field: runs carry one bullet per character, never the text behind them.
  bool secure = false;
  uint64_t limit = ~uint64_t(0);
  double origin_x = 0, origin_y = 0;
  double scale = 1;
};

std::vector<A11yTextRun> a11y_text_runs(const A11ySource& src);

}  // namespace text_engine
