/*
 * Picks a route for each commit and moves the retained layout store, spare table and spare index
 * out of `rt` and through it. commit_build_and_layout tries a relayout or a remount only while the
 * retained state allows reuse; otherwise, or when such a route gives up, commit_build_tree loops
 * over view, measuring, flattening and layout until list rows settle. Both the relayout and the
 * full build end in build_resolve_layout, measure_virtual_rows and build_output_fill. They take
 * records over from `rt.elements`, so an abandoned table must go through memo_reuse_detach before
 * it is cleared, and its store must go back to `rt`.
 */
#include "zarn/src/runtime/commit/build.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>
#include <utility>
#include <unordered_set>

#include "zarn-base/src/allocator.h"
#include "zarn-base/src/log.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/caption.h"
#include "zarn/src/el/key_check.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/flatten.h"
#include "zarn/src/runtime/commit/measure.h"
#include "zarn/src/runtime/commit/memo_reuse.h"
#include "zarn/src/runtime/commit/relayout_collect.h"
#include "zarn/src/runtime/commit/remount.h"
#include "zarn/src/runtime/commit/resolve_layout.h"
#include "zarn/src/runtime/commit/text_layout.h"
#include "zarn/src/runtime/commit/virtual_rows.h"
#include "zarn/src/runtime/elements/fetch_ahead.h"
#include "zarn/src/runtime/key_index/element_keys.h"
#include "zarn/src/runtime/scroll/visible_rows.h"
#include "zarn/src/telemetry/hooks.h"

