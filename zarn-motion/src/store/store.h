#pragma once
// The track store: every animated property of one window's elements, as a structure of arrays.
// A track is one (element, property) pair with 1..MAX_LANES f32 lanes in a contiguous run of lane
// slots; runs, track indices, clock groups and list nodes are recycled through free lists.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "zarn-base/src/flat_index.h"
#include "zarn-motion/src/animated_value.h"
#include "zarn-motion/src/ids.h"
#include "zarn-motion/src/props.h"
#include "zarn-motion/src/segment.h"

namespace zarn::motion {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct TrackRecord {
  NodeId node{};
  uint64_t token = 0;  // completion token of the latest request; 0 = none
  double expected_end = -kInf;
  uint32_t generation = 0;  // bumped when the index is reused for another pair
  uint32_t version = 0;     // bumped by every start and put
  uint32_t next_of_node = kNone;
  PropId prop{};
  ValueKind kind = ValueKind::Position;
  bool alive = false;
};

struct TrackHandle {
  uint32_t track = kNone;
  uint32_t generation = 0;
  friend bool operator==(const TrackHandle&, const TrackHandle&) = default;
  friend auto operator<=>(const TrackHandle&, const TrackHandle&) = default;
};

struct Clock {
  double time = 0;   // seconds on this clock
  float rate = 1;    // clock seconds per main-clock second; 0 pauses
  uint32_t users = 0;
};

struct StackedSegment {
  MotionSegment segment;
  uint32_t next = kNone;
};

// A lane's last transition without its easing: a re-aim rewrites this on every lane, and only
// eased lanes need the easing (kept per lane in `last_easings`, read only while kind is Eased).
struct LastTransition {
  TransitionKind kind = TransitionKind::Instant;
  float param = 0;
  float extra = 0;
};

enum class BlendMode : uint8_t { Automatic = 0, Replace = 1, Additive = 2 };

struct ScheduledTransition {
  Transition transition;
  double start = 0;
  float target = 0;
  float velocity = std::numeric_limits<float>::quiet_NaN();  // NaN: the lane's velocity at the start
  uint32_t next = kNone;
  BlendMode blend = BlendMode::Automatic;
};

struct SettledEvent {
  PropId prop{};
  uint32_t track = kNone;
  uint32_t generation = 0;
  NodeId node{};
};

struct TokenEvent {
  bool completed = false;  // false: cancelled or replaced before finishing
  PropId prop{};
  uint64_t token = 0;
  NodeId node{};
};

using MotionEvent = std::variant<SettledEvent, TokenEvent>;

struct RetargetStats {
  uint64_t retargets = 0;
  float largest_velocity_jump = 0;
};

struct MotionStore {
  std::optional<RetargetStats> retarget_stats;

  // Per lane slot.
  std::vector<float> targets;
  std::vector<float> values;
  std::vector<float> velocities;
  std::vector<LaneSegment> segments;
  std::vector<Easing> segment_easings;  // read only while the lane's segment is Eased
  std::vector<uint32_t> stacked_heads;
  std::vector<uint32_t> scheduled_heads;
  std::vector<LastTransition> last_transitions;
  std::vector<Easing> last_easings;
  std::array<std::vector<uint32_t>, MAX_LANES + 1> free_runs;

  // Per track.
  std::vector<uint32_t> first_lane;
  std::vector<uint8_t> lane_count;
  std::vector<double> latest_end;
  std::vector<double> next_scheduled;
  std::vector<uint32_t> active_pos;
  std::vector<TrackRecord> records;
  std::vector<uint32_t> clock_index;
  std::vector<uint8_t> idle_stepped;
  std::vector<uint32_t> free_tracks;

  std::vector<Clock> clocks;  // entry 0 stands for the main clock once a group exists
  std::vector<uint32_t> free_clocks;

  std::vector<uint32_t> active;
  std::vector<TrackHandle> changed;
  std::vector<TrackHandle> set_since_step;
  std::vector<TrackHandle> started;
  std::vector<TrackHandle> started_before;
  std::vector<uint32_t> started_at;  // per track, the place of its handle in `started` (stale past a step)

  std::vector<StackedSegment> stacked_pool;
  std::vector<ScheduledTransition> scheduled_pool;

  std::vector<MotionEvent> events;
  size_t events_published = 0;

  // Live tracks per property below 128: a reader can tell that no node has one without asking
  // each node.
  std::array<uint32_t, 128> prop_tracks{};

  FlatIndex<NodeId, NodeIdHash> node_clocks;
  FlatIndex<NodePropKey, NodePropHash> tracks_by_key;
  FlatIndex<NodeId, NodeIdHash> node_heads;

  double now = 0;
  float scale = 2.0f;
  uint32_t stacked_free = kNone;
  uint32_t scheduled_free = kNone;
  // Stacked and scheduled nodes on some lane's list: while none is, no lane's heads need reading.
  uint32_t list_nodes = 0;
  bool reduced_motion = false;
};

}  // namespace zarn::motion
