#pragma once
// Frame samples: whether an interaction frame was slow and why, its place in the per-signature
// rollups, and whether it gets spans of its own (at most ten slow frames a second).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn/src/telemetry/frame.h"

namespace zarn {

enum class SlowCause : uint8_t { Cpu = 0, Blocked = 1, SchedulerWait = 2, Queued = 3 };
std::string_view slow_cause_name(SlowCause cause);

struct FrameSample {
  FrameRecord record;
  Instant present;
  bool emit = false;
  std::optional<SlowCause> cause;  // present exactly when slow
};

struct RollupBatch {
  std::vector<RollupEntry> entries;
  Instant window_start;
  Instant flushed_at;
};

struct RebuiltSubtree {
  SharedName label;
  uint64_t count = 0;
};

// What the exporter turns into a "ui.interaction" trace.
struct InteractionSpanRecord {
  std::optional<double> cpu_ms;
  Instant input;
  Instant work_start;
  Instant end;
  Instant present;
  SharedName route;
  SharedName control;
  std::string_view action;
  double handler_ms = 0;
  PhaseTimes phases{};
  uint64_t nodes = 0;
  uint64_t reused_nodes = 0;
  uint32_t commits = 0;
  uint32_t shaped = 0;
  uint16_t causes = 0;
  SlowCause cause = SlowCause::Cpu;
  std::vector<RebuiltSubtree> rebuilt;  // at most three
};

inline constexpr size_t kRollupBuckets = 64;

// The histogram bucket of an input-to-present time: bucket i holds [0.1·1.15^i, 0.1·1.15^(i+1)) ms,
// bucket 0 everything up to 0.1 ms and bucket 63 everything above.
uint32_t itp_bucket(double ms);

// Takes the tracker's pending record and samples it; nothing when there is none.
std::optional<FrameSample> perf_frame_sample(InteractionTracker& tracker, Instant present, double threshold);
// The same with the overload test given (for callers that know it, and tests).
std::optional<FrameSample> perf_frame_sample_with(InteractionTracker& tracker, Instant present, double threshold,
                                                  const std::function<bool()>& overloaded);

// Sends the open rollup window to the exporter when forced or 60 s old.
void interaction_log_flush(InteractionTracker& tracker, bool force);
// The batch such a flush sends, taken out of the tracker; nothing when it would send nothing.
std::optional<RollupBatch> take_rollup_batch(InteractionTracker& tracker, bool force, Instant now);

// One element of the window's element list, as the rebuild count reads it.
struct RebuildElement {
  std::optional<std::string_view> key;  // the key path, when the element has a key
  std::optional<uint32_t> parent;
};

// The up-to-three largest rebuilt subtrees of the frame, labelled with their key's control label.
std::vector<RebuiltSubtree> rebuild_roots(std::span<const RebuildElement> elements,
                                          std::span<const std::pair<uint32_t, uint32_t>> reused, NameInterner& names);

// Emits a sample: when `emit` is set, builds the span record and sends it to the exporter; then
// clears the reused ranges and runs the rollup flush check.
void interaction_targets_rebuild(InteractionTracker& tracker, std::span<const RebuildElement> elements,
                                 const FrameSample& sample);
// The span record of a sample (without sending it).
InteractionSpanRecord interaction_span_record(InteractionTracker& tracker, std::span<const RebuildElement> elements,
                                              const FrameSample& sample);

}  // namespace zarn