namespace zarn {

namespace {

}  // namespace

// The chrome is divided by the zoom exactly as commit_build_tree does for the view context, so
// memos are compared against the values the views see: 30 at zoom 1.5 gives 20. Only the
// fingerprint of the active appearance goes in, so a change to the other one leaves the inputs
// equal.
MemoScopeInputs build_memo_scope_inputs(const BuildRequest& req, const RuntimeBuildState& rt, bool rows_only) {
  MemoScopeInputs m;
  const uint64_t* fp = req.dark ? req.appearance_dark : req.appearance_light;
  std::copy(fp, fp + 4, m.appearance);
  for (int i = 0; i < 4; ++i) m.chrome[i] = req.chrome[i] / req.zoom;
  m.scale = req.scale;
  m.view_byte = req.view_byte;
  m.style_context = rt.style_context;
  m.rows_only = rows_only;
  return m;
}

namespace {

// With `auto_height` the height is left to the content; the width is fixed to the viewport in both
// cases.
void root_style(layout::LayoutStyle& s, const BuildRequest& req) {
  layout::style_set_width(s, layout::Dimension::length(req.viewport_w));
  layout::style_set_height(s, req.auto_height ? layout::Dimension::automatic()
                                              : layout::Dimension::length(req.viewport_h));
}

// Warns once per list that kept changing its rows' heights.
void warn_unsettled(const std::vector<std::string>& keys) {
  constexpr size_t kLimit = 4096;
  thread_local std::unordered_set<std::string> warned;
  for (const std::string& k : keys) {
    if (warned.count(k)) continue;
    // Bounds the memory the set can take. Once 4096 keys are held it starts over, so a list warned
    // about earlier may then be logged a second time.
    if (warned.size() >= kLimit) warned.clear();
    warned.insert(k);
    log("virtual list " + quote_key(k) + " kept changing its row heights; stopped after " +
        std::to_string(kMaxBuildPasses) + " build passes and kept the last layout");
  }
}

// Tells records whose text holds glyphs: relayout_route clones them instead of moving them, and a
// single one in the table rules out the remount route.
bool live_text(const ElementRecord& r) {
  const TextContent* t = r.text.get();
  return t && t->extras.get() && t->extras.get()->glyphs;
}

// Every list can be remounted: index-built with its builder and row count, and its list
// element and viewport known to the previous table.
bool lists_remountable(const RuntimeBuildState& rt) {
  for (const auto& [key, s] : rt.lists) {
    if (!s.index_built || !s.index_built_part || !s.index_built_part->row_builder) return false;
    // A builder made for another number of rows than the list now holds could be asked for rows
    // that do not match its state.
    if (s.index_built_part->row_builder->count != s.row_count()) return false;
    auto id = rt.ids.by_path.find(key);
    if (id == rt.ids.by_path.end() || !rt.ids.by_path.count(s.viewport_key)) return false;
    auto ix = rt.id_index.find(id->second);
    if (ix == rt.id_index.end() || ix->second >= rt.elements.size()) return false;
    const ElementRecord& r = rt.elements[ix->second];
    // The index entry alone is not enough: the record at that place must itself carry the same id
    // and key path.
    if (r.node_id != id->second || r.key_path != key) return false;
    if (!r.semantics.has() || !r.semantics.get()->virtualize) return false;
  }
  return true;
}


BuildOutput relayout_route(RuntimeBuildState& rt, const BuildRequest& req, bool& fallback);

}  // namespace

// Fills only what the routes have in common; the caller sets runs, route and pass count
// afterwards. `in.keyed`, the store, the table and the index are moved from, so nothing may read
// them through the old names after this call.
void build_output_fill(BuildOutput& out, BuildInputs& in, const BuildRequest& req, layout::LayoutStore&& store,
                       std::vector<ElementRecord>&& table, IdIndex&& by_id) {
  out.view_output = in.view_output;
  out.keyed = std::move(in.keyed);
  out.result_flag = in.result_flag;
  out.view_byte = in.returned_view_byte;
  out.view_factor = req.view_factor;
  out.scale = req.scale;
  out.layout = std::move(store);
  out.elements = std::move(table);
  out.id_index = std::move(by_id);
}

namespace {

// The id index of a new table, written into the spare index's array so that a commit allocates
// none for it. A later record with the same id takes the entry, as it always did. The walk notes
// whether some record holds props, which sit on the line it reads: the layout's walk for fitted
// and anchored records then passes over a long table holding none. From the ids a full
// flatten noted, the fill reads no record.
IdIndex id_index_of(std::span<const ElementRecord> table, IdIndex& spare, bool& any_props,
                    std::span<const uint64_t> placed_ids, bool placed_props) {
  IdIndex by_id = std::move(spare);
  by_id.clear();
  // The flatten noted each record's id as it placed it: a record each, in order.
  if (placed_ids.size() == table.size()) {
    by_id.assign_each(uint32_t(table.size()), [&](uint32_t i) { return placed_ids[i]; });
    any_props = placed_props;
    return by_id;
  }
  bool props = false;
  // A long table's records are out of the cache: the line the fill reads is asked for a few on.
  const size_t fetch_end = table.size() >= kLongTableRecords ? table.size() - kRecordFetchAhead : 0;
  by_id.assign_each(uint32_t(table.size()), [&](uint32_t i) {
    // The bound keeps `i + kRecordFetchAhead` inside the table. For a shorter table `fetch_end` is
    // 0 and nothing is fetched ahead.
    if (i < fetch_end) __builtin_prefetch(&table[i + kRecordFetchAhead]);
    props |= table[i].semantics.has();
    return table[i].node_id;
  });
  any_props = props;
  return by_id;
}

}  // namespace

// A record without props does not block. commit_build_and_layout asks this of the whole committed
// table, so one such record sends the commit to the full build.
bool record_blocks_reuse(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  if (!p) return false;
  return (p->anchor && p->anchor->constrain == 1) || p->aspect_fit_frame || p->image_aspect;
}

BuildInputs capture_build_inputs(RuntimeBuildState& rt, const BuildRequest& req) {
  BuildInputs in;
  in.rt = &rt;
  in.req = &req;
  // The flag is read before it is cleared, so only the first capture of a commit can see it set. A
  // full build that follows an abandoned relayout or remount captures again and gets false here.
  in.reuse_permitted = rt.reuse_once != 0;
  rt.reuse_once = 0;
  in.returned_view_byte = rt.returned_view_byte;
  in.measure_generation = rt.commit_count;
  in.view_output = rt.view_output;
  return in;
}

void build_resolve_layout(RuntimeBuildState& rt, const BuildRequest& req, layout::LayoutStore& store,
                          std::vector<ElementRecord>& table,
                          IdIndex& by_id, bool index_exact, bool rects_current, bool any_props) {
  // The root is read as `table[0]` further down, so an empty table has to leave first.
  if (table.empty()) return;
  PhaseTimer timer(kPhaseLayout);
  // Both vectors stay empty until a record needs them, then grow to the table's size so that they
  // can be indexed by record. The later resizes to the same size change nothing.
  std::vector<std::optional<AspectFitBlock>> fit;
  std::vector<std::optional<AnchorSpec>> specs;
  for (size_t i = 0; any_props && i < table.size(); ++i) {
    const ElProps* p = table[i].semantics.get();
    if (!p) continue;
    if (p->aspect_fit_frame) {
      fit.resize(table.size());
      fit[i] = AspectFitBlock{p->aspect_fit_frame->ratio, p->aspect_fit_frame->style};
    }
    if (p->anchor && p->anchor->anchor_key) {
      specs.resize(table.size());
      specs[i] = *p->anchor;
    }
  }
  // The root's size is set again from the request because the relayout route arrives with the last
  // commit's nodes, whose root still has the old viewport's size.
  layout_root_style(store, table[0].layout_node, store.nodes[table[0].layout_node].style,
                    req.viewport_w, req.viewport_h, req.auto_height);
  LayoutTurnInputs lin;
  lin.viewport_w = req.viewport_w;
  lin.viewport_h = req.viewport_h;
  lin.auto_height = req.auto_height;
  lin.aspect_fit = fit;
  lin.anchor_specs = specs;
  lin.scale_factor = req.scale;
  lin.index_exact = index_exact;
  lin.rects_current = rects_current;
  resolve_layout(rt, store, by_id, table, lin);
}

BuildOutput commit_build_tree(RuntimeBuildState& rt, const BuildRequest& req, uint32_t start_pass) {
  BuildInputs in = capture_build_inputs(rt, req);
  MeasureWalk walk{req.hint_a != 0, req.hint_b, req.realise_all};
  BuildOutput out;
  // From start pass 0 the passes count 1, 2 and so on up to 16; from 1 the first is already pass 2
  // and so a repeat. Passes 2 to 8 are repeats, 9 onwards are late ones, and pass 16 also keeps
  // every list's window.
  for (uint32_t pass = start_pass + 1;; ++pass) {
    in.pass = uint8_t(pass);
    in.build_mode = pass < 2 ? kBuildFirst : pass < 9 ? kBuildRepeat : kBuildLate;
    in.keep_windows = pass >= kMaxBuildPasses;
    // Both collect findings of a single pass, so whatever an abandoned pass left must go before
    // the next one.
    rt.off_window_keys.clear();
    rt.subtree_scan.clear();
    // The view and its flattening; layout times itself.
    std::optional<PhaseTimer> view_timer;
    view_timer.emplace(kPhaseView);

    // The view, under a memo scope.
    ViewCx cx;
    cx.scale = req.scale;
    cx.dark = req.dark;
    for (int i = 0; i < 4; ++i) cx.chrome[i] = req.chrome[i] / req.zoom;
    cx.view_factor = req.view_factor;
    cx.caret = req.caret;
    cx.view_byte = req.view_byte;
    // Starts as the request's value, so a view that does not touch it hands the same byte back.
    cx.returned_view_byte = req.view_byte;
    cx.layout_reads = req.layout_reads_refresh ? req.layout_reads_refresh() : req.layout_reads;
    memo_scope_push(std::move(rt.memo), build_memo_scope_inputs(req, rt, false));
    rt.memo = MemoStore{};
    El root = req.root_view ? req.root_view(req.state, cx) : El{};
    if (req.caption.caption_mode != 2) {
      Color glyph = req.dark ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1};
      if (cx.caption_color) glyph = *cx.caption_color;
      CaptionState caption = req.caption;
      // An explicit height wins over the third value of the region; with neither, the request's
      // bar height stays.
      if (cx.caption_height) {
        caption.bar_height = *cx.caption_height;
      } else if (cx.caption_region) {
        caption.bar_height = (*cx.caption_region)[2];
      }
      root = caption_buttons_el(std::move(root), caption, glyph, req.auto_height, req.scale, req.zoom);
    }
    std::vector<DupKey> clashes = dup_key_check(root);
    if (rt.diagnostics) {
      deliver_dup_key_warnings(clashes, &*rt.diagnostics);
    } else {
      deliver_dup_key_warnings(clashes, nullptr);
    }
    // With an automatic height there is no viewport edge to measure against, so the available
    // height is unbounded.
    const float avail = req.auto_height ? std::numeric_limits<float>::infinity() : req.viewport_h;
    measure_nodes(in, root, std::string(), 0, ScrollContext{}, avail, walk, false, std::nullopt);
    MemoScopeResult popped = memo_scope_pop();
    rt.memo = std::move(popped.store);

    in.returned_view_byte = cx.returned_view_byte;
    in.view_output = cx.output;
    // The view's own flag takes precedence; otherwise the one gathered by the memo scope is used.
    // The registrations below are merged in the same order, the view's first and the scope's
    // after.
    in.result_flag = cx.result_flag ? 1 : popped.flag;
    in.keyed = std::move(cx.keyed);
    for (KeyedRegistration& k : popped.keyed) keyed_list_upsert(in.keyed, std::move(k));
    out.caption_height = cx.caption_height;
    out.caption_region = cx.caption_region;
    out.zoom_request = cx.zoom_request;
    out.view_factor = cx.view_factor;
    out.watches = std::move(cx.watches);

    // Flatten into the spare table, syncing the store.
    layout::LayoutStore store = std::move(rt.layout);
    rt.layout = layout::LayoutStore{};
    layout::layout_store_begin_pass(store);
    std::vector<ElementRecord> table = std::move(rt.spare);
    table.clear();
    table.reserve(std::max<size_t>(32, rt.elements.size()));
    MemoStore& memo = rt.memo;
    // These lists describe the table of one pass; entries of an abandoned pass would point at
    // records that no longer exist.
    memo.runs.clear();
    memo.key_path_pairs.clear();
    // Most records take their path from the previous table's: one pair each.
    memo.key_path_pairs.reserve(rt.elements.size());
    std::string scratch = std::move(memo.key_path_scratch);
    scratch.clear();
    scratch.reserve(128);
    // Must come before flatten_el, which consumes the root element.
    root_style(root.style, req);
    FlattenContext fc;
    fc.previous = rt.elements;
    fc.previous_index = &rt.id_index;
    fc.ids = &rt.ids;
    fc.memo = &memo;
    fc.donation_bound = rt.elements.size();
    fc.foreground = in.view_output.foreground;
    fc.donation = true;
    std::vector<uint32_t> fields;
    fc.fields = &fields;
    // One entry per record of the previous table, not the new one; flattening and text_layout_pass
    // share it.
    std::vector<uint8_t> carried(rt.elements.size(), kTextLeft);
    fc.carried = &carried;
    std::vector<uint64_t>& placed_ids = rt.placed_ids;
    placed_ids.clear();
    placed_ids.reserve(rt.elements.size() + 1);
    fc.placed_ids = &placed_ids;
    const FlattenArgs root_args{0, kUsualSpringDuration, 0.0f, req.scale, 1, 2, 0};
    flatten_el(std::move(root), std::nullopt, scratch, 0, root_args, store, table, fc);
    scratch.clear();
    // Handed back so that its capacity serves the next pass.
    memo.key_path_scratch = std::move(scratch);
    // A long table's records, scene nodes and parts span tens of megabytes.
    if (table.size() >= kLongTableRecords) allocator_prefer_large_pages();
    bool any_props = true;
    IdIndex by_id = id_index_of(table, rt.spare_index, any_props, placed_ids, fc.notes.props);
    text_layout_pass(rt.elements, table, by_id, rt, memo.runs, carried, memo.key_path_pairs);
    layout::layout_store_end_pass(store);
    view_timer.reset();

    // The index holds an entry per record: no id repeats, so each maps to its record.
    build_resolve_layout(rt, req, store, table, by_id, by_id.size() == table.size(), false, any_props);

    std::vector<std::string> unsettled;
    const bool again = measure_virtual_rows(rt, table, by_id, req.hint_b >= 2, &unsettled);
    if (again && pass < kMaxBuildPasses) {
      // The records taken over must return to `rt.elements` before the clear, which would
      // otherwise destroy them. Table, index and store then go back as well, because the next pass
      // takes them from `rt` again.
      memo_reuse_detach(rt.elements, table, memo.runs, memo.key_path_pairs);
      table.clear();
      rt.spare = std::move(table);
      rt.spare_index = std::move(by_id);
      rt.layout = std::move(store);
      continue;
    }
    if (again) warn_unsettled(unsettled);

    // build_output_fill writes the request's factor over the one the view chose, so the view's is
    // saved here and restored after the call.
    const float view_factor = out.view_factor;
    build_output_fill(out, in, req, std::move(store), std::move(table), std::move(by_id));
    out.view_factor = view_factor;
    out.runs = std::move(memo.runs);
    out.key_path_pairs = std::move(memo.key_path_pairs);
    out.captures = std::move(memo.captures);
    out.has_captures = true;
    out.route = BuildRoute::Full;
    // Counts the passes run here: starting from 1 and settling in pass 3 gives 2.
    out.passes = pass - start_pass;
    out.fields = std::move(fields);
    out.decorated = fc.decorated;
    out.boxes = fc.boxes;
    out.placed = fc.notes;
    out.placed->previous_len = fc.previous.size();
    return out;
  }
}

