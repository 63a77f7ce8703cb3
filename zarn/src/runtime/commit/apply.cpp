#include "zarn/src/runtime/commit/apply.h"

#include <chrono>
#include <cmath>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/element_motion/growth_runs.h"
#include "zarn/src/runtime/element_motion/live_bindings.h"
#include "zarn/src/runtime/element_motion/loop_clock.h"
#include "zarn/src/runtime/element_motion/tracks.h"
#include "zarn/src/runtime/scroll/state_sync.h"
#include "zarn/src/telemetry/hooks.h"

namespace zarn {

std::optional<uint64_t> old_index_by_map(OldIndexCursor& c, std::span<const ElementRecord> old, uint64_t id) {
  if (!c.map) {
    if (old.empty()) return std::nullopt;
    c.map.emplace();
    c.map->reserve(old.size());
    for (uint64_t i = 0; i < old.size(); ++i) (*c.map)[old[i].node_id] = i;
  }
  auto it = c.map->find(id);
  if (it == c.map->end()) return std::nullopt;
  c.cursor = it->second + 1;
  return it->second;
}

CommitInputs commit_inputs_of(const TurnEffects& e) {
  CommitInputs in;
  in.layout_level = e.layout_level;
  in.animation_hint = e.no_input_commit;
  in.relayout_first = e.relayout_only;
  in.relayout_second = e.resize_relayout_only;
  in.transition = e.transition_request;
  return in;
}

namespace {

using Clock = std::chrono::steady_clock;

// Installs what the build ran with: time scale, reduced motion, the caret walk; full layouts
// drop the text flights.
void install_build_values(CommitPass& p) {
  CommitState& cs = p.cs;
  if (p.in.perf_ms || p.in.trace_ms) {
    cs.telemetry_ranges.clear();
    for (const ElementRun& r : p.build.runs) cs.telemetry_ranges.emplace_back(r.new_start, r.length);
  }
  p.scratch = std::move(cs.scratch);
  cs.scratch = CommitScratch{};
  cs.hover_forget.clear();
  cs.caret_walk = p.in.caret_walk;
  if (p.in.reduced_motion != cs.reduced_motion) {
    cs.reduced_motion = p.in.reduced_motion;
    p.scene.store.reduced_motion = p.in.reduced_motion != 0;
    motion::scene_mark_all_dirty(p.scene);
  }
  cs.time_scale = p.in.time_scale;
  if (p.in.layout_level == 2) cs.text_flights.clear();
}

void remove_node_state(CommitPass& p, uint64_t node) {
  if (auto i = p.scene_index(node)) motion::scene_remove_node(p.scene, *i);
}

// Elements whose keys are in the reset set lose their scene nodes, and with them every track:
// they enter again as if new.
void motion_reset(CommitPass& p) {
  if (p.cs.motion_reset_keys.empty()) return;
  std::vector<uint8_t>& marks = p.scratch.reset_marks;
  marks.assign(p.old_table.size(), 0);
  for (size_t i = 0; i < p.old_table.size(); ++i) {
    const ElementRecord& r = p.old_table[i];
    const bool parent_marked = r.parent && (commit_check_index(marks.size(), *r.parent), marks[*r.parent]);
    if (parent_marked || p.cs.motion_reset_keys.count(r.key_path)) marks[i] = 1;
  }
  for (size_t i = 0; i < p.old_table.size(); ++i)
    if (marks[i]) remove_node_state(p, p.old_table[i].node_id);
  for (const std::string& key : p.cs.motion_reset_keys) {
    auto it = p.rt.ids.by_path.find(key);
    if (it != p.rt.ids.by_path.end()) remove_node_state(p, it->second);
  }
}

void realised_row_keys(CommitPass& p) {
  for (auto& [key, s] : p.rt.lists) {
    if (s.window_start > s.window_end || s.window_end > s.row_keys.size()) {
      fatal("the realised window " + std::to_string(s.window_start) + ".." + std::to_string(s.window_end) +
            " lies outside the " + std::to_string(s.row_keys.size()) + " rows of a virtual list");
    }
    s.realised_keys.clear();
    for (uint64_t i = s.window_start; i < s.window_end; ++i) s.realised_keys.insert(s.row_keys[i]);
    // A row that left the window is no longer waiting to be seen; when it comes back it is
    // judged again.
    std::erase_if(s.unseen_row_keys, [&](const std::string& k) { return !s.realised_keys.count(k); });
  }
}

void commit_flags(CommitPass& p) {
  const uint8_t level = p.in.layout_level;
  p.commit_jump = level == 1 || level == 2 || p.first_commit || p.secret_hidden;
  p.commit_quiet = p.commit_jump || p.in.animation_hint;
  p.snap_commit = level == 2 || p.first_commit;
  p.cs.reasons = (level == 1 || level == 2) && !p.first_commit ? kCommitReasonLayoutAfterFirst : 0;
  // While a light relayout restates where a running animation already heads, it keeps running.
  p.scene.dedupe_targets = level == 1 && !p.first_commit && !p.secret_hidden;
}

// A window that sizes its height to its content asks for the root's height, in whole device
// pixels and never taller than the monitor's work area.
void window_fit(CommitPass& p) {
  CommitState& cs = p.cs;
  if (p.table.empty() || !cs.fit_height_to_content) return;
  const float s = p.in.device_scale;
  float h = std::ceil(p.table[0].rect[3] * s - 0.001f) / s;
  if (!(h >= 1.0f)) h = 1.0f;
  if (p.in.work_area_height && *p.in.work_area_height >= 1.0f && h > *p.in.work_area_height) {
    h = *p.in.work_area_height;
  }
  const float current = cs.last_fit ? *cs.last_fit : p.in.viewport_h;
  if (h == current) return;
  cs.last_fit = h;
  WindowGeometryRequest req;
  req.sized = true;
  req.width = p.in.viewport_w;
  req.height = h;
  req.sticky = cs.pending_window_size ? cs.pending_window_size->sticky : false;
  const bool still = p.in.layout_level == 1 || p.in.layout_level == 2 || p.first_commit || p.in.relayout_first ||
                     cs.reduced_motion;
  if (!still) {
    req.animate = true;
    req.spring = p.in.transition ? p.in.transition->layout : SpringPair{0.3f, 0.0f};
    if (cs.fit_restarts_clock && p.in.virtual_clock) cs.skip_next_frame_step = 1;
  }
  cs.pending_window_size = req;
}

// The reuse condition: the unchanged test (and the memo keep pass) may pass elements over.
bool reuse_condition(const CommitPass& p, uint8_t reduced_motion_before) {
  return !p.first_commit && p.in.layout_level <= 1 && p.in.reduced_motion == reduced_motion_before &&
         !p.secret_hidden && !p.scene.recorder && !p.build.runs.empty();
}

}  // namespace

void removal_and_hidden_set(CommitPass& p) {
  const bool removed = p.removed;
  bool sliding = false;
  for (const auto& [key, s] : p.rt.lists) sliding = sliding || (s.row_slide && !s.row_slide_suppressed);
  std::vector<uint8_t>& mask = p.scratch.hidden;
  mask.clear();
  if (removed || sliding) {
    tracks_mark_hidden_into(p.old_table, p.in.paint.painted, p.in.paint.opacity, p.cs.painted_since_commit != 0,
                            p.in.unseen_presence, p.scratch.unseen_work.drawn, mask);
  }
  p.hidden_set.clear();
  if (!p.rt.lists.empty() && !mask.empty()) {
    const size_t n = std::min(mask.size(), p.old_table.size());
    for (size_t k = 0; k < n; ++k)
      if (mask[k]) p.hidden_set.insert(p.old_table[k].node_id);
  }
}

// Animation rates go to the motion store when some element runs at a rate of its own, or ran at
// one in the last commit (its clock returns to the main one).
void rate_hand_off(CommitPass& p) {
  const bool own = p.cs.rates_in_use != 0 || p.own_rates;
  p.rates_sampled = own;
  p.cs.rates.clear();
  if (!own) return;
  loop_clock_sample({p.scene, p.cs.loops, p.cs.reveals}, p.table, p.table.size(), p.cs.rates, false);
}

namespace {

// Elements that survive with live bindings keep what those bindings latched.
void survivors_live_bindings(CommitPass& p) {
  if (!p.old_notes.live_bindings) return;
  for (const ElementRecord& old : p.old_table) {
    const ElProps* props = old.semantics.get();
    if (!props || props->live_bindings.empty()) continue;
    auto n = p.by_id.find(old.node_id);
    if (n == p.by_id.end()) continue;
    commit_check_index(p.table.size(), n->second);
    live_bindings_survive(p.scene, p.table[n->second], old);
  }
}

}  // namespace

void commit_apply(RuntimeBuildState& rt, CommitState& cs, BuildOutput&& build, const CommitInputs& in) {
  PhaseTimer timer(kPhaseApply);
  const bool timed = in.perf_ms || in.trace_ms;
  const Clock::time_point started = timed ? Clock::now() : Clock::time_point{};
  CommitPass p(rt, cs, build, in);
  p.live_count = p.table.size();
  const uint8_t reduced_before = cs.reduced_motion;

  install_build_values(p);
  motion_reset(p);
  realised_row_keys(p);
  table_notes(p);
  p.first_commit = rt.commit_count == 0;
  secret_marks(p);
  commit_flags(p);
  window_fit(p);
  landing_holds(p);
  removal_and_hidden_set(p);
  stack_rows_commit(p);
  p.reuse_condition = reuse_condition(p, reduced_before);
  rate_hand_off(p);
  memo_keep_pass(p);
  element_pass(p);
  flights_and_travel(p);
  // The viewports learn of the commit before the leaving elements join the table.
  if (p.notes.props) {
    scroll_states_sync(rt.scroll.states, std::span<const ElementRecord>(p.table.data(), p.live_count),
                       {in.viewport_w, in.viewport_h, in.layout_level, p.scratch.secret_marks});
  }
  survivors_live_bindings(p);
  exits_and_install(p);
  growth_runs_commit(rt.scroll, cs.reduced_motion != 0);
  commit_finish(p);

  if (timed) {
    const Clock::time_point now = Clock::now();
    const double ms = now < started ? 0.0 : std::chrono::duration<double, std::milli>(now - started).count();
    if (in.perf_ms) *in.perf_ms += ms;
    if (in.trace_ms) *in.trace_ms += ms;
  }
}

}  // namespace zarn
