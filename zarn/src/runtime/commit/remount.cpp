/*
 * Makes a new element table out of the previous one by moving the virtual lists' windows and
 * building only the rows that enter them. The windows are computed and the rows built first, while
 * the previous records are still in place, so a row that needs measuring can end the attempt
 * before the splice. One walk then moves the old records over and flattens the new rows between
 * them, with a map from old to new indices that corrects the parents. Layout and row measuring
 * come last, and a changed measurement hands the records back instead of giving an output.
 */
#include "zarn/src/runtime/commit/remount.h"

#include <algorithm>
#include <unordered_set>

#include "zarn-base/src/log.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/flatten.h"
#include "zarn/src/runtime/commit/memo_reuse.h"
#include "zarn/src/runtime/commit/resolve_layout.h"
#include "zarn/src/runtime/commit/virtual_rows.h"
#include "zarn/src/runtime/scroll/visible_rows.h"
#include "zarn/src/telemetry/hooks.h"

namespace zarn {

namespace {

// Marks an old index whose record has no place in the new table so far; take stops on it when it
// turns up as a parent.
constexpr uint32_t kNotPlaced = 0xFFFFFFFFu;
// Passed for runs that are not list rows; move_run then leaves fresh_subtree at 0.
constexpr uint8_t kNoNeeds = 2;

[[noreturn]] void missing_entry() { fatal("no entry found for key (runtime/commit/remount)"); }

// What the window step finds out about one list, kept for the build and the splice. Both ranges
// are half-open: `list_index` to `list_end` in the previous table, `window_start` to `window_end`
// in row indices. The first member of a `new_rows` pair counts from `window_start`, as do the
// entries of `needs_measure`.
struct ListWork {
  bool retained_dirty = false;
  uint64_t retained_index = 0;
  std::string list_key;
  std::vector<uint64_t> registration_rows;
  std::vector<uint8_t> needs_measure;
  std::vector<std::pair<uint64_t, El>> new_rows;
  std::optional<std::string> key_prefix;
  // Row key to the start and end of the row's subtree in the previous table.
  std::unordered_map<std::string, std::pair<uint64_t, uint64_t>> old_rows;
  std::shared_ptr<VirtualRows> row_builder;
  uint64_t list_index = 0;
  uint64_t list_end = 0;
  uint64_t window_start = 0;
  uint64_t window_end = 0;
  float spacer_top = 0;
  float spacer_bottom = 0;
  uint8_t list_flag = 0;
};

// Goes from key path to node id to table index, and treats a gap in either map as fatal.
uint64_t index_of(const RuntimeBuildState& rt, const std::string& key) {
  auto id = rt.ids.by_path.find(key);
  if (id == rt.ids.by_path.end()) missing_entry();
  auto ix = rt.id_index.find(id->second);
  if (ix == rt.id_index.end()) missing_entry();
  return ix->second;
}

// The end of i's subtree: the previous table is in pre-order.
uint64_t subtree_end(std::span<const ElementRecord> t, uint64_t i) {
  // The subtree ends at the first record whose parent lies before i. With parents none, 0, 1, 1, 0
  // the subtree of 1 ends at 4, because record 4 hangs under 0.
  uint64_t j = i + 1;
  while (j < t.size() && t[j].parent && *t[j].parent >= i) ++j;
  return j;
}

void reset_per_build(ElementRecord& r) {
  record_clear_per_build(r);
  std::fill(std::begin(r.abs_rect), std::end(r.abs_rect), 0.0f);
}

struct Splice {
  std::span<ElementRecord> prev;
  std::vector<ElementRecord>& table;
  std::vector<uint32_t>& old_to_new;
  layout::LayoutStore& store;
  std::vector<ElementRun>& runs;

  ElementRecord take(uint64_t k) {
    ElementRecord r = std::move(prev[k]);
    // The old slot stays in the table as a placeholder, so the previous indices used by the rest
    // of the walk remain valid.
    leave_group_placeholder(prev[k]);
    reset_per_build(r);
    if (r.parent) {
      // Parents are stored as table indices and must be translated. This works because a parent is
      // placed before its children, which the pre-order walk ensures.
      const uint32_t p = old_to_new[*r.parent];
      if (p == kNotPlaced) fatal("a moved record's parent was not placed before it");
      r.parent = p;
    }
    return r;
  }

