#include "zarn/src/runtime/frame_turn.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>
#include <utility>

#include "zarn/src/runtime/interaction_turn.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

constexpr double kMinTurnSpacing = 0.016667;  // the literal, not 1/60
constexpr double kMaxFrameTotal = 0.25;
constexpr double kMaxFrameStep = 1.0 / 120.0;

std::optional<double> earliest_wake(const Runtime& rt) {
  std::optional<double> e;
  if (!rt.deadlines.empty()) e = rt.deadlines.front();
  if (rt.motion_seek && (!e || std::strong_order(rt.motion_seek->until, *e) < 0)) e = rt.motion_seek->until;
  return e;
}

// The larger of the two; a NaN on one side yields the other.
double max_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

}  // namespace

bool frame_turn(Runtime& rt, double catch_up, double step) {
  rt.turn_commits.clear();
  if (!rt.virtual_clock()) return interaction_turn(rt, catch_up + step, catch_up, step);

  const double target = rt.now + catch_up + step;
  auto due = [&]() -> std::optional<double> {
    std::optional<double> e = earliest_wake(rt);
    if (!e) return std::nullopt;
    return max_ignoring_nan(*e, rt.now + kMinTurnSpacing);
  };
  std::optional<double> d = due();
  if (!d || !(target > *d)) return interaction_turn(rt, catch_up + step, catch_up, step);

  // Catch up: the waiting input goes to the final turn, behind what the catch-up turns queue.
  InteractionQueue waiting = std::exchange(rt.input.interactions, {});
  double budget = catch_up;
  // However long the step, at most kMaxCatchUpTurns turns run in between; the rest of the step
  // runs as one final turn, so a long step can never look like a hang.
  for (uint32_t round = 0; round < kMaxCatchUpTurns && d && target > *d; ++round, d = due()) {
    double s = *d - rt.now;
    // The turn's clock lands on the deadline itself, so that the deadline is due in it.
    while (rt.now + s < *d) s = std::nextafter(s, HUGE_VAL);
    const double c = std::min(s, budget);
    interaction_turn(rt, s, c, s - c);
    budget -= c;
  }
  for (InteractionEntry& e : waiting) rt.input.interactions.push_back(std::move(e));

  const double s = target - rt.now;
  const double c = std::min(s, budget);
  return interaction_turn(rt, s, c, s - c);
}

FramePortions frame_portions(double elapsed, bool animating) {
  if (!animating) return {0.0, kMaxFrameStep};
  const double total = elapsed > 0 ? std::min(elapsed, kMaxFrameTotal) : 0.0;
  const double step = std::min(total, kMaxFrameStep);
  return {total - step, step};
}

}  // namespace zarn
