/*
 * Works out where the focused element sits by finding it in the element table and walking up its
 * parents, comparing keys on the way. playground_sync_focus keeps the result in the FocusPlace and
 * asks for a rebuild only when the region or the slot flag changes. The key handling uses the side
 * column lookups to step through its controls. focus_take and playground_slot_assign work as a
 * pair around a stretch in which focus may move.
 */
#include "zarn/src/runtime/playground_state/focus_sync.h"

#include <algorithm>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/playground_state/playground_state.h"

namespace zarn {
namespace {

constexpr std::string_view kStagePrefix = "playground-stage-";

// A parent index outside the table ends the walk like a missing one, so callers may index with the
// result unchecked.
std::optional<size_t> parent_of(std::span<const ElementRecord> t, size_t i) {
  if (!t[i].parent || *t[i].parent >= t.size()) return std::nullopt;
  return size_t(*t[i].parent);
}

}  // namespace

std::optional<uint32_t> stage_key_number(std::string_view key) {
  if (key.size() <= kStagePrefix.size() || key.substr(0, kStagePrefix.size()) != kStagePrefix) return std::nullopt;
  std::string_view rest = key.substr(kStagePrefix.size());
  // One leading '+' is allowed: "playground-stage-+7" names 7, while a lone '+' names nothing.
  if (rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint64_t(c - '0');
    // Checked after each digit, so n is within 32 bits before the next multiplication and the
    // 64-bit sum cannot wrap.
    if (n > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(n);
}

std::optional<uint32_t> stage_slot_of(std::span<const ElementRecord> table, size_t element) {
  for (std::optional<size_t> at = element < table.size() ? std::optional(element) : std::nullopt; at;
       at = parent_of(table, *at)) {
    if (table[*at].key())
      if (auto n = stage_key_number(*table[*at].key())) return n;
  }
  return std::nullopt;
}

bool playground_focus_slot(const PlaygroundView& pv) {
  return playground_focus_slot_in(pv, pv.in.build.elements);
}

bool playground_focus_slot_in(const PlaygroundView& pv, std::span<const ElementRecord> table) {
  if (!pv.playground_state) return false;
  bool slot = false;
  // A highlight under the pointer is no keyboard focus on the slot.
  if (const auto* f = std::get_if<Focused>(&pv.in.input.focus.current); f && !f->highlight) {
    for (const ElementRecord& r : table)
      if (r.key_path == f->key_path) {
        slot = r.key() && r.key()->starts_with("playground-slot-");
        break;
      }
  }
  bool& flag = pv.playground_state->focus_place.slot_focused;
  if (flag == slot) return false;
  flag = slot;
  pv.in.rebuild_needed = true;
  return true;
}

void playground_sync_focus(const PlaygroundView& pv) {
  if (!pv.playground_state) return;
  // Runs before the early return below, because the slot flag depends on the highlight too and can
  // change while the focused key stays the same.
  playground_focus_slot(pv);
  FocusPlace& place = pv.playground_state->focus_place;
  const std::string* focused = focused_key(pv.in.input.focus);
  const std::optional<std::string> k = focused ? std::optional<std::string>(*focused) : std::nullopt;
  if (k == place.key) return;
  // Stays unknown when nothing is focused, the ring shows or the key is not in the table; the old
  // region is then kept, though the key is still recorded.
  uint8_t region = kRegionUnknown;
  if (k && !pv.in.input.focus.visible) {
    const auto& t = pv.in.build.elements;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i].key_path != *k) continue;
      region = kRegionElsewhere;
      for (std::optional<size_t> at = i; at; at = parent_of(t, *at))
        if (t[*at].key() && *t[*at].key() == "playground-side") region = kRegionSide;
      if (region != kRegionSide && stage_slot_of(t, i)) region = kRegionStage;
      break;
    }
  }
  place.key = k;
  if (region != kRegionUnknown && region != place.region) {
    place.region = region;
    pv.in.rebuild_needed = true;
  }
}

std::vector<std::string> side_focus_candidates(const PlaygroundView& pv, size_t start, size_t end) {
  std::vector<std::string> keys;
  const InputTables tables = pv.in.tables();
  const auto& t = pv.in.build.elements;
  for (size_t i = start; i < std::min(end, t.size()); ++i) {
    const bool takes = element_is_focusable(tables, t[i]) || t[i].edit_state();
    if (!takes || !element_visible_for_focus(tables, uint32_t(i))) continue;
    for (std::optional<size_t> at = i; at; at = parent_of(t, *at))
      if (t[*at].key() && *t[*at].key() == "playground-side") {
        keys.push_back(t[i].key_path);
        break;
      }
  }
  return keys;
}

std::vector<std::string> side_focus_keys(const PlaygroundView& pv) {
  return side_focus_candidates(pv, 0, pv.in.build.elements.size());
}

std::optional<Focused> focus_take(FocusState& focus) {
  auto* f = std::get_if<Focused>(&focus.current);
  if (!f) return std::nullopt;
  Focused taken = std::move(*f);
  // The record was moved out of focus.current, so the start point and key are copied from `taken`;
  // `f` dangles after this assignment.
  focus.current = Unfocused{taken.start_point, taken.key_path};
  return taken;
}

void playground_slot_assign(FocusState& focus, std::optional<Focused> saved) {
  if (saved && std::holds_alternative<Unfocused>(focus.current)) focus.current = std::move(*saved);
}

}  // namespace zarn
