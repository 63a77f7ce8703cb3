#pragma once
// The per-window interaction tracker: follows each frame from the start of its turn to its
// present and keeps one FrameRecord for every frame that answered a traced interaction.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "zarn-base/src/monotonic_clock.h"
#include "zarn/src/telemetry/names.h"

namespace zarn {

// The names of the set commit-cause bits, lowest first, joined by `separator`: the gate's
// names of the same bits.
void append_commit_causes(std::string& out, uint16_t causes, std::string_view separator);

// Phase slots of the phase records, in this order.
enum PhaseSlot : uint8_t { kPhaseView, kPhaseCommit, kPhaseLayout, kPhaseText, kPhasePaint, kPhaseApply };
using PhaseTimes = std::array<double, 6>;

struct FrameRecord {
  std::optional<double> cpu_ms;
  Instant input;
  Instant work_start;
  InteractionNames names;
  double handler_ms = 0;
  uint32_t commits = 0;
  uint16_t causes = 0;
  Instant end;
  PhaseTimes phases{};
  uint32_t shaped = 0;
};

struct TrackerIdle {};
struct TrackerOpen {
  Instant begin;
  std::optional<double> begin_cpu;
  uint16_t causes = 0;
  bool queued = false;
};
struct TrackerInteraction {
  std::optional<double> begin_cpu;
  Instant input;
  Instant work_start;
  InteractionNames names;
  double handler_ms = 0;
  uint32_t commits = 0;
  uint16_t causes = 0;
  std::optional<Instant> next_begin;
};
struct TrackerPending {
  FrameRecord record;
};
using TrackerState = std::variant<TrackerIdle, TrackerOpen, TrackerInteraction, TrackerPending>;

struct TrackBegin {
  std::optional<double> cpu_ms;
  Instant at;
  bool queued = false;
};
struct TrackInteraction {
  std::optional<Instant> input;
  InteractionNames names;
  Instant handler_start;
  Nanos handler_duration{0};
};
struct TrackCauses {
  uint16_t bits = 0;
};
struct TrackCancel {};
struct TrackEnd {
  std::optional<double> cpu_ms;
  Instant end;
  PhaseTimes phases{};
  uint32_t shaped = 0;
};
struct TrackTake {};
using TrackerEvent = std::variant<TrackBegin, TrackInteraction, TrackCauses, TrackCancel, TrackEnd, TrackTake>;

struct TrackNothing {};
struct TrackStarted {};
struct TrackEnded {};
struct TrackCancelled {
  Instant begin;
  uint16_t causes = 0;
};
struct TrackTaken {
  FrameRecord record;
};
using TrackerOutput = std::variant<TrackNothing, TrackStarted, TrackEnded, TrackCancelled, TrackTaken>;

// Per-signature statistics of input-to-present times, flushed every minute.
struct RollupEntry {
  SharedName route;
  uint64_t route_hash = 0;
  SharedName control;
  uint64_t control_hash = 0;
  std::string_view action;
  double max_ms = 0;
  std::array<uint32_t, 64> histogram{};
  uint32_t count = 0;
  uint32_t slow = 0;
  uint32_t scheduler_wait = 0;
};

struct InteractionTracker {
  InteractionTracker() = default;
  InteractionTracker(const InteractionTracker&) = delete;
  InteractionTracker& operator=(const InteractionTracker&) = delete;
  // Flushes an open rollup window.
  ~InteractionTracker();

  TrackerState state;
  NameInterner names;
  // (first element index, element count) of every subtree the build reused unchanged this frame.
  std::vector<std::pair<uint32_t, uint32_t>> reused_ranges;

  // Rollups in the order their signatures first appeared; `rollup_index` maps key → position.
  std::vector<RollupEntry> rollups;
  std::unordered_map<uint64_t, uint32_t> rollup_index;
  std::optional<Instant> rollup_window_start;
  std::optional<Instant> slow_window_start;
  uint32_t slow_window_count = 0;
};

// Feeds one event to the tracker's state machine. Never blocks.
TrackerOutput interaction_record_frame(InteractionTracker& tracker, TrackerEvent event);

}  // namespace zarn