  // Moves the old records from `start` up to `end` to the end of the new table, in order, and
  // notes them as one run. Only the first record of a row carries `needs`; the records below it
  // get 0.
  uint64_t move_run(uint64_t start, uint64_t end, uint8_t needs) {
    if (start >= end) return 0;
    const uint64_t new_start = table.size();
    for (uint64_t k = start; k < end; ++k) {
      const uint32_t n = uint32_t(table.size());
      // Noted before take, since later records of the same run look their parent up here: when old
      // 5 to 7 land at 12 to 14, a parent of 5 becomes 12.
      old_to_new[k] = n;
      // The layout node has to be read before take leaves a placeholder in the slot.
      layout::layout_store_reuse_node(store, prev[k].layout_node, n);
      ElementRecord r = take(k);
      r.fresh_subtree = k == start && needs != kNoNeeds ? needs : 0;
      table.push_back(std::move(r));
    }
    runs.push_back({new_start, start, end - start, 1, 1});
    return end - start;
  }
};

}  // namespace

RemountOutcome remount(BuildInputs& in) {
  RuntimeBuildState& rt = *in.rt;
  const BuildRequest& req = *in.req;
  // The splice counts as the view; layout times itself.
  std::optional<PhaseTimer> view_timer;
  view_timer.emplace(kPhaseView);
  std::span<ElementRecord> prev = rt.elements;
  const uint64_t n = prev.size();
  RemountOutcome outcome;

  // 1-2. Every list's window, moved by its anchor.
  rt.off_window_keys.clear();
  rt.subtree_scan.clear();
  std::vector<ListWork> work;
  work.reserve(rt.lists.size());
  for (auto& [key, S] : rt.lists) {
    ListWork w;
    w.list_key = key;
    const uint64_t L = index_of(rt, key);
    const uint64_t V = index_of(rt, S.viewport_key);
    if (L >= n || V >= n) missing_entry();
    const uint64_t E = subtree_end(prev, L);
    for (uint64_t c = L + 1; c < E;) {
      uint64_t next = c + 1;
      while (next < E && prev[next].parent && *prev[next].parent >= c) ++next;
      // Only keyed records directly under the list are rows that can be found again; each step
      // jumps over the whole subtree of the child just seen.
      if (*prev[c].parent == L && prev[c].key()) w.old_rows[std::string(*prev[c].key())] = {c, next};
      c = next;
    }
    const ElementRecord& viewport = prev[V];
    if (!viewport.semantics.has() || viewport.semantics.get()->scroll_mode == 2)
      fatal("a virtual list's viewport is not a scroll viewport (runtime/commit/remount)");
    const uint8_t axis = viewport.semantics.get()->scroll_axis;
    S.viewport_extent = viewport.rect[3];

    ScrollState* st = nullptr;
    if (auto it = rt.scroll.states.find(viewport.node_id); it != rt.scroll.states.end()) st = &it->second;
    // The scroll position measured from the list's origin, held at 0 while the list starts further
    // down.
    const float position = std::max(0.0f, (st ? float(st->offset) : 0.0f) - S.origin);
    // Without a scroll state the low bit of the viewport's axis decides.
    const bool pinned = st ? scroll_pinned(*st) : (axis & 1) != 0;
    if (pinned) {
      S.anchor.reset();
    } else {
      std::span<const float> o = virtual_list_offsets(S);
      if (o.empty()) fatal("a virtual list without row offsets (runtime/commit/remount)");
      const uint64_t rows = S.row_count();
      // Finds the first row whose end lies beyond the position; offsets must not decrease for this
      // search to hold. With offsets 0, 50, 100, a gap of 10, no padding and position 45, row 0
      // ends at 40 and is passed, so row 1 becomes the anchor, at 50.
      auto it = std::partition_point(o.begin() + 1, o.begin() + 1 + ptrdiff_t(rows), [&](float v) {
        return S.pad_start + v - S.gap <= position;
      });
      const uint64_t r = uint64_t(it - (o.begin() + 1));
      S.anchor = r < rows ? std::optional<ListAnchor>(ListAnchor{S.row_keys[r], S.pad_start + o[r]})
                          : std::nullopt;
    }
    const float shift = virtual_list_row_offset(S);
    // The scroll offset takes the same shift as the window position below, so the two stay in
    // step; a pinned list keeps its offset here.
    if (!pinned && st) st->offset = std::max(st->offset + double(shift), 0.0);

    // Taken out of the list state for the call, which receives the state and the set side by side,
    // and put back once the keys outside the window are noted.
    std::unordered_set<std::string> skip = std::move(S.skip_keys);
    S.skip_keys.clear();
    virtual_list_compute_window(S, pinned, &skip, std::max(shift + position, 0.0f));
    for (const std::string& k : skip) {
      auto row = S.row_index.find(k);
      if (row == S.row_index.end()) continue;
      if (row->second.index < S.window_start || row->second.index >= S.window_end)
        rt.off_window_keys.insert(key + "/" + k);
    }
    S.skip_keys = std::move(skip);

    w.key_prefix = S.rows_selection_path;
    w.list_flag = S.rows_hidden;
    if (!S.index_built_part || !S.index_built_part->row_builder)
      fatal("an index-built list keeps its row builder");
    S.index_built_part->registration_records.clear();
    S.index_built_part->registration_paths.clear();
    w.row_builder = S.index_built_part->row_builder;

    const std::optional<std::string>& retained = req.retained_key_path;
    // The retained path concerns this list only when it lies under the list's own key; the row
    // needs separate work only when it is outside the window.
    if (S.retained_row_key && retained && key_path_under(*retained, key)) {
      if (auto row = S.row_index.find(*S.retained_row_key); row != S.row_index.end()) {
        w.retained_index = row->second.index;
        w.retained_dirty = row->second.index < S.window_start || row->second.index >= S.window_end;
      }
    }
    w.registration_rows.reserve(4);
    for (const std::string& k : S.index_built_part->registration_keys) {
      auto row = S.row_index.find(k);
      if (row == S.row_index.end()) continue;
      // Rows inside the window are left out here; only those outside it are built for registration
      // alone.
      if (row->second.index >= S.window_start && row->second.index < S.window_end) continue;
      w.registration_rows.push_back(row->second.index);
    }
    w.list_index = L;
    w.list_end = E;
    w.window_start = S.window_start;
    w.window_end = S.window_end;
    w.spacer_top = S.pad_start + S.lead_space;
    w.spacer_bottom = S.pad_end + S.trail_space;
    work.push_back(std::move(w));
  }

  // 3. In table order.
  std::sort(work.begin(), work.end(),
            [](const ListWork& a, const ListWork& b) { return a.list_index < b.list_index; });

  // 4-5. Kept rows keep their memos; the pass opens.
  std::vector<uint64_t> kept;
  for (const ListWork& w : work) {
    const VirtualListState& S = rt.lists.at(w.list_key);
    for (uint64_t i = w.window_start; i < w.window_end; ++i) {
      if (i >= S.row_count()) fatal("index out of bounds: a window row past the row keys");
      // Only window rows that already have records keep their memos under this rule; they are
      // moved and not built again.
      if (w.old_rows.count(S.row_keys[i])) kept.push_back(memo_row_scope_id(w.list_key, S.row_keys[i]));
    }
  }
  memo_keep_rows(rt.memo, kept);
  memo_scope_push(std::move(rt.memo), build_memo_scope_inputs(req, rt, true));
  // The store now belongs to the open scope, and rt holds an empty one until the pop gives it
  // back.
  rt.memo = MemoStore{};

  // 6. Only rows entering a window are built.
  bool fallback = false;
  for (ListWork& w : work) {
    if (fallback) break;
    VirtualListState& S = rt.lists.at(w.list_key);
    const VirtualRows& rows = *w.row_builder;
    auto is_reg = [&](uint64_t j) {
      return std::find(w.registration_rows.begin(), w.registration_rows.end(), j) != w.registration_rows.end();
    };
    auto register_row = [&](const El& row, uint64_t j) {
      IndexBuiltPart& part = *S.index_built_part;
      subtree_text_collect_at(row, w.list_key, S.row_keys[j], j, w.key_prefix, w.list_flag,
                              part.registration_records, part.registration_paths);
    };
    bool retained_done = false;
    // Built for the subtree scan, and for registration if it is listed there; it does not join
    // `new_rows`, so it gets no record in the table.
    if (w.retained_dirty && w.retained_index < S.row_count()) {
      El row = remount_builder_lookup(in, rows, w.list_key, S.row_keys[w.retained_index], w.retained_index);
      el_subtree_scan(row, w.list_key, w.retained_index, w.list_flag, rt.subtree_scan);
      if (is_reg(w.retained_index)) register_row(row, w.retained_index);
      retained_done = true;
    }
    for (uint64_t j : w.registration_rows) {
      if (retained_done && j == w.retained_index) continue;
      El row = remount_builder_lookup(in, rows, w.list_key, S.row_keys[j], j);
      register_row(row, j);
    }
    for (uint64_t i = w.window_start; i < w.window_end; ++i) {
      if (w.old_rows.count(S.row_keys[i])) continue;
      El row = remount_builder_lookup(in, rows, w.list_key, S.row_keys[i], i);
      if (row.has_flag(kElNeedsMeasure)) {
        // This leaves the loops but not the function: the scope still has to be popped so that rt
        // gets its memo store back.
        fallback = true;
        break;
      }
      w.new_rows.emplace_back(i - w.window_start, std::move(row));
    }
  }

  // 7. The pass closes.
  MemoScopeResult popped = memo_scope_pop();
  rt.memo = std::move(popped.store);
  if (fallback) {
    outcome.kind = RemountOutcome::Fallback;
    return outcome;
  }

  // 8. Merge and mark.
  in.result_flag |= popped.flag;
  for (KeyedRegistration& k : popped.keyed) keyed_list_upsert(in.keyed, std::move(k));
  std::vector<uint8_t> ancestor(n, 0);
  for (ListWork& w : work) {
    VirtualListState& S = rt.lists.at(w.list_key);
    w.needs_measure.resize(w.window_end - w.window_start);
    for (uint64_t p = 0; p < w.needs_measure.size(); ++p)
      w.needs_measure[p] = virtual_list_row_needs_measure(S, w.window_start + p, in.measure_generation);
    for (auto& [p, el] : w.new_rows) {
      if (w.needs_measure[p]) {
        el.flags |= kElFreshSubtree;
      } else {
        el.flags &= uint16_t(~kElFreshSubtree);
      }
    }
    ancestor[w.list_index] = 1;
    // Stops at an ancestor another list has marked, because everything above that one is marked
    // too.
    for (std::optional<uint64_t> a = prev[w.list_index].parent; a && !ancestor[*a]; a = prev[*a].parent)
      ancestor[*a] = 1;
  }

  // 9. The splice works over the previous store and the spare table.
  layout::LayoutStore store = std::move(rt.layout);
  rt.layout = layout::layout_store_with_capacity(0);
  layout::layout_store_begin_pass(store);
  std::vector<ElementRecord> table = std::move(rt.spare);
  table.clear();
  table.reserve(std::max<uint64_t>(32, n));
  MemoStore& memo = rt.memo;
  memo.captures.clear();
  memo.runs.clear();
  std::string scratch = std::move(memo.key_path_scratch);
  std::vector<uint32_t> old_to_new(n, kNotPlaced);
  Splice sp{prev, table, old_to_new, store, memo.runs};
  FlattenContext fc;
  fc.previous = prev;
  fc.previous_index = &rt.id_index;
  fc.ids = &rt.ids;
  fc.memo = &memo;
  // With donation off and the bound at 0, new rows copy their path strings and find their ids by
  // path, so no string is taken from a previous record that the walk still has to move.
  fc.donation_bound = 0;
  fc.foreground = in.view_output.foreground;
  fc.donation = false;

  // 10. Walk the previous table: lists are placed, their ancestors moved one by one, the rest
  // as whole subtrees.
  size_t next_work = 0;
  for (uint64_t i = 0; i < n;) {
    // Tested before `ancestor`, since a list is marked there as well and would otherwise be moved
    // without its rows being merged.
    if (next_work < work.size() && work[next_work].list_index == i) {
      ListWork& w = work[next_work++];
      const uint32_t li = uint32_t(table.size());
      old_to_new[i] = li;
      const uint32_t list_node = prev[i].layout_node;
      ElementRecord list = sp.take(i);
      const uint64_t list_id = list.node_id;
      // A copy, because the record moves into the table and the table may grow while rows are
      // added.
      const std::string list_path = list.key_path;
      FlattenArgs args;
      // The rows receive what a full build hands the list's children.
      args.growth = list.child_growth;
      args.spring_duration = list.spring_duration();
      args.spring_bounce = list.spring_bounce();
      args.scale = req.scale;
      args.row_parent = 0;
      table.push_back(std::move(list));
      memo.runs.push_back({li, i, 1, 1, 1});

      layout::LayoutStyle style = layout::clone_layout_style(store.nodes[list_node].style);
      if (style.full) {
        layout::style_set_padding_top(style, w.spacer_top);
        layout::style_set_padding_bottom(style, w.spacer_bottom);
      } else {
        style.padding_top = w.spacer_top;
        style.padding_bottom = w.spacer_bottom;
        // The spacers are plain lengths; a percent bit left over from the old style would make
        // layout read them as percentages.
        style.units &= uint16_t(~(layout::kUnitPadTopPercent | layout::kUnitPadBottomPercent));
      }

      const VirtualListState& S = rt.lists.at(w.list_key);
      std::vector<uint32_t> child_nodes;
      child_nodes.reserve(w.window_end - w.window_start);
      bool changed = false;
      size_t next_row = 0;
      for (uint64_t p = 0; p < w.window_end - w.window_start; ++p) {
        // New rows were collected in window order, so one cursor is enough; every position it does
        // not match must be an old row.
        if (next_row < w.new_rows.size() && w.new_rows[next_row].first == p) {
          scratch.assign(list_path);
          FlattenResult fr = flatten_row(std::move(w.new_rows[next_row].second), li, scratch, p, args,
                                         store, table, fc);
          ++next_row;
          child_nodes.push_back(fr.node);
          changed = changed || fr.changed;
        } else {
          auto row = w.old_rows.find(S.row_keys[w.window_start + p]);
          if (row == w.old_rows.end()) missing_entry();
          // Read before move_run, which leaves placeholders behind.
          const uint32_t row_node = prev[row->second.first].layout_node;
          sp.move_run(row->second.first, row->second.second, w.needs_measure[p]);
          child_nodes.push_back(row_node);
        }
      }
      // The children go on top of the shared stack, and `stack_start` tells the sync where this
      // list's share begins.
      const size_t stack_start = store.child_stack.size();
      store.child_stack.insert(store.child_stack.end(), child_nodes.begin(), child_nodes.end());
      layout::SyncResult sync = layout::layout_store_sync_node(store, list_id, li, style, false, 0, false,
                                                               stack_start, changed);
      table[li].layout_node = sync.node;
      if (sync.changed) layout_invalidate_up(store, table, li);
      // Skips the list's whole old range; rows that left the window are not moved and stay behind
      // in the previous table.
      i = w.list_end;
    } else if (ancestor[i]) {
      // Moved alone, as a list lies somewhere below it and the walk must go down to reach that
      // list.
      sp.move_run(i, i + 1, kNoNeeds);
      ++i;
    } else {
      const uint64_t j = subtree_end(prev, i);
      sp.move_run(i, j, kNoNeeds);
      i = j;
    }
  }

  // 11. Finish: layout, then measure the rows.
  scratch.clear();
  memo.key_path_scratch = std::move(scratch);
  layout::layout_store_end_pass(store);
  if (table.empty()) fatal("index out of bounds: the len is 0 but the index is 0 (runtime/commit/remount)");
  IdIndex by_id = std::move(rt.spare_index);
  by_id.clear();
  view_timer.reset();
  build_resolve_layout(rt, req, store, table, by_id);
  if (measure_virtual_rows(rt, table, by_id, false)) {
    // The moved records go back to the previous table before this one is cleared, or they would be
    // destroyed with it. The emptied table and index then return as spares, and the layout store
    // returns to rt for the repeated pass.
    memo_reuse_detach(prev, table, memo.runs, {});
    table.clear();
    rt.spare = std::move(table);
    rt.spare_index = std::move(by_id);
    memo.runs.clear();
    memo.captures.clear();
    rt.layout = std::move(store);
    outcome.kind = RemountOutcome::Remeasure;
    return outcome;
  }

  BuildOutput& out = outcome.output;
  build_output_fill(out, in, req, std::move(store), std::move(table), std::move(by_id));
  out.runs = std::move(memo.runs);
  out.captures = std::move(memo.captures);
  out.has_captures = true;
  out.route = BuildRoute::Remount;
  out.passes = 1;
  outcome.kind = RemountOutcome::Built;
  return outcome;
}

}  // namespace zarn
