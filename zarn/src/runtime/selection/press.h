#pragma once
// What a press on selectable text selects: the byte under a window point, and the caret, word
// or line around a byte, by the press's click count.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

struct SelectionView;

// 1 press: caret, 2: word, 3 and more: line.
uint8_t click_granularity(uint32_t count);

// None unless the element has plain text content. Never beyond the text's length.
std::optional<uint64_t> element_text_offset_at_point(const SelectionView& rt, uint32_t e, Point p);

// Word boundaries follow Unicode word segmentation; a line ends after its line feed.
std::pair<uint64_t, uint64_t> text_unit_range(std::string_view text, uint64_t offset,
                                              uint8_t granularity);

std::pair<uint64_t, uint64_t> selection_press_target(const SelectionView& rt, uint32_t e, uint64_t offset,
                                                     uint8_t granularity);

// A byte of the shown text back on the source text, around an elided range [a, b) shown as a
// three-byte ellipsis.
uint64_t elided_display_to_source(uint64_t shown, uint64_t a, uint64_t b);

}  // namespace zarn
