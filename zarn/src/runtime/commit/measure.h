#pragma once
// The measure pass: a top-down walk of the element tree with the height available to each
// element. Every virtual stack it meets becomes a window over its rows: its list state follows
// the current row keys, the scroll anchor is captured and applied, the window is chosen, the
// unrealised rows become the stack's top and bottom padding, and the window's rows are built.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn-layout/src/style/layout_style.h"
#include "zarn/src/el/el.h"
#include "zarn/src/runtime/commit/build_state.h"

namespace zarn {

// The nearest enclosing scroll viewport.
struct ScrollContext {
  std::string viewport_path;
  uint8_t mode = 2;  // 0 plain, 1 may stick to its end, 2 there is none
  float extent = 0.0f;
};

struct HeightBudget {
  float avail = 0.0f;
  float inner = 0.0f;
  float fixed_sum = 0.0f;
  bool flex_column = false;
};

struct MeasureWalk {
  bool resized = false;
  uint8_t scroll_request = 0;
  bool realise_all = false;
};

void measure_nodes(BuildInputs& in, El& el, const std::string& parent_path, uint64_t index,
                   ScrollContext scroll, float avail, const MeasureWalk& walk,
                   bool inherited_hidden, const std::optional<std::string>& selection_path);

float resolve_available_height(const layout::LayoutStyle& style, float avail);
HeightBudget children_height_budget(const layout::LayoutStyle& style, bool is_scroll_viewport,
                                    std::span<const El> children, float avail);
float child_available_height(const HeightBudget& budget, const El& child);
float fixed_height_contribution(const layout::LayoutStyle& style);
uint64_t count_in_flow_children(std::span<const El> children);

// An element of the previous layout by key path: through the id tables, else by a scan.
std::optional<uint64_t> find_element_by_key_path(const BuildInputs& in, const std::string& path);

struct BuildWarning {
  std::string key;  // the original key
  std::string message;
};
// Into the diagnostics when the runtime collects them, else once per key and thread on stderr.
void deliver_build_warnings(BuildInputs& in, const std::vector<BuildWarning>& warnings);

// Renames repeated row keys (key "#dup" n, never colliding with another key of the list).
// Returns (row, original key) for every renamed row.
std::vector<std::pair<size_t, std::string>> dedupe_row_keys(std::vector<std::string>& keys);

}  // namespace zarn
