/*
 * Runs one frame of motion at the times already set on the clocks, then tells whether and when
 * another frame is needed. The step drops events published last time, starts due delayed work,
 * samples the lanes and retires finished tracks, collecting touched handles in `changed`. Events
 * pushed between steps stay queued and are published with the next one. The two queries read the
 * bounds and the active list that the step leaves behind.
 */
#include "zarn-motion/src/store/step.h"

#include <algorithm>
#include <cmath>

#include "zarn-motion/src/store/animate.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

namespace {

bool paused(const MotionStore& store, uint32_t t) {
  const uint32_t g = store.clock_index[t];
  return g != 0 && store.clocks[g].rate == 0.0f;
}

}  // namespace

void store_step(MotionStore& store) {
  const size_t published = std::min(store.events_published, store.events.size());
  store.events.erase(store.events.begin(), store.events.begin() + static_cast<ptrdiff_t>(published));
  store.changed.clear();
  for (const TrackHandle& h : store.set_since_step) {
    if (store_resolve(store, h)) store.changed.push_back(h);
  }
  store.set_since_step.clear();
  std::swap(store.started_before, store.started);
  store.started.clear();

  size_t k = 0;
  while (k < store.active.size()) {
    const uint32_t t = store.active[k];
    const double tau = store_track_time(store, t);
    // Idle means the clock is paused, or all segments have ended and the next delayed start is
    // still ahead. Such a track is sampled once more so its resting value is written, then skipped
    // until something clears `idle_stepped`.
    const bool idle = paused(store, t) || (tau < store.next_scheduled[t] && tau >= store.latest_end[t]);
    if (idle) {
      if (store.idle_stepped[t]) {
        ++k;
        continue;
      }
      store.idle_stepped[t] = 1;
    } else {
      store.idle_stepped[t] = 0;
    }
    store.changed.push_back(store_handle(store, t));
    // Runs before the bounds and lanes are read below, so that what it changes counts in this same
    // step.
    if (tau >= store.next_scheduled[t]) store_run_due(store, t, tau);

    const uint32_t f = store.first_lane[t];
    const uint32_t n = store.lane_count[t];
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t s = f + i;
      const LaneSample m = segment_sample(store.segments[s], store.segment_easings[s], tau);
      // Segments store an offset from the target, not a position: target 100 with offset -30 gives
      // 70.
      float value = store.targets[s] + m.offset;
      float velocity = m.velocity;
      // Finished stacked segments leave the list; the others add to the lane.
      uint32_t* link = &store.stacked_heads[s];
      while (*link != kNone) {
        const uint32_t node = *link;
        StackedSegment& st = store.stacked_pool[node];
        // `link` addresses either the lane's head or the previous node's `next`, so unlinking the
        // first node needs no special case.
        if (st.segment.end <= tau) {
          *link = st.next;
          st.next = store.stacked_free;
          store.stacked_free = node;
          --store.list_nodes;
          continue;
        }
        const LaneSample o = segment_sample(st.segment, tau);
        value += o.offset;
        velocity += o.velocity;
        link = &st.next;
      }
      store.values[s] = value;
      store.velocities[s] = velocity;
    }

    // Settling needs both: no segment still running and no delayed start waiting. Lanes then snap
    // to their exact targets, removing any remainder from sampling.
    if (tau >= store.latest_end[t] && store.next_scheduled[t] == kInf) {
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t s = f + i;
        store_clear_stacked(store, s);
        store.segments[s] = LaneSegment{};
        store.values[s] = store.targets[s];
        store.velocities[s] = 0.0f;
      }
      const TrackRecord& r = store.records[t];
      store.events.push_back(SettledEvent{r.prop, t, r.generation, r.node});
      store_push_token_event(store, t, true);
      store_deactivate(store, t);
      continue;  // the last entry moved into position k
    }
    ++k;
  }
  store.events_published = store.events.size();
}

bool store_has_active(const MotionStore& store) {
  // With no node in a rate group no track can be paused, so the walk is unnecessary.
  if (store.node_clocks.empty()) return !store.active.empty();
  for (uint32_t t : store.active) {
    if (!paused(store, t)) return true;
  }
  return false;
}

std::optional<double> store_next_wake(const MotionStore& store) {
  double w = kInf;
  for (uint32_t t : store.active) {
    if (paused(store, t)) continue;
    const double tau = store_track_time(store, t);
    // One track still moving on a running clock is enough to ask for the next frame, whatever the
    // others wait for.
    if (tau < store.latest_end[t]) return std::nullopt;
    const double next = store.next_scheduled[t];
    double candidate;
    if (std::isnan(next) || next <= tau) {
      candidate = store.now;
    } else if (next == kInf) {
      return std::nullopt;
    } else {
      const uint32_t g = store.clock_index[t];
      const double rate = g == 0 ? 1.0 : double(store.clocks[g].rate);
      // Converts the wait to main-clock time. With now 10, track time 4, next start 5 and rate
      // 0.5, the wake is at 12. The rate cannot be 0 because paused tracks were skipped.
      candidate = store.now + std::max(next - tau, 0.0) / rate;
    }
    if (!std::isnan(candidate)) w = std::min(w, candidate);
  }
  // `w` is still infinite when there are no active tracks or all are paused, which also yields
  // none; store_has_active tells those cases apart from a running track.
  if (std::isfinite(w)) return w;
  return std::nullopt;
}

}  // namespace zarn::motion