namespace {

// Runs no view, so keyed registrations are those of the last commit. When it sets `fallback`, the
// returned output is empty and the caller must build in full; `rt` has its records and store back
// by then.
BuildOutput relayout_route(RuntimeBuildState& rt, const BuildRequest& req, bool& fallback) {
  fallback = false;
  BuildInputs in = capture_build_inputs(rt, req);
  in.keyed = rt.keyed;

  // Each list keeps the row at the top of its viewport.
  for (auto& [key, s] : rt.lists) {
    const ScrollState* st = list_viewport_scroll(s, rt.ids, rt.scroll.states);
    // A pinned viewport gets no anchor here.
    if (st && scroll_pinned(*st)) continue;
    // The search below starts at the second offset, so a list without rows would hand it an
    // inverted range.
    if (s.row_count() == 0) continue;
    std::span<const float> o = virtual_list_offsets(s);
    const float content = virtual_list_content_end(s);
    const float pos = std::clamp(float(st ? st->offset : 0.0) - s.origin, 0.0f, content);
    // Finds the last row starting at or before `pos`. With offsets 0, 40 and 90 and `pos` 60, the
    // search over 40 and 90 stops at 90, index 2, so `r` is 1 and the anchor is row 1 at
    // `pad_start` + 40. Leaving out the first offset keeps `r` from going below 0.
    auto it = std::partition_point(o.begin() + 1, o.begin() + ptrdiff_t(s.row_count()),
                                   [&](float v) { return v <= pos; });
    const uint64_t r = uint64_t(it - o.begin()) - 1;
    if (r < s.row_count()) s.anchor = ListAnchor{s.row_keys[r], s.pad_start + o[r]};
  }

  layout::LayoutStore store = std::move(rt.layout);
  rt.layout = layout::LayoutStore{};
  std::vector<ElementRecord> table = std::move(rt.spare);
  table.clear();
  std::vector<ElementRecord>& prev = rt.elements;
  table.reserve(prev.size());
  for (ElementRecord& r : prev) {
    // Records with an edit state or glyphs are copied so that the previous table keeps its own;
    // the others move over and leave a placeholder behind. Each record keeps its index either way.
    if (r.edit_state() || live_text(r)) {
      table.push_back(element_record_clone(r));
    } else {
      table.push_back(std::move(r));
      leave_group_placeholder(r);
    }
  }

  // The rows' reuse answers, against this build's stamp.
  for (auto& [key, s] : rt.lists) {
    auto id = rt.ids.by_path.find(key);
    if (id == rt.ids.by_path.end()) continue;
    // The committed index still fits, because the new table holds the same records at the same
    // places.
    auto ix = rt.id_index.find(id->second);
    if (ix == rt.id_index.end() || ix->second >= table.size()) continue;
    const uint32_t li = ix->second;
    // A list's descendants follow it directly, so the walk ends at the first record whose parent
    // lies before the list. With the list at 5 and following parents 5, 6, 5, 2, the first and
    // third are taken as rows, the second is passed over as deeper, and the fourth ends the walk.
    for (size_t c = li + 1; c < table.size() && table[c].parent && *table[c].parent >= li; ++c) {
      if (*table[c].parent != li || !table[c].key()) continue;
      auto row = s.row_index.find(std::string(*table[c].key()));
      if (row == s.row_index.end()) continue;
      table[c].fresh_subtree = virtual_list_row_needs_measure(s, row->second.index, in.measure_generation);
    }
  }

  std::vector<RelayoutRun> rruns;
  std::vector<uint8_t> marks;
  KeyIndex no_index;
  relayout_collect<ElementRecord>(prev, {}, no_index, rruns, marks);
  // The runs tell which records were taken over: memo_reuse_detach needs them if this route gives
  // up, and otherwise they leave with the output.
  std::vector<ElementRun> runs;
  runs.reserve(rruns.size());
  for (const RelayoutRun& r : rruns) runs.push_back({r.first, r.first_again, r.length, 1, 1});

  IdIndex by_id = std::move(rt.spare_index);
  by_id.clear();
  // The records are the last table's, laid out over the same nodes: their rectangles stand
  // where the engine moved nothing, and their ids are the ones the last table checked.
  build_resolve_layout(rt, req, store, table, by_id, true, true);
  // Rows that changed height at the new size need another pass, which this route cannot run.
  // Everything taken is returned in the same order as in commit_build_tree.
  if (measure_virtual_rows(rt, table, by_id, false)) {
    memo_reuse_detach(prev, table, runs, {});
    table.clear();
    rt.spare = std::move(table);
    rt.spare_index = std::move(by_id);
    rt.layout = std::move(store);
    fallback = true;
    return {};
  }
  BuildOutput out;
  build_output_fill(out, in, req, std::move(store), std::move(table), std::move(by_id));
  out.runs = std::move(runs);
  out.route = BuildRoute::Relayout;
  out.passes = 1;
  return out;
}

}  // namespace

