/*
 * Builds the keyboard focus order from the element table and pairs landmarks with the elements
 * focus can enter them by. Candidates are filtered first, then each focus group is reduced to one
 * stop, then the rest is sorted. The landmark functions share one test for what counts as a
 * landmark, and a short most-recent-first list in `FocusState` remembers an element per landmark.
 */
#include "zarn/src/runtime/input/tab_order.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

namespace {

constexpr std::array<std::string_view, 6> kLandmarkRoles = {"main",   "form",       "banner",
                                                            "search", "navigation", "complementary"};

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// The group's stop: the focused member, else the first default member, else the first member.
uint32_t group_representative(const InputTables& t, std::span<const uint32_t> candidates, uint32_t group,
                              const std::string* focused) {
  // At least one candidate must belong to the group, since `*first` is read unchecked at the end;
  // the caller ensures this by asking only about groups of its own candidates.
  std::optional<uint32_t> first, first_default;
  for (uint32_t c : candidates) {
    if (enclosing_focus_group(t, c) != group) continue;
    if (focused && t.elements[c].key_path == *focused) return c;
    if (!first) first = c;
    if (!first_default && record_focus(t.elements[c]).default_focus != 0) first_default = c;
  }
  return first_default ? *first_default : *first;
}

}  // namespace

int32_t element_tab_index(const ElementRecord& r) { return int32_t(record_focus(r).focus_order); }

std::vector<uint32_t> collect_focus_candidates(const InputTables& t) {
  std::vector<uint32_t> all;
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const ElementRecord& r = t.elements[i];
    if (element_is_focus_target(t, r) && element_visible_for_focus(t, i) && element_tab_index(r) >= 0) all.push_back(i);
  }
  const std::string* focused = t.focus ? focused_key(*t.focus) : nullptr;
  // Groups are reduced against the full list `all`, so a focused member that was filtered out, say
  // by a negative order, cannot be the stop and the default or first member takes over.
  std::vector<uint32_t> kept;
  kept.reserve(all.size());
  for (uint32_t c : all) {
    const std::optional<uint32_t> g = enclosing_focus_group(t, c);
    if (!g || group_representative(t, all, *g, focused) == c) kept.push_back(c);
  }
  // Positive orders come first, ascending; order 0 maps to the maximum and so sorts last. Orders
  // 0, 2, 1, 0 at indexes 0 to 3 give 2, 1, 0, 3.
  auto effective = [&](uint32_t i) {
    const int32_t v = element_tab_index(t.elements[i]);
    return v >= 1 ? v : std::numeric_limits<int32_t>::max();
  };
  std::stable_sort(kept.begin(), kept.end(), [&](uint32_t a, uint32_t b) {
    const int32_t ea = effective(a), eb = effective(b);
    return ea != eb ? ea < eb : a < b;
  });
  return kept;
}

bool element_is_landmark(const ElementRecord& r) {
  for (std::string_view role : kLandmarkRoles)
    if (r.role_name() == role) return true;
  // A region counts only with a label that has visible text; an empty or all-whitespace label does
  // not qualify.
  if (r.role_name() != "region") return false;
  const std::optional<std::string>& label = record_props(r).label;
  return label && !blank(*label);
}

// The walk starts at the element itself, so a landmark answers its own index, and the nearest one
// wins when they nest.
std::optional<uint32_t> landmark_of(std::span<const ElementRecord> elements, uint32_t index) {
  for (std::optional<uint64_t> e = index; e && *e < elements.size(); e = elements[*e].parent)
    if (element_is_landmark(elements[*e])) return uint32_t(*e);
  return std::nullopt;
}

void landmark_memory_record(FocusState& focus, std::string landmark, std::string element) {
  auto& m = focus.landmark_memory;
  if (!m.empty() && m.front().first == landmark && m.front().second == element) return;
  // Dropping the old entry first keeps one entry per landmark; the new one goes to the front, so
  // trimming discards the least recently recorded.
  std::erase_if(m, [&](const auto& entry) { return entry.first == landmark; });
  m.insert(m.begin(), {std::move(landmark), std::move(element)});
  if (m.size() > kLandmarkMemory) m.resize(kLandmarkMemory);
}

// The pointer refers into the list, so it must not be kept across a `landmark_memory_record` call.
const std::string* landmark_memory_get(const FocusState& focus, const std::string& landmark) {
  for (const auto& [l, e] : focus.landmark_memory)
    if (l == landmark) return &e;
  return nullptr;
}

std::vector<std::pair<uint32_t, uint32_t>> landmarks_in_scope(const InputTables& t, std::span<const uint32_t> listed) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const ElementRecord& r = t.elements[i];
    if (!element_is_landmark(r) || r.hidden != 0 || (t.modal && t.modal->outside(i)) || is_exit_masked(t, i) ||
        !(r.rect[2] > 0) || !(r.rect[3] > 0))
      continue;
    // The order of `listed` decides the pairing: the first match becomes the entry element, and a
    // landmark without a match is left out.
    for (uint32_t e : listed) {
      if (key_within_scope(t.elements, e, i)) {
        out.emplace_back(i, e);
        break;
      }
    }
  }
  return out;
}

}  // namespace zarn
