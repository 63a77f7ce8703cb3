#pragma once
// The main clock, clock groups of other rates, and the corrections that keep motion in step with
// what the user sees (the shift of tracks started before a frame was presented, loop lag catch-up).
#include <span>

#include "zarn-motion/src/looping.h"
#include "zarn-motion/src/store/store.h"

namespace zarn::motion {

void store_set_time(MotionStore& store, double t);
void store_set_node_rate(MotionStore& store, NodeId node, float rate);
void store_forget_node(MotionStore& store, NodeId node);
double store_node_clock_time(const MotionStore& store, NodeId node);
// The rate of an element's clock group; 1 on the main clock.
float store_node_rate(const MotionStore& store, NodeId node);
void store_mark_started(MotionStore& store, std::span<const TrackHandle> handles, double dt);

// The runtime's record of how far the motion clock lags behind the host clock.
struct MotionLag {
  bool has_last = false;
  double last_h = 0;
  double last_a = 0;
  double lag = 0;
};

// What store_advance_clock reads of the runtime's frame clock.
struct MotionClockInputs {
  double motion_time_offset = 0;
  double host_time = 0;  // the frame's host time, seconds
  float time_scale = 1;  // sigma
};

// Returns the measured lag; past 1/30 s the running repeating loops are moved back into phase.
double store_advance_clock(const MotionStore& store, MotionLag& lag, const MotionClockInputs& in, LoopMap& loops);

}  // namespace zarn::motion
