/*
 * Joins the size tracks of sibling rows into one spring that runs from their summed positions to
 * their summed targets.
 */
#include "zarn/src/runtime/motion/growth_runs.h"

#include <cmath>
#include <limits>

#include "zarn-base/src/log.h"

namespace zarn {

std::optional<GrowthRun> growth_runs_step(std::span<const uint64_t> rows, const RowHeights& sizes) {
  if (rows.empty()) fatal("a growth run needs at least one row");
  std::vector<const MotionAxis*> tracks;
  tracks.reserve(rows.size());
  for (uint64_t id : rows) {
    auto it = sizes.find(id);
    if (it == sizes.end()) return std::nullopt;
    tracks.push_back(&it->second);
  }
  if (!tracks.front()->own_spring) return std::nullopt;

  // Negative zero is the exact identity of float addition, so a sum of negative zeros keeps its
  // sign.
  float current = -0.0f, target = -0.0f;
  for (const MotionAxis* t : tracks) {
    current += t->position;
    target += t->target;
  }
  GrowthRun run;
  MotionAxis& a = run.axis;
  a.own_spring = tracks.front()->own_spring;
  a.jump_limit = std::numeric_limits<float>::infinity();
  // Rows going from 10 to 40 and from 20 to 0 give an axis from 30 to 40, with full heights 40 and
  // 20.
  a.position = current;
  a.target = current;
  scroll_animator_retarget(a, target);
  run.ids.emplace(rows.begin(), rows.end());
  for (const MotionAxis* t : tracks) {
    run.full_heights.push_back(std::isnan(t->position) ? t->target : std::fmax(t->position, t->target));
    run.target_heights.push_back(t->target);
  }
  return run;
}

}  // namespace zarn
