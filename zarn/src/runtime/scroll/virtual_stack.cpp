/*
 * Moves the rows of virtual stacks by one frame and turns their height changes into scroll
 * changes. virtual_stack_motion_step cuts the frame time into substeps once, steps the stacks one
 * after another, and collects payouts and couplings on the way. Those lists are applied to
 * viewport offsets and anchors after the last stack has stepped. Inside a stack the growth runs go
 * first, then the single rows, then rows that finished collapsing are dropped. Row heights live in
 * rt.row_heights, which the runs, the rows and flight_offset_of share.
 */
#include "zarn/src/runtime/scroll/virtual_stack.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/scroll/spring_solve.h"

namespace zarn {

namespace {

// A height jump taken from a row's axis during stepping, kept until apply_payout moves the
// viewport above `stack` by it.
struct PayoutEntry {
  uint32_t stack = 0;  // element index
  uint64_t row = 0;
  float amount = 0;
};

// The movement of a coupled row in this frame, already multiplied by its coupling factor but not
// yet by the viewport's paint scale.
struct CouplingEntry {
  uint64_t row = 0;
  float change = 0;
};

bool contains(const std::vector<uint64_t>& v, uint64_t id) {
  return std::find(v.begin(), v.end(), id) != v.end();
}

// One stack's frame; answers whether it still moves.
bool step_stack(ScrollRuntime& rt, const ScrollTables& t, uint32_t stack, VirtualStackState& e,
                const MotionConfig& c, Substeps steps, std::vector<PayoutEntry>& payouts,
                std::vector<CouplingEntry>& couplings) {
  // substeps_split may count more substeps than a frame may use (2 s gives 480), so the surplus is
  // dropped here and its time is not made up later.
  const uint32_t s = std::min(steps.count, kMaxSubsteps);
  // Read before the loop below empties the queue, so the frame that applies the last queued target
  // still counts as growing and moving.
  bool growing = !e.queued_targets.empty();
  bool moving = growing;

  // Rows whose height a run sets in this frame. They are noted before settled runs are erased, so
  // a row is not also moved by its own spring in the frame its run ends.
  std::vector<uint64_t> covered;
  float grown = 0;
  for (GrowthRun& run : e.runs) {
    grown += growth_run_advance(run, s, c, rt.row_heights, c.duration, c.bounce);
    if (run.ids) covered.insert(covered.end(), run.ids->begin(), run.ids->end());
  }
  std::erase_if(e.runs, [](const GrowthRun& r) { return !r.ids || axis_settled(r.axis); });
  e.grown += grown;

  const size_t count = e.children.size();
  for (size_t k = 0; k < count; ++k) {
    const uint64_t row = e.children[k];
    auto it = rt.row_heights.find(row);
    if (it == rt.row_heights.end()) continue;
    MotionAxis& a = it->second;
    const float p0 = a.position;

    // The entry stays until the row is gone, so the target is set to 0 again on each frame from
    // the collapse time on, overriding another target set meanwhile.
    if (auto col = e.collapse_at.find(row); col != e.collapse_at.end() && t.now >= col->second) {
      if (t.reduced_motion) {
        axis_reset_to_rest(a);
      } else {
        scroll_animator_retarget(a, 0);
      }
    }
    if (s > 0 && !contains(covered, row)) {
      // The second-to-last row is held to the slower cap, so the last row is not overtaken.
      const bool limited = k + 2 == count;
      for (uint32_t j = 0; j < s; ++j) {
        if (!e.queued_targets.empty()) {
          // The time at which substep j starts, so a wait that ends inside the frame ends at the
          // right substep. With s = 4 and no carry, j = 0 lies 4/240 s before now and j = 3 lies
          // 1/240 s before it; a wait that ends exactly now is thus over in a later frame.
          const double at = t.now - double(steps.carry) - double(s - j) / 240.0;
          if (!(e.retarget_not_before && *e.retarget_not_before > at)) {
            if (auto q = e.queued_targets.find(row); q != e.queued_targets.end()) {
              const float target = q->second;
              e.queued_targets.erase(q);
              scroll_animator_retarget(a, target);
            }
          }
        }
        scroll_spring_step(a, c, limited, c.duration, c.bounce);
      }
    }
    // A row the last paint did not draw has nothing to keep awake for.
    if (a.lead > 0.0f && t.painted_once) {
      std::optional<uint32_t> el = element_of_node(t, row);
      if (el && *el < t.painted.size() && t.painted[*el] == 0) a.lead = 0;
    }
    // Taken and zeroed together, so that one payout reaches the viewport's offset once.
    const float q = a.paid_out;
    a.paid_out = 0;
    if (q > 0.0f) payouts.push_back({stack, row, q});
    // p0 was read after the runs poured their heights, so this holds just the row's own motion. A
    // row growing from 10 to 14 with a coupling of 0.5 gives -2, which shortens the anchor's
    // distance.
    if (a.coupling) couplings.push_back({row, (p0 - a.position) * *a.coupling});
    const bool settled = axis_settled(a);
    // Cleared after the entry above was queued, so the last bit of movement still reaches the
    // anchor.
    if (settled) a.coupling.reset();
    e.grown += std::max(a.position - p0, 0.0f);
    growing = growing || a.target > a.position + 1.0f / 128.0f;
    moving = moving || !settled || std::fabs(a.position - p0) > 1e-5f;
    // The call stands before `|| moving` so that the records step even when the row already counts
    // as moving.
    moving = scroll_follow_step(e.follows, row, a, s, c.duration, c.bounce) || moving;
  }

  // A collapsing row leaves once its height is at most 0.01 with a target of 0 or less, or when it
  // has no height axis. Its axis goes with it. The children are pruned first because the collapse
  // times and follow records are then kept or dropped by whether their row is still a child.
  if (!e.collapse_at.empty()) {
    std::erase_if(e.children, [&](uint64_t row) {
      if (!e.collapse_at.contains(row)) return false;
      auto it = rt.row_heights.find(row);
      if (it != rt.row_heights.end() &&
          !(it->second.position <= 0.01f && it->second.target <= 0.0f))
        return false;
      if (it != rt.row_heights.end()) rt.row_heights.erase(it);
      return true;
    });
    std::erase_if(e.collapse_at,
                  [&](const auto& entry) { return !contains(e.children, entry.first); });
  }
  std::erase_if(e.follows, [&](const FollowRecord& f) { return !contains(e.children, f.node); });
  e.growing = growing;
  e.moving = moving;
  return moving;
}

// The viewport's offset takes what the rows paid out, so the content below them stays still;
// anchors at or above the row move with it.
void apply_payout(ScrollRuntime& rt, const ScrollTables& t, const PayoutEntry& p) {
  // A pinned viewport is left alone, and so are its anchors. Otherwise a payout of 12 at paint
  // scale 2 adds 24 to the offset and takes 24 from the distance of the anchors concerned.
  std::optional<uint32_t> v = vertical_viewport_above(t, p.stack);
  if (!v) return;
  const float q = p.amount * paint_scale_of(t, *v);
  auto st = rt.states.find(t.elements[*v].node_id);
  if (st == rt.states.end() || scroll_pinned(st->second)) return;
  ScrollState& s = st->second;
  s.offset += q;
  // Raises the limit along with the offset, which could otherwise lie beyond it.
  s.max_offset = std::fmax(s.max_offset, s.offset);
  std::optional<uint32_t> row = element_of_node(t, p.row);
  if (!row) return;
  const std::string& viewport_key = t.elements[*v].key_path;
  for (ScrollAnchor& a : rt.holds.anchors) {
    if (a.viewport_key != viewport_key) continue;
    std::optional<uint32_t> target = element_with_path(t, a.target_key);
    // Element indices stand for document order here: a target with an index up to the row's moves
    // with the row, a later one keeps its distance.
    if (target && *target <= *row) a.distance -= q;
  }
}

// Finds the anchors pinned to the row by its key path. A viewport that has no element counts as
// scale 1.
void apply_coupling(ScrollRuntime& rt, const ScrollTables& t, const CouplingEntry& c) {
  auto key = rt.row_key_paths.find(c.row);
  if (key == rt.row_key_paths.end()) return;
  for (ScrollAnchor& a : rt.holds.anchors) {
    if (!a.pinned_key || *a.pinned_key != key->second) continue;
    std::optional<uint32_t> v = element_with_path(t, a.viewport_key);
    a.distance += c.change * (v ? paint_scale_of(t, *v) : 1.0f);
  }
}

}  // namespace

// With dt = 0.016 and carry = 0.001 the total is 0.017 s, or 4.08 substeps: 4 are returned and
// about 0.00033 s is carried. A total of zero or less gives no substeps and is carried as it is,
// so negative time is worked off by later frames; NaN resets the carry to 0.
Substeps substeps_split(float dt, float carry) {
  const float a = dt + carry;
  if (!(a > 0.0f)) return {0, std::isnan(a) ? 0.0f : a};
  // Counted as a * 240 so that whole frames (2 s: 480 substeps) leave no carry.
  const float n = std::floor(a * 240.0f);
  // A frame far longer than the substeps used gives them all and carries nothing.
  if (!(n < 1e6f)) return {kMaxSubsteps, 0.0f};
  return {uint32_t(n), std::max(a - n * kSubstep, 0.0f)};
}

// Steps the run's axis, then fills the rows from the first on. With full heights 20, 30, 40 and
// the axis at 35, the rows get 20, 15 and 0. The axis advances even when there are no rows to
// fill, and with s = 0 the current total is poured again unchanged.
float growth_run_advance(GrowthRun& run, uint32_t s, const MotionConfig& c, RowHeights& rows,
                         float duration, float bounce) {
  if (!run.ids) return 0;
  for (uint32_t i = 0; i < s; ++i) scroll_spring_step(run.axis, c, false, duration, bounce);
  const size_t m = std::min(run.ids->size(), run.full_heights.size());
  if (m == 0 || rows.empty()) return 0;
  float remaining = run.axis.position;
  float sum = 0;
  for (size_t i = 0; i < m; ++i) {
    const float h = std::max(run.full_heights[i], 0.0f);
    if (auto it = rows.find((*run.ids)[i]); it != rows.end()) {
      MotionAxis& a = it->second;
      const float e = std::min(h, std::max(remaining, 0.0f));
      sum += std::max(e - a.position, 0.0f);
      a.position = e;
      // The one row at the filling edge carries the run's velocity and lead; full and empty rows
      // stand still.
      const bool partly = e > 1e-4f && e < h - 1e-4f;
      a.velocity = partly ? run.axis.velocity : 0.0f;
      a.lead = partly ? run.axis.lead : 0.0f;
    }
    // A row without a height axis still uses up its share, so the rows after it do not start
    // early.
    remaining -= h;
  }
  return sum;
}

// A record first shrinks in step with its row: with value -30, last position 10 and target 40, a
// row now at 20 has 20/30 of its way left, so the value becomes -20. When the signs no longer
// oppose or under 1/64 of the way remains, the record switches to its spring for good and goes on
// from its current velocity.
bool scroll_follow_step(std::vector<FollowRecord>& follows, uint64_t row, const MotionAxis& axis,
                        uint32_t s, float duration, float bounce) {
  const float dt = float(s) / 240.0f;
  bool any = false;
  for (FollowRecord& f : follows) {
    if (f.node != row) continue;
    any = true;
    const float dd = axis.target - f.last_position;
    if (!f.spring_mode && f.value * dd < 0.0f && std::fabs(dd) > 1.0f / 64.0f) {
      // Shrinks in proportion to the row's remaining way, reaching 0 with the row.
      const float ratio = std::clamp((axis.target - axis.position) / dd, 0.0f, 1.0f);
      const float next = ratio * f.value;
      // With no substeps dt is 0, and the division would spoil the velocity the spring may later
      // start from.
      if (dt > 0.0f) f.velocity = (next - f.value) / dt;
      f.value = next;
      f.last_position = axis.position;
    } else {
      f.spring_mode = true;
      for (uint32_t i = 0; i < s; ++i) {
        const SpringSample n = spring_solve(duration, bounce, f.value, f.velocity, 0, kSubstep);
        f.value = n.position;
        f.velocity = n.velocity;
      }
    }
  }
  if (!any) return false;
  // This sweeps the records of other rows too. The velocity matters just in spring mode, since a
  // value tied to its row reaches 0 with a velocity still set.
  std::erase_if(follows, [](const FollowRecord& f) {
    return std::fabs(f.value) <= 1.0f / 128.0f && (!f.spring_mode || std::fabs(f.velocity) <= 0.5f);
  });
  return std::any_of(follows.begin(), follows.end(),
                     [&](const FollowRecord& f) { return f.node == row; });
}

// Sums the animated heights, not the targets. Rows of 20 and 30 with gap 4 and 8 before and after
// give 8 + 50 + 4 + 8 = 70. A row without a height axis adds neither height nor gap.
std::optional<double> flight_offset_of(const ScrollRuntime& rt, const ScrollTables& t, uint32_t element) {
  if (element >= t.elements.size() || !virtual_stack_of(t.elements[element])) return std::nullopt;
  auto it = rt.stacks.find(t.elements[element].node_id);
  if (it == rt.stacks.end()) return std::nullopt;
  const VirtualStackState& e = it->second;
  double sum = -0.0;
  uint32_t rows = 0;
  for (uint64_t row : e.children) {
    auto a = rt.row_heights.find(row);
    if (a == rt.row_heights.end()) continue;
    sum += double(a->second.position);
    ++rows;
  }
  const double gaps = rows > 0 ? double(e.gap) * double(rows - 1) : 0.0;
  return double(e.space_after) + (double(e.space_before) + sum + gaps);
}

bool virtual_stack_motion_step(ScrollRuntime& rt, const ScrollTables& t, float dt) {
  if (rt.stacks.empty()) return false;
  // The carry is shared by the stacks, so the split must happen once per frame and not once per
  // stack.
  const Substeps steps = substeps_split(dt, rt.substep_carry);
  rt.substep_carry = steps.carry;
  std::vector<PayoutEntry> payouts;
  std::vector<CouplingEntry> couplings;
  bool moving = false;
  for (auto& [node, e] : rt.stacks) {
    std::optional<uint32_t> stack = element_of_node(t, node);
    if (!stack) continue;
    const VirtualStackSpec* spec = virtual_stack_of(t.elements[*stack]);
    if (!spec) continue;
    const MotionConfig c = spec->motion;
    // step_stack stands first so that later stacks still step once one is known to move.
    moving = step_stack(rt, t, *stack, e, c, steps, payouts, couplings) || moving;
  }
  for (const PayoutEntry& p : payouts) apply_payout(rt, t, p);
  if (!couplings.empty() && !rt.row_key_paths.empty()) {
    for (const CouplingEntry& c : couplings) apply_coupling(rt, t, c);
  }
  return moving;
}

}  // namespace zarn
