#pragma once
// Breaking a shaped layout into lines: one width for every line, or per-paragraph block
// indents (lists, quotes, code) with corrected widths that keep inline pills whole.
#include <cstdint>
#include <optional>
#include <span>

#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/span.h"

namespace zarn {

// The identifiers of the two zero-height boxes around inline object n.
constexpr uint64_t kObjectBoxBit = 1ull << 62;
constexpr uint64_t object_open_box(uint64_t n) { return kObjectBoxBit + 2 * n; }
constexpr uint64_t object_close_box(uint64_t n) { return kObjectBoxBit + 2 * n + 1; }

struct LineBreakParams {
  bool indent_active = false;  // some indent has a kind other than 0
  std::span<const BlockIndent> indents{};
  float size = 13.0f;  // the base font size, logical px
  float scale = 1.0f;
  std::optional<float> max_width{};  // device px; none: unbounded
};

// Device px, except the quote indent and the list step, which are logical px.
struct IndentConstants {
  float code_inset = 0;
  float quote_indent = 0;
  float list_step = 0;
};
IndentConstants indent_constants(float size, float scale);

struct ParagraphIndent {
  float start = 0;  // device px on the start side
  float end = 0;    // device px on the end side
};
ParagraphIndent paragraph_indent(const IndentConstants& k, std::span<const BlockIndent> indents, uint64_t paragraph,
                                 float scale);

// Pill corrections re-break the whole text; they stop after this many passes.
constexpr uint32_t kMaxPillPasses = 8;

void break_lines_with_indents(TextLayoutData& layout, std::span<const BlockIndent> indents, float size, float scale,
                              std::optional<float> max_width);

// With indents or inline objects, break_lines_with_indents; otherwise every line at one width.
void break_text_lines(TextLayoutData& layout, const LineBreakParams& params);

bool has_object_boxes(const TextLayoutData& layout);

}  // namespace zarn
