#pragma once
// Selections handlers ask for: a byte range of a keyed text, everything under a key, or none.
// The key may name a text of a virtual-list row that is not realised; the row is then found by
// building rows as records, and kept in its list's row cache while it holds the selection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarn {

struct Cx;
struct SelectionView;
struct VirtualListState;

namespace selection_request {
struct Range {
  std::string key;  // a key path or an element's own key
  uint64_t start = 0, end = 0;
};
struct All {
  std::string key;
};
struct Clear {};
}  // namespace selection_request

struct SelectionRequest {
  std::variant<selection_request::Range, selection_request::All, selection_request::Clear> value;
};

// What a handler asks for: the selection becomes a byte range of a keyed text, everything under
// a key, or nothing, once the handler is done; a key may name a row of a virtual list that is
// not built.
void request_selection(Cx& cx, SelectionRequest request);

// With `notify`, the listeners' state follows the change without their being told of it.
void selection_request_apply(const SelectionView& rt, const SelectionRequest& request, bool notify);
void selection_request_apply_virtual(const SelectionView& rt, const SelectionRequest& request);

// The requested key names the element by its own key, alone or after the non-positional
// segments of the path above it.
bool key_request_matches(std::string_view requested, std::string_view key_path,
                         std::optional<std::string_view> own_key);

std::optional<uint32_t> element_for_request_key(const SelectionView& rt, std::string_view key);

// Rows outside the window, in order, whose row key is the key, its first segment or any of
// its segments.
std::vector<uint64_t> unrealised_rows_matching_key(const VirtualListState& s, std::string_view key);

}  // namespace zarn
