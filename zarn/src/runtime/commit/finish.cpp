// The tail of commit apply, once the new table is installed: the stamp and summary flags,
// per-node and per-key state of elements that are gone, loops, the layout store, the text
// caches and the window chrome record.
#include <algorithm>

#include "zarn-layout/src/store_compact.h"
#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/commit/loops.h"
#include "zarn/src/runtime/commit/table_summary.h"
#include "zarn/src/runtime/commit/text_cache_trim.h"
#include "zarn/src/runtime/commit/traffic_lights.h"
#include "zarn/src/runtime/element_motion/flight_plan.h"

namespace zarn {

namespace {

// Key paths no element, scroll state, reorder record or row height needs any more give their
// ids up (a row still folding away keeps its id, so that coming back it finds its height).
void prune_keys(CommitPass& p) {
  RuntimeBuildState& rt = p.rt;
  if (rt.ids.by_path.size() <= rt.id_index.size()) return;
  std::erase_if(rt.ids.by_path, [&](const auto& e) {
    const uint64_t id = e.second;
    return !rt.id_index.count(id) && !rt.scroll.states.count(id) && !p.cs.reorder.count(id) &&
           !rt.scroll.row_heights.count(id);
  });
}

void prune_lists(CommitPass& p) {
  if (p.rt.lists.empty()) return;
  std::unordered_set<std::string_view> paths;
  paths.reserve(p.rt.elements.size());
  for (const ElementRecord& r : p.rt.elements) paths.insert(r.key_path);
  std::erase_if(p.rt.lists, [&](const auto& e) { return !paths.count(e.first); });
}

// Compacts the store when it has become sparse, then points every element at its node again.
void layout_store_finish(CommitPass& p) {
  layout::LayoutStore& store = p.rt.layout;
  layout::layout_store_clear_marks(store);
  if (!layout::layout_store_sparse(store)) return;
  layout::layout_store_compact(store);
  std::vector<ElementRecord>& table = p.rt.elements;
  for (uint32_t n = 0; n < store.owners.size(); ++n) {
    const uint32_t e = store.owners[n];
    if (e == layout::kNoIndex) continue;
    commit_check_index(table.size(), e);
    table[e].layout_node = n;
  }
}

bool chrome_eq(const ChromeRecord& a, const ChromeRecord& b) {
  auto same = [](const auto& x, const auto& y) { return x.has_value() == y.has_value() && (!x || *x == *y); };
  return same(a.caption_height, b.caption_height) && same(a.caption_region, b.caption_region);
}

void chrome_record(CommitPass& p) {
  CommitState& cs = p.cs;
  if (chrome_eq(p.in.chrome, cs.chrome)) return;
  cs.chrome = p.in.chrome;
  cs.chrome_changed = 1;
  TitlebarChrome& t = cs.titlebar;
  if (t.light_mode == 2) return;
  const uint8_t previous = t.light_mode;
  if (t.pending_light_mode == 2) t.light_mode = 2;
  const float inset = traffic_light_inset(previous, t.light_position, t.light_flag);
  if (!(inset == t.light_inset)) {
    t.light_inset = inset;
    cs.rebuild_requested = 1;
  }
  if (t.transient != std::array<float, 3>{0, 0, 0}) {
    t.transient = {0, 0, 0};
    cs.rebuild_requested = 1;
  }
  if (t.state_bytes[3] != 2) {
    t.state_word = 2;
    t.state_bytes = {0, 1, 1, 2};
    cs.rebuild_requested = 1;
  }
}

}  // namespace

void commit_finish(CommitPass& p) {
  CommitState& cs = p.cs;
  RuntimeBuildState& rt = p.rt;
  const bool kept = p.ids_in_place && rt.elements.size() == p.live_count;
  cs.ids_kept_from = kept ? std::optional<uint64_t>(cs.stamp) : std::nullopt;
  ++cs.stamp;
  // The build's note holds for its own records, not for the leaving ones appended since.
  TableBoxes boxes = p.build.boxes.value_or(TableBoxes{});
  boxes.scaled = boxes.scaled || p.group_rests;
  const TableSummary summary = table_summary(rt.elements, p.live_count, boxes, p.in.scroll_override_keyed,
                                             cs.viewports, cs.unseen, cs.stamp);
  cs.summary = summary.flags;
  cs.summary_stamp = cs.stamp;

  if (rt.id_index.empty()) {
    cs.travel.clear();
  } else {
    std::erase_if(cs.travel, [&](const TravelListEntry& t) { return !rt.id_index.count(t.node); });
  }
  flights_plan_commit(cs.flights, cs.travel);
  cs.frame_index_tree = rt.elements.size() > p.live_count || !cs.travel.empty() || p.travel_cancelled ||
                        cs.summary.has_sticky || cs.summary.any_flag_bit5 || cs.summary.has_stacking_order;
  cs.painted_since_commit = 0;

  prune_lists(p);
  prune_keys(p);
  // A word schedule lives as long as its element: an element that comes back reveals anew.
  std::erase_if(cs.reveals, [&](const auto& e) { return !rt.id_index.count(e.first); });

  LoopSyncInputs loops;
  loops.clock = p.in.clock;
  loops.frame_step = p.in.frame_step;
  loops.rates_sampled = p.rates_sampled;
  loops.freeze_restarting = p.in.layout_level == 2 || cs.reduced_motion;
  loops.table_loops = summary.loops;
  loop_sync_prune(cs, loops);
  loop_sync_elements(cs, rt.elements, loops);

  layout_store_finish(p);
  cs.text_dropped = text_cache_trim(rt);

  cs.marked_nodes.clear();
  cs.rebuild_requested = 0;
  chrome_record(p);
}

}  // namespace zarn
