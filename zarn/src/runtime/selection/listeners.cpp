/*
 * Builds the content of the current selection once per snapshot and decides which listeners must
 * hear of a change. selection_change_notify compares snapshots, gathers the live listeners and the
 * elements with selected content, and gives each listener that holds one of them the same shared
 * content. It then compares that with what the listener was told before. The cache and the told
 * contents live in rt.selection_listen, which is updated even though the view is const.
 */
#include "zarn/src/runtime/selection/listeners.h"

#include <algorithm>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/selection/listen_state.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/copy_join.h"
#include "zarn/src/runtime/selection/ranges.h"
#include "zarn/src/runtime/selection/virtual_rows.h"

namespace zarn {

// Two equal snapshots are taken to mean equal content, so whatever the content comes to depend on
// must be part of the key. Without a selection only the commit generation is filled in, and the
// keys stay empty.
SelectionContentKey selection_snapshot_take(const SelectionView& rt) {
  SelectionContentKey s;
  s.commit_generation = rt.commit_count;
  if (const SelectionFields* f = selection_fields(rt.selection)) {
    s.anchor_key = f->anchor.key;
    if (f->focus) s.focus_key = f->focus->key;
    s.anchor_offset = f->anchor_offset;
    s.focus_offset = f->focus_offset;
    s.selecting = std::holds_alternative<cross_selection::Selecting>(rt.selection);
  }
  return s;
}

bool selection_snapshot_matches(const SelectionView& rt, const SelectionContentKey& s) {
  return selection_snapshot_take(rt) == s;
}

namespace {

std::shared_ptr<const SelectionContent> content_build(const SelectionView& rt) {
  // When the selection spans rows that are not realised, element ranges alone would leave their
  // text out, so the content is collected by another path. Either path answers null when there is
  // nothing to hold.
  if (selection_spans_unrealised_rows(rt)) {
    std::optional<SelectionContent> c = selection_collect(rt);
    if (!c) return nullptr;
    return std::make_shared<const SelectionContent>(std::move(*c));
  }
  const std::vector<SelectedRange> ranges = selection_element_ranges(rt);
  if (ranges.empty()) return nullptr;
  SelectionContent c;
  for (const SelectedRange& r : ranges)
    c.blocks.push_back(selected_block_build(rt, r.element, r.start, r.end, std::nullopt));
  // Joined from the same ranges as the blocks, so the two agree. No limit is passed, so listeners
  // get the whole text and the truncated flag can be dropped.
  c.text = copy_join_ranges(rt, ranges).text;
  c.backward = selection_is_backward(rt);
  return std::make_shared<const SelectionContent>(std::move(c));
}

// The elements whose selected content listeners above them hear of: the texts with a range,
// and the list holding an end that lies in a row outside its window.
std::vector<uint32_t> selected_set(const SelectionView& rt) {
  std::vector<uint32_t> out;
  for (const SelectedRange& r : selection_element_ranges(rt)) out.push_back(r.element);
  const SelectionFields* f = selection_fields(rt.selection);
  const SelectionLocation a = selection_anchor_location(rt);
  if (!f || location_nowhere(a)) return out;
  const SelectionLocation fl = selection_focus_location(rt, a);
  // Both ends in one text: an empty range, such as offsets 4 and 4, or one past the text's end
  // selects nothing, so the list must not be added for it.
  if (a == fl) {
    const uint64_t lo = std::min(f->anchor_offset, f->focus_offset);
    const uint64_t hi = std::max(f->anchor_offset, f->focus_offset);
    if (lo >= hi || hi > location_text(rt, a).size()) return out;
  }
  // An end in a row outside the window has no element of its own. Its list stands in for it, so
  // that listeners on or around the list still hear of the selection. The search keeps a list that
  // holds both ends from being added twice.
  for (const SelectionLocation* l : {&a, &fl}) {
    const auto* c = std::get_if<selection_location::Cached>(l);
    const std::string* key = nullptr;
    if (!c || !list_at_ordinal(rt, c->list, &key) || !key) continue;
    const std::optional<uint32_t> list = live_element_for_key(rt, *key);
    if (list && std::find(out.begin(), out.end(), *list) == out.end()) out.push_back(*list);
  }
  return out;
}

bool holds_any(const SelectionView& rt, uint32_t listener, const std::vector<uint32_t>& set) {
  return std::any_of(set.begin(), set.end(), [&](uint32_t e) {
    return e == listener || element_is_descendant(rt, e, listener);
  });
}

// The pointer test is the cheap way out when the cached content is unchanged. Two different
// pointers are both dereferenced, so the caller checks first that neither is null.
bool same_content(const std::shared_ptr<const SelectionContent>& a,
                  const std::shared_ptr<const SelectionContent>& b) {
  return a == b || selection_content_equal(*a, *b);
}

}  // namespace

std::shared_ptr<const SelectionContent> selection_content_cached(const SelectionView& rt) {
  if (std::holds_alternative<cross_selection::None>(rt.selection)) return nullptr;
  SelectionListenState& c = rt.selection_listen;
  // content_for, not content, tells whether the cache is filled: a null content is a valid cached
  // answer and is not built again for the same snapshot.
  if (c.content_for && selection_snapshot_matches(rt, *c.content_for)) return c.content;
  if (c.content_building) fatal("the selection's content was asked for while it was built");
  c.content_building = true;
  c.content = content_build(rt);
  // Recorded only after the build. Set earlier, it would let a request made during the build match
  // and receive the previous content instead of reaching the fatal check.
  c.content_for = selection_snapshot_take(rt);
  c.content_building = false;
  return c.content;
}

std::vector<Interaction> selection_change_notify(const SelectionView& rt) {
  std::vector<Interaction> out;
  SelectionListenState& st = rt.selection_listen;
  if (st.told_for && selection_snapshot_matches(rt, *st.told_for)) return out;
  const bool selecting = std::holds_alternative<cross_selection::Selecting>(rt.selection);
  // A drag that ended since the last pass is told again, now settled.
  const bool retell = st.told_for && st.told_for->selecting && !selecting;
  // Must come after retell is worked out, which needs the old value, and before the early return
  // below, so that a change nobody listens to still counts as seen.
  st.told_for = selection_snapshot_take(rt);

  std::vector<uint32_t> listeners;
  for (uint32_t i = 0; i < rt.elements.size(); ++i) {
    const ElHandlers* h = rt.elements[i].handlers.get();
    if (h && h->on_selection_change && element_live(rt, i)) listeners.push_back(i);
  }
  // With no listeners left but old entries in told, the pass goes on so that the swap at the end
  // drops them.
  if (listeners.empty() && st.told.empty()) return out;

  const std::vector<uint32_t> set = selected_set(rt);
  // An empty set means no listener can hold selected content, so building it is skipped.
  const std::shared_ptr<const SelectionContent> content =
      set.empty() ? nullptr : selection_content_cached(rt);
  std::unordered_map<std::string, std::shared_ptr<const SelectionContent>> told;
  for (uint32_t l : listeners) {
    const std::string& key = rt.elements[l].key_path;
    const std::shared_ptr<const SelectionContent> c =
        content && holds_any(rt, l, set) ? content : nullptr;
    std::shared_ptr<const SelectionContent> p;
    if (auto it = st.told.find(key); it != st.told.end()) {
      p = it->second;
    } else {
      // A row that moved keeps what its listener was told under its old position.
      for (const auto& [k, v] : st.told)
        if (keys_equivalent(k, key)) {
          p = v;
          break;
        }
    }
    // Told when content appears, when it goes away, or when both exist and either differ or a drag
    // has just ended. A listener that had nothing and still has nothing hears nothing.
    const bool tell = bool(p) != bool(c) || (p && c && (!same_content(p, c) || retell));
    if (tell)
      out.push_back(interaction::SelectionChange{
          key, std::make_shared<const SelectionSnapshot>(SelectionSnapshot{c, bool(p), selecting}),
          0});
    // Only listeners with content are kept, so a missing entry means "has nothing" on the next
    // pass. Entries of listeners that are gone vanish with the old map.
    if (c) told.emplace(key, c);
  }
  st.told = std::move(told);
  return out;
}

}  // namespace zarn
