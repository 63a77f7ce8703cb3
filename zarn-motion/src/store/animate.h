#pragma once
// Starting transitions on tracks, now or after a delay, replacing or adding to their motion.
#include <array>
#include <optional>
#include <span>

#include "zarn-motion/src/store/store.h"

namespace zarn::motion {

enum class VelocityMode : uint32_t {
  Keep = 0,      // lanes continue with their velocity; a lane already headed to the target is left alone
  FromRest = 1,  // velocity 0
  Given = 2,     // `velocity` for every lane
};

struct AnimateRequest {
  VelocityMode velocity_mode = VelocityMode::Keep;
  float velocity = 0;
  Transition transition;
  uint64_t token = 0;  // completion token; 0 = none
  float delay = 0;     // seconds; > 0 schedules instead of starting
  BlendMode blend = BlendMode::Automatic;
};

struct TrackSample {
  std::array<float, MAX_LANES> values{};
  std::array<float, MAX_LANES> velocities{};
};

struct LaneValue {
  float value = 0;
  float velocity = 0;
};

struct LaneEpsilons {
  float value = 0;
  float velocity = 0;
};

// Rest thresholds of a value kind at the store's scale.
LaneEpsilons store_epsilons(const MotionStore& store, ValueKind kind);
// The time of a track's clock: its group's time, or the main clock's.
inline double store_track_time(const MotionStore& store, uint32_t track) {
  const uint32_t c = store.clock_index[track];
  return c == 0 ? store.now : store.clocks[c].time;
}

bool store_animate_lanes(MotionStore& store, uint32_t track, std::span<const float> targets,
                         const AnimateRequest& request, std::optional<std::span<const float>> velocities = {});
void store_start_lane(MotionStore& store, uint32_t lane, const Transition& transition, BlendMode blend,
                      bool has_velocity, double time, float target, float velocity, float value_eps,
                      float velocity_eps);
LaneValue store_sample_lane(const MotionStore& store, uint32_t lane, double time);
std::optional<TrackSample> store_sample_track(const MotionStore& store, TrackHandle handle);
void store_schedule_lane(MotionStore& store, uint32_t lane, const ScheduledTransition& item);
void store_run_due(MotionStore& store, uint32_t track, double time);
void store_note_started(MotionStore& store, uint32_t track, uint64_t token, double expected_end);
void store_refresh_bounds(MotionStore& store, uint32_t track);

}  // namespace zarn::motion