BuildOutput commit_build_and_layout(RuntimeBuildState& rt, const BuildRequest& req) {
  // `last_scale` is NaN until one is stored, which keeps a first commit away from the reuse
  // routes.
  const bool scale_same = !std::isnan(rt.last_scale) && !std::isnan(req.scale) && rt.last_scale == req.scale;
  const bool reuse = rt.reuse_once && req.hint_b != 2 && req.hint_b != 3 && !rt.reuse_blocked &&
                     scale_same && rt.last_style_context != 2 &&
                     rt.last_style_context == rt.style_context &&
                     rt.leaving_records == 0 && rt.elements.size() == rt.commit_table_len &&
                     !rt.elements.empty();
  if (reuse) {
    const bool blocked = std::any_of(rt.elements.begin(), rt.elements.end(), record_blocks_reuse);
    // A changed viewport goes to the relayout alone; if that falls back, the remount is not tried
    // and the full build starts at its first pass.
    if (rt.viewport_changed && !blocked) {
      bool fallback = false;
      BuildOutput out = relayout_route(rt, req, fallback);
      if (!fallback) return out;
    } else if (!blocked && !rt.lists.empty() &&
               std::none_of(rt.elements.begin(), rt.elements.end(), live_text) && lists_remountable(rt)) {
      BuildInputs in = capture_build_inputs(rt, req);
      in.keyed = rt.keyed;
      RemountOutcome outcome = remount(in);
      if (outcome.kind == RemountOutcome::Built) return std::move(outcome.output);
      // The remount already stood for the first pass, so the full build begins at pass 2 in repeat
      // mode. An outcome that is neither kind goes on to a build from the start.
      if (outcome.kind == RemountOutcome::Remeasure) return commit_build_tree(rt, req, 1);
    }
  }
  // Cleared before commit_build_tree captures it, so a build from here runs with `reuse_permitted`
  // false even if the flag was set but no reuse route was eligible.
  rt.reuse_once = 0;
  return commit_build_tree(rt, req, 0);
}

void build_output_discard(RuntimeBuildState& rt, BuildOutput&& out) {
  // Comes first because it needs the records still in the output's table.
  memo_reuse_detach(rt.elements, out.elements, out.runs, out.key_path_pairs);
  out.elements.clear();
  // Clearing keeps a vector's capacity, so the larger of the two buffers is the one retained for
  // the next pass.
  if (rt.spare.capacity() < out.elements.capacity()) rt.spare = std::move(out.elements);
  rt.layout = std::move(out.layout);
  rt.spare_index = std::move(out.id_index);
  layout::layout_store_clear_marks(rt.layout);
}

}  // namespace zarn
