/*
 * Keeps one loop state per scene node in step with the committed records. Pruning and the clock
 * work on the states alone; the element pass compares each record's spec with its state.
 */
#include "zarn/src/runtime/commit/loops.h"

#include <variant>

#include "zarn-motion/src/store/clocks.h"

namespace zarn {

namespace {

const motion::LoopSpec* loop_of(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p && p->loop ? p->loop.get() : nullptr;
}

// A sequence plays once from its start each time it is switched on.
bool restarts(const motion::LoopState& s) { return std::holds_alternative<motion::LoopSequence>(s.curve); }

}  // namespace

void loop_sync_prune(CommitState& cs, const LoopSyncInputs& in) {
  // Pruned first, so the clock advances only loops that still have a node.
  std::erase_if(cs.loops, [&](const auto& entry) { return !motion::scene_node_index(cs.scene, entry.first); });
  motion::store_advance_clock(cs.scene.store, cs.lag, in.clock, cs.loops);
}

void loop_sync_elements(CommitState& cs, std::span<const ElementRecord> table, const LoopSyncInputs& in) {
  bool any = !cs.loops.empty();
  // The table is scanned only when no state exists; states left from earlier still need the pass
  // below, even if no record has a spec.
  for (size_t i = 0; !any && in.table_loops && i < table.size(); ++i) any = loop_of(table[i]) != nullptr;
  if (!any) return;
  const motion::MotionStore& store = cs.scene.store;
  for (const ElementRecord& r : table) {
    const motion::NodeId id{r.node_id};
    const double t = in.rates_sampled ? motion::store_node_clock_time(store, id) : store.now;
    auto it = cs.loops.find(id);
    const motion::LoopSpec* spec = loop_of(r);
    if (!spec) {
      if (it != cs.loops.end()) motion::loop_set_active(it->second, false, t);
      continue;
    }
    if (it != cs.loops.end()) {
      motion::loop_apply_spec(it->second, *spec, t);
      motion::loop_set_active(it->second, true, t);
    } else {
      // A new loop's base lies one frame step ahead at the node's rate: time 10, step 0.016 and
      // rate 0.5 give 10.008.
      const double base = t + in.frame_step * double(motion::store_node_rate(store, id));
      it = cs.loops.emplace(id, motion::loop_state_new(*spec, base)).first;
    }
    if (in.freeze_restarting && restarts(it->second)) it->second.stopped = true;
  }
}

}  // namespace zarn
