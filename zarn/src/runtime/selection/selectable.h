#pragma once
// The element facts every selection operation shares: which elements count as selectable text,
// the selection scope that bounds a selection across elements, liveness, key-path equivalence,
// copyable slices and where a text's layout sits inside its element. All read the current
// frame's element table on the UI thread and keep nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn {

struct SelectionView;
struct ElementRecord;
struct TextContent;
struct ByteRange;

// A byte range of one element's text; start < end for listed ranges.
struct SelectedRange {
  uint32_t element = 0;
  uint64_t start = 0, end = 0;
  bool operator==(const SelectedRange&) const = default;
};

// No edit state, the selectable mark, not secure. Fields keep their own selection.
bool record_is_selectable_text(const ElementRecord& r);
bool element_is_selectable_text(const SelectionView& rt, uint32_t e);

// Not leaving, not hidden, inside the active modal scope.
bool element_live(const SelectionView& rt, uint32_t e);

// The nearest strict ancestor with the selection-scope flag.
std::optional<uint32_t> element_scope(const SelectionView& rt, uint32_t e);

bool selectable_in_scope(const SelectionView& rt, uint32_t e, uint32_t scope);
std::vector<uint32_t> selectable_elements_in_scope(const SelectionView& rt, uint32_t scope);

uint64_t element_text_len(const SelectionView& rt, uint32_t e);
std::string_view element_text(const SelectionView& rt, uint32_t e);

// The lowest live element whose key path is `key`.
std::optional<uint32_t> live_element_for_key(const SelectionView& rt, std::string_view key);

bool element_is_descendant(const SelectionView& rt, uint32_t e, uint32_t ancestor);

// The slice when both ends lie on character boundaries.
std::optional<std::string_view> text_range_slice(std::string_view text, uint64_t a, uint64_t b);
// The text of [a, b) for copying; none when the text refuses copying or a piece is off a
// character boundary.
std::optional<std::string> copyable_range_text(const TextContent& text, uint64_t a, uint64_t b);
// The bytes a copy leaves out, sorted by start: the text's own copy-excluded ranges and the
// marks around isolated runs (pills, mentions), which are the text's bytes but never copied.
std::vector<ByteRange> copy_excluded_ranges(const TextContent& text);
// The first copyable byte and the end of the last one; (0, length) when none is copyable.
std::pair<uint64_t, uint64_t> copyable_bounds(const TextContent& text);

bool is_char_boundary(std::string_view text, uint64_t p);

// Positional segments ("#…") inside a key path don't tell two elements apart; trailing ones do.
std::optional<std::pair<std::string_view, std::string_view>> key_split_positional(
    std::string_view key);
bool keys_equivalent(std::string_view a, std::string_view b);

// The element's presented frame (x0, y0, x1, y1) in window logical pixels.
struct TextFrame {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float scale = 1;  // the element's own scale
};
TextFrame element_text_frame(const SelectionView& rt, uint32_t e);

// Where the text's layout starts inside its element, window logical pixels.
struct TextOrigin {
  float x = 0, y = 0;
};
TextOrigin element_text_origin(const SelectionView& rt, uint32_t e, const TextFrame& frame);
// The same for a record of any table, at the window's device scale `scale`.
TextOrigin record_text_origin(const ElementRecord& r, float scale, const TextFrame& frame);

}  // namespace zarn
