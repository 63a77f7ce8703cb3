/*
 * Walks the table from the first element that has no rate yet, works out its effective rate, moves
 * its clock and shifts word and loop times by the change. Parents must come before their children
 * in the table, because a parent's rate is read from what multipliers already holds.
 */
#include "zarn/src/runtime/element_motion/loop_clock.h"

#include <cmath>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/store/clocks.h"

namespace zarn {

void loop_clock_sample(const LoopClockTargets& to, std::span<const ElementRecord> table, size_t count,
                       std::vector<float>& multipliers, bool ignore_own_rates) {
  if (multipliers.size() > count || count > table.size()) {
    fatal("clock rates of " + std::to_string(multipliers.size()) + " elements sampled for " + std::to_string(count) +
          " of a table of " + std::to_string(table.size()));
  }
  motion::MotionStore& store = to.scene.store;
  for (size_t i = multipliers.size(); i < count; ++i) {
    const ElementRecord& r = table[i];
    float m = ignore_own_rates ? 1.0f : r.animation_rate();
    // A parent at 0.5 and an own rate of 2 give 1.
    if (r.parent && *r.parent < multipliers.size()) m *= multipliers[*r.parent];
    multipliers.push_back(m);
    const motion::NodeId id{r.node_id};
    // The rate was pushed before this check, so indexes stay aligned with the table even for
    // skipped elements.
    if (ignore_own_rates && !motion::scene_node_index(to.scene, id)) continue;

    const double t0 = motion::store_node_clock_time(store, id);
    motion::store_set_node_rate(store, id, m);
    const double dt = motion::store_node_clock_time(store, id) - t0;
    if (dt == 0.0) continue;
    if (auto it = to.reveals.find(r.node_id); it != to.reveals.end())
      for (RevealWord& w : it->second.words) w.time += dt;
    if (auto it = to.loops.find(id); it != to.loops.end()) motion::loop_shift_times(it->second, dt);
  }
}

}  // namespace zarn
