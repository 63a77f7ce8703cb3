#pragma once
// The window's tab order (rebuilt from the element table on every use, never cached between
// keys), its landmarks and the per-landmark memory of the element last focused inside each.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

// The tab index as a signed value: negative keeps an element out of the tab order.
int32_t element_tab_index(const ElementRecord& r);

// Focus targets visible for focus with a tab index of 0 or more; a focus group stands for one
// stop (the focused member, else its default member, else its first); positive tab indices come
// first in ascending order, then the rest in document order.
std::vector<uint32_t> collect_focus_candidates(const InputTables& t);

// "main", "form", "banner", "search", "navigation", "complementary", or "region" with a label
// that is not blank.
bool element_is_landmark(const ElementRecord& r);

// The nearest landmark of the element, itself first.
std::optional<uint32_t> landmark_of(std::span<const ElementRecord> elements, uint32_t index);

// Most recent first, one entry per landmark, at most kLandmarkMemory entries.
void landmark_memory_record(FocusState& focus, std::string landmark, std::string element);
const std::string* landmark_memory_get(const FocusState& focus, const std::string& landmark);

// Each shown landmark (in document order; inside the modal scope, not leaving, positive size)
// with the first element of `listed` inside it; landmarks holding none are skipped.
std::vector<std::pair<uint32_t, uint32_t>> landmarks_in_scope(const InputTables& t, std::span<const uint32_t> listed);

}  // namespace zarn
