/*
 * Advances the main clock and the rate groups, and shifts stored times so that motion does not
 * jump when a node changes clock. A node finds its group through `node_clocks`, and its tracks
 * hold the same index in `clock_index`, so a rate change must update both. Index 0 means the main
 * clock; other groups count the nodes using them and are recycled at zero. Start corrections and
 * loop catch-up likewise move start times and leave the clocks alone.
 */
#include "zarn-motion/src/store/clocks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

namespace {

double group_time(const MotionStore& store, uint32_t g) { return g == 0 ? store.now : store.clocks[g].time; }

void release_clock(MotionStore& store, uint32_t g) {
  if (g == 0) return;
  Clock& c = store.clocks[g];
  if (c.users > 0) c.users -= 1;
  if (c.users == 0) store.free_clocks.push_back(g);
}

}  // namespace

void store_set_time(MotionStore& store, double t) {
  const double dt = t - store.now;
  store.now = t;
  for (size_t g = 1; g < store.clocks.size(); ++g) {
    Clock& c = store.clocks[g];
    if (c.users != 0 && c.rate != 0.0f) c.time += double(c.rate) * dt;
  }
}

void store_set_node_rate(MotionStore& store, NodeId node, float r) {
  // NaN and infinite rates fall back to 1, and negative ones become a pause.
  const float rate = std::isfinite(r) ? std::max(r, 0.0f) : 1.0f;
  const uint32_t* at = store.node_clocks.find(node);
  const uint32_t cur = at ? *at : 0;
  if ((cur != 0 && store.clocks[cur].rate == rate) || (cur == 0 && rate == 1.0f)) return;

  uint32_t g = 0;
  if (rate != 1.0f) {
    for (size_t i = 1; i < store.clocks.size(); ++i) {
      if (store.clocks[i].users != 0 && store.clocks[i].rate == rate) {
        g = static_cast<uint32_t>(i);
        break;
      }
    }
    if (g == 0) {
      if (store.clocks.empty()) store.clocks.push_back(Clock{0.0, 1.0f, 0});
      if (!store.free_clocks.empty()) {
        g = store.free_clocks.back();
        store.free_clocks.pop_back();
      } else {
        g = static_cast<uint32_t>(store.clocks.size());
        store.clocks.emplace_back();
      }
      store.clocks[g] = Clock{store.now, rate, 0};
    }
  }
  // Adding the difference between the two clocks to the tracks' times preserves elapsed and
  // remaining time. With the main clock at 10 and the group at 8, a segment from 9 to 11 becomes 7
  // to 9, still halfway.
  const double shift = group_time(store, g) - group_time(store, cur);
  if (g == 0) {
    store.node_clocks.erase(node);
  } else {
    store.clocks[g].users += 1;
    store.node_clocks.set(node, g);
  }
  store_for_node_tracks(store, node, [&](uint32_t t) {
    store_shift_track(store, t, shift);
    store.clock_index[t] = g;
  });
  release_clock(store, cur);
}

void store_forget_node(MotionStore& store, NodeId node) {
  if (const uint32_t* at = store.node_clocks.find(node)) {
    const uint32_t g = *at;
    store.node_clocks.erase(node);
    release_clock(store, g);
  }
  if (const uint32_t* at = store.node_heads.find(node)) {
    uint32_t t = *at;
    // store_remove_track leaves the node's list alone, so dropping the head here is what detaches
    // the tracks from the node.
    store.node_heads.erase(node);
    while (t != kNone) {
      const uint32_t next = store.records[t].next_of_node;
      store_remove_track(store, t);
      t = next;
    }
  }
}

double store_node_clock_time(const MotionStore& store, NodeId node) {
  const uint32_t* at = store.node_clocks.find(node);
  return at ? group_time(store, *at) : store.now;
}

float store_node_rate(const MotionStore& store, NodeId node) {
  const uint32_t* at = store.node_clocks.find(node);
  return !at || *at == 0 ? 1.0f : store.clocks[*at].rate;
}

void store_mark_started(MotionStore& store, std::span<const TrackHandle> handles, double dt) {
  if (!(dt > 0.0) || handles.empty()) return;
  std::vector<TrackHandle> sorted(handles.begin(), handles.end());
  std::sort(sorted.begin(), sorted.end());
  std::optional<TrackHandle> prev;
  for (const TrackHandle& h : sorted) {
    // Sorting puts equal handles side by side; a repeated one would otherwise be shifted twice.
    if (prev && *prev == h) continue;
    auto t = store_resolve(store, h);
    if (!t) continue;
    prev = h;
    const uint32_t g = store.clock_index[*t];
    const double rate = g == 0 ? 1.0 : double(store.clocks[g].rate);
    // `dt` is main-clock time, while track times are on the group's clock: 0.02 s at rate 0.5
    // shifts by 0.01.
    store_shift_track(store, *t, dt * rate);
  }
}

double store_advance_clock(const MotionStore& store, MotionLag& lag, const MotionClockInputs& in, LoopMap& loops) {
  constexpr double kMaxLag = 1.0 / 30.0;
  const double a = store.now + in.motion_time_offset;
  if (lag.has_last) {
    // Adds scaled host time passed minus motion time passed: 0.10 s against 0.05 s at scale 1 adds
    // 0.05. The floor limits how much credit a motion clock running ahead can build up.
    lag.lag = std::max(lag.lag + (in.host_time - lag.last_h) * double(in.time_scale) - (a - lag.last_a), -kMaxLag);
  }
  lag.has_last = true;
  lag.last_h = in.host_time;
  lag.last_a = a;
  if (lag.lag <= kMaxLag) return lag.lag;
  const double measured = lag.lag;
  lag.lag = 0.0;
  for (auto& [node, state] : loops) {
    if (state.stopped || std::holds_alternative<LoopSequence>(state.curve)) continue;
    // A lag of 0.05 s moves the start back by 0.05 at rate 1 and by 0.025 at rate 0.5.
    state.start -= measured * double(store_node_rate(store, node));
  }
  return measured;
}

}  // namespace zarn::motion
