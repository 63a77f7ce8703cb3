/*
 * Groups neighbouring rows that change size into runs, each driven by one axis over their summed
 * heights. On commit, each stack's children are split into candidate groups, and each group of two
 * or more becomes a run added to those the stack already has.
 */
#include "zarn/src/runtime/element_motion/growth_runs.h"

#include <algorithm>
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

  // Negative zero is the exact identity of float addition, so the sum keeps even the sign of a
  // zero.
  float current = -0.0f, target = -0.0f;
  for (const MotionAxis* t : tracks) {
    current += t->position;
    target += t->target;
  }
  GrowthRun run;
  MotionAxis& a = run.axis;
  a.own_spring = tracks.front()->own_spring;
  a.jump_limit = std::numeric_limits<float>::infinity();
  // The axis starts at rest on the current sum and is then sent to the target sum: rows going 10
  // to 30 and 20 to 40 give one axis from 30 to 70.
  a.position = current;
  a.target = current;
  scroll_animator_retarget(a, target);
  run.ids.emplace(rows.begin(), rows.end());
  for (const MotionAxis* t : tracks) {
    // A row collapsing from 12 to 0 has full height 12, one growing from 0 to 40 has 40; a
    // position that is not a number leaves the target.
    run.full_heights.push_back(std::isnan(t->position) ? t->target : std::fmax(t->position, t->target));
    run.target_heights.push_back(t->target);
  }
  return run;
}

namespace {

// The limit matters only for variant 1; other variants match even if their limits differ.
bool same_spring(const OwnSpring& a, const OwnSpring& b) {
  return a.variant == b.variant && a.duration == b.duration && a.bounce == b.bounce &&
         (a.variant != 1 || a.limit == b.limit);
}

bool in_runs(std::span<const GrowthRun> runs, uint64_t id) {
  for (const GrowthRun& r : runs)
    if (r.ids && std::find(r.ids->begin(), r.ids->end(), id) != r.ids->end()) return true;
  return false;
}

}  // namespace

std::vector<GrowthRun> growth_runs_form(std::span<const uint64_t> children, const RowHeights& sizes,
                                        std::span<const GrowthRun> kept) {
  std::vector<GrowthRun> out;
  std::vector<uint64_t> run;
  const OwnSpring* spring = nullptr;
  auto close = [&] {
    if (run.size() >= 2)
      if (std::optional<GrowthRun> r = growth_runs_step(run, sizes)) out.push_back(std::move(*r));
    run.clear();
    spring = nullptr;
  };
  for (uint64_t id : children) {
    auto it = sizes.find(id);
    const MotionAxis* a = it == sizes.end() ? nullptr : &it->second;
    // Written as a negated comparison, so a payout that is not a number does not keep the row out.
    const bool joins = a && a->own_spring && !axis_settled(*a) && !a->hold && !(payout_at(a->payout, a->position) > 0.0f) &&
                       !in_runs(kept, id);
    // A row that cannot join also separates its neighbours: in A, B, C, D with C settled, A and B
    // form a run and D stays alone.
    if (!joins) {
      close();
      continue;
    }
    // A different spring ends the run, but this row then starts the next one.
    if (spring && !same_spring(*spring, *a->own_spring)) close();
    run.push_back(id);
    spring = &*a->own_spring;
  }
  close();
  return out;
}

void growth_runs_commit(ScrollRuntime& scroll, bool reduced_motion) {
  for (auto& [node, stack] : scroll.stacks) {
    // Without motion every row is where it goes at once.
    if (reduced_motion) {
      stack.runs.clear();
      continue;
    }
    // The stack's own runs are passed as kept, so a row already in one is not taken twice. The new
    // runs are complete before any is appended, because appending may reallocate the list that the
    // span views.
    std::vector<GrowthRun> formed = growth_runs_form(stack.children, scroll.row_heights, stack.runs);
    for (GrowthRun& r : formed) stack.runs.push_back(std::move(r));
  }
}

}  // namespace zarn
