/*
 * Turns a virtual list into the rows its window holds and, after layout, checks whether those rows
 * still fill the viewport. build_virtual_rows takes the window from the list's state, then either
 * calls a row builder for those indices or splits the list's ready children, and handles certain
 * rows outside the window for their edit state and registration records. measure_virtual_rows
 * feeds laid-out row heights back into the same VirtualListState, adjusts the scroll offset and
 * reports lists whose window falls short. The runtime's lists map must already hold a list's state
 * when its rows are built.
 */
#include "zarn/src/runtime/commit/virtual_rows.h"

#include <algorithm>

#include "zarn-base/src/log.h"
#include "zarn/src/el/key_check.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/el/text_collect.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/flatten.h"
#include "zarn/src/runtime/commit/measure.h"

namespace zarn {

namespace {

// Callers go on to use the iterator or index they have just checked, so this must not return.
[[noreturn]] void fault(const std::string& what) { fatal("internal error: " + what); }

bool retained_under(const BuildInputs& in, const std::string& list_path) {
  const std::optional<std::string>& r = in.req->retained_key_path;
  return r && key_path_under(*r, list_path);
}

// Window rows are left out and keys no longer in the index are dropped: with a window of [10, 20)
// and registered rows 3, 12 and 25, the result is 3 and 25.
std::vector<uint64_t> registration_rows(const VirtualListState& s) {
  std::vector<uint64_t> out;
  if (!s.index_built_part) return out;
  out.reserve(4);
  for (const std::string& k : s.index_built_part->registration_keys) {
    auto it = s.row_index.find(k);
    if (it == s.row_index.end()) continue;
    const uint64_t j = it->second.index;
    if (j < s.window_start || j >= s.window_end) out.push_back(j);
  }
  return out;
}

// Reads rows_selection_path and row_keys from the state, so both must be current, and `index` must
// lie within the keys.
void register_row(VirtualListState& s, const El& row, const std::string& list_path, uint64_t index,
                  bool hidden) {
  if (!s.index_built_part) return;
  IndexBuiltPart& part = *s.index_built_part;
  subtree_text_collect_at(row, list_path, s.row_keys[index], index, s.rows_selection_path, hidden,
                          part.registration_records, part.registration_paths);
}

}  // namespace

// The row is built inside a memo scope named by list and row key, then takes that key whatever the
// builder gave it. Clashing keys inside the row are repaired and delivered as build warnings under
// the row's own path.
El remount_builder_lookup(BuildInputs& in, const VirtualRows& rows, const std::string& list_path,
                           const std::string& row_key, uint64_t index) {
  El el = memo_with_row_scope(list_path, row_key, [&] {
    return rows.build(RowContext{in.req->state, index}, index);
  });
  el.key = row_key;
  std::vector<uint64_t> scratch;
  if (!el_tree_check_all(el, scratch)) {
    std::vector<DupKey> clashes = dup_key_report_and_repair(el, list_path + "/" + row_key);
    std::vector<BuildWarning> warnings;
    for (DupKey& d : clashes) warnings.push_back({std::move(d.key), std::move(d.message)});
    deliver_build_warnings(in, warnings);
  }
  return el;
}

namespace {

const FocusRecord* focus_of(const El& e) {
  const ElProps* p = e.props.get();
  return p ? p->focus.get() : nullptr;
}

// A list of child rows that tracks its marked row: the key of its first marked child, handed to
// the turn when it differs from the one it had.
void marked_row_track(VirtualListState& S, const El& list) {
  const FocusRecord* f = focus_of(list);
  if (!f || !f->tracks_marked_row) return;
  std::optional<std::string> m;
  for (const El& child : list.children) {
    const FocusRecord* cf = focus_of(child);
    if (!cf || !cf->marked) continue;
    // The search stops at the first marked child even when it has no key; the marked key then
    // becomes empty.
    if (child.key) m = *child.key;
    break;
  }
  if (m == S.marked_key) return;
  // Copied first, as the next line moves `m` away.
  S.marked_change = m;
  S.marked_key = std::move(m);
}

}  // namespace

void build_virtual_rows(BuildInputs& in, El& list, const std::string& list_path,
                        std::shared_ptr<VirtualRows> rows, bool inherited_hidden,
                        const std::optional<std::string>& selection_path) {
  auto found = in.rt->lists.find(list_path);
  if (found == in.rt->lists.end()) fault("no state for a virtual list the measure pass just measured");
  VirtualListState& S = found->second;
  const uint64_t ws = S.window_start;
  const uint64_t we = S.window_end;
  const uint64_t n = S.row_count();
  const uint64_t gen = in.measure_generation;

  // Set before any row is registered, since register_row reads it. A list that is itself a
  // selection container overrides the inherited path.
  S.rows_selection_path = list.has_flag(kElSelectionContainer) ? std::optional<std::string>(list_path)
                                                               : selection_path;
  S.rows_hidden = inherited_hidden;
  if (S.index_built_part) {
    S.index_built_part->registration_records.clear();
    S.index_built_part->registration_paths.clear();
  }
  S.parked_rows.clear();

  if (rows) {
    // Decided for the whole window before any builder runs, so the answers rest on the list's
    // state as it stands here.
    std::vector<uint8_t> needs(we - ws);
    for (uint64_t k = 0; k < we - ws; ++k) needs[k] = virtual_list_row_needs_measure(S, ws + k, gen);
    std::optional<uint64_t> retained;
    if (S.retained_row_key && retained_under(in, list_path)) {
      auto it = S.row_index.find(*S.retained_row_key);
      if (it != S.row_index.end()) retained = it->second.index;
    }
    const std::vector<uint64_t> regs = registration_rows(S);
    bool retained_done = false;
    // A retained row outside the window is still built so that its active edits reach the scan
    // map; the element itself is then dropped. Inside the window, the loop below builds it anyway.
    if (retained && (*retained < ws || *retained >= we)) {
      if (*retained >= n) fault("a virtual row index past the rows");
      El row = remount_builder_lookup(in, *rows, list_path, S.row_keys[*retained], *retained);
      el_subtree_scan(row, list_path, *retained, inherited_hidden, in.rt->subtree_scan);
      if (std::find(regs.begin(), regs.end(), *retained) != regs.end())
        register_row(S, row, list_path, *retained, inherited_hidden);
      retained_done = true;
    }
    for (uint64_t j : regs) {
      // The retained row was registered above if it was due, so it is not built a second time.
      if (retained_done && j == *retained) continue;
      El row = remount_builder_lookup(in, *rows, list_path, S.row_keys[j], j);
      register_row(S, row, list_path, j, inherited_hidden);
    }
    std::vector<El> children;
    children.reserve(we - ws);
    for (uint64_t k = 0; k < we - ws; ++k) {
      if (ws + k >= n) fault("a virtual row index past the rows");
      El row = remount_builder_lookup(in, *rows, list_path, S.row_keys[ws + k], ws + k);
      if (needs[k]) {
        row.flags |= kElFreshSubtree;
      } else {
        // Cleared as well as set, so a flag already on the returned row does not decide.
        row.flags &= uint16_t(~kElFreshSubtree);
      }
      children.push_back(std::move(row));
    }
    list.children = std::move(children);
    // On a list's first build the part does not exist until here, so the steps above registered
    // nothing.
    if (!S.index_built_part) S.index_built_part.emplace();
    S.index_built_part->row_builder = std::move(rows);
    return;
  }

  if (in.build_mode == kBuildFirst) marked_row_track(S, list);
  const std::vector<uint64_t> regs = registration_rows(S);
  if (!S.index_built_part) S.index_built_part.emplace();
  S.index_built_part->row_builder.reset();
  std::vector<El> children = std::move(list.children);
  list.children.clear();
  for (uint64_t i = 0; i < children.size(); ++i) {
    El& child = children[i];
    // Ready children outside the window are parked by index instead of laid out. Scanning and
    // registering read the child, so both come before the move into parked_rows.
    if (i < ws || i >= we) {
      el_subtree_scan(child, list_path, i, inherited_hidden, in.rt->subtree_scan);
      if (std::find(regs.begin(), regs.end(), i) != regs.end()) {
        if (i >= n) fault("a virtual row index past the rows");
        register_row(S, child, list_path, i, inherited_hidden);
      }
      S.parked_rows[i] = std::move(child);
    } else {
      if (virtual_list_row_needs_measure(S, i, gen)) {
        child.flags |= kElFreshSubtree;
      } else {
        child.flags &= uint16_t(~kElFreshSubtree);
      }
      list.children.push_back(std::move(child));
    }
  }
}

// Copies the active edits that have an owner into `map`, keyed by their path, and skips branches
// with no active edit. An edit on or below a hidden element is still copied, but with active set
// to 0.
void el_subtree_scan(const El& el, const std::string& parent_path, uint64_t index, bool hidden,
                     std::unordered_map<std::string, EditState>& map) {
  const EditState* es = el.props.has() ? el.props.get()->edit_state.get() : nullptr;
  const bool carry = es && es->active == 1 && es->owner;
  const bool content_flag = el.content && el.content->shared && el.content->shared->active_edit;
  if (!(es && es->active == 1)) {
    if (!content_flag && !std::any_of(el.children.begin(), el.children.end(), subtree_has_active_edit))
      return;
  }
  hidden = hidden || el.has_flag(kElHidden);
  if (!carry && el.children.empty() && !content_flag) return;
  std::string path = parent_path;
  key_path_push(path, el.key, index);
  if (carry) {
    EditState copy = edit_state_clone(*es);
    if (hidden) copy.active = 0;
    map.insert_or_assign(path, std::move(copy));
  }
  const std::vector<El>& shared = el.shared_children();
  uint64_t pos = 0;
  if (content_flag)
    for (const El& c : shared) el_subtree_scan(c, path, pos++, hidden, map);
  // Own children are numbered after the shared ones even when those were not walked: with 3 shared
  // children, the first own child has position 3. Unkeyed children rely on this for their path.
  pos = shared.size();
  for (const El& c : el.children) el_subtree_scan(c, path, pos++, hidden, map);
}

bool measure_virtual_rows(RuntimeBuildState& rt, std::span<const ElementRecord> table,
                          const IdIndex& by_id, bool forced,
                          std::vector<std::string>* unsettled) {
  // An id can lead to a record of another path, so the record's own key path must match too.
  auto record_of = [&](const std::string& path) -> std::optional<uint32_t> {
    auto id = rt.ids.by_path.find(path);
    if (id == rt.ids.by_path.end()) return std::nullopt;
    auto ix = by_id.find(id->second);
    if (ix == by_id.end() || ix->second >= table.size() || table[ix->second].key_path != path)
      return std::nullopt;
    return ix->second;
  };
  bool any = false;
  for (auto& [key, S] : rt.lists) {
    const std::optional<uint32_t> li = record_of(key);
    if (!li) continue;
    const uint32_t i = *li;
    // The list's subtree ends at the first record whose parent comes before `i`; deeper
    // descendants are passed over, as just the direct children are rows.
    for (size_t c = i + 1; c < table.size() && table[c].parent && *table[c].parent >= i; ++c) {
      if (*table[c].parent != i) continue;
      if (!table[c].key()) fault("a virtual row record without a key");
      virtual_list_record_row_height(S, std::string(*table[c].key()), table[c].rect[3]);
    }
    const std::optional<uint32_t> vj = record_of(S.viewport_key);
    if (!vj) continue;
    const ElementRecord& list = table[i];
    const ElementRecord& viewport = table[*vj];
    S.viewport_extent = viewport.rect[3];
    S.origin = std::max(0.0f, list.abs_rect[1] - viewport.abs_rect[1]);
    const uint8_t mode = viewport.semantics.has() ? viewport.semantics.get()->scroll_mode : 2;
    if (mode == 2) fault("a virtual list's viewport is not a scroll viewport");
    auto st = rt.scroll.states.find(viewport.node_id);
    ScrollState* state = st == rt.scroll.states.end() ? nullptr : &st->second;
    bool follow_end;
    float y;
    if (forced && mode == 1) {
      follow_end = true;
      y = state ? float(state->offset) : 0.0f;
    } else if (state && scroll_pinned(*state)) {
      follow_end = true;
      y = float(state->offset);
    } else if (state) {
      // This writes to the stored scroll state, so an unpinned list is shifted by its row offset
      // and held at 0 or above.
      state->offset = std::max(0.0, state->offset + double(virtual_list_row_offset(S)));
      follow_end = false;
      y = float(state->offset);
    } else {
      follow_end = mode == 1;
      y = 0.0f;
    }

    std::span<const float> o = virtual_list_offsets(S);
    const uint64_t n = S.row_count();
    // The offsets count a gap after the last row, which is taken off: o[n] = 75 with a gap of 5
    // ends the content at 70. With pads of 10 and 10 and a viewport of 50, max_scroll is 40.
    const float content_end = n == 0 ? 0.0f : o[n] - S.gap;
    const float max_scroll = S.pad_start + content_end + S.pad_end - S.viewport_extent;
    const float bottom = S.window_end == 0 ? 0.0f : o[S.window_end] - S.gap;
    bool uncovered;
    if (follow_end) {
      // At the end, the built rows must span the viewport unless the window starts at row 0:
      // lead_space 300 and bottom 380 give 80, which leaves a viewport of 100 uncovered.
      uncovered = S.window_start != 0 && S.viewport_extent > std::max(0.0f, bottom - S.lead_space);
    } else {
      // The offset is taken relative to the list's top and clamped to its scroll range, so content
      // shorter than the viewport gives 0.
      const float yy = std::min(std::max(max_scroll, 0.0f), std::max(0.0f, y - S.origin));
      if (S.window_start != 0 && S.lead_space + S.pad_start > yy) {
        uncovered = true;
      } else {
        // With yy 300, a viewport of 100, bottom 380 and pad_start 10, 400 > 390 means rows are
        // missing below, provided any remain past the window.
        uncovered = S.window_end < n && yy + S.viewport_extent > bottom + S.pad_start;
      }
    }
    if (uncovered) {
      any = true;
      if (unsettled) unsettled->push_back(key);
    }
  }
  return any;
}

}  // namespace zarn
