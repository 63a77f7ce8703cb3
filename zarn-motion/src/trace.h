#pragma once
// The motion trace: while tracing is on, one JSON line per scene tick with the rows of the
// nodes that changed, the store's events, the change notes and the trace channels.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn-base/src/trace/channel.h"
#include "zarn-motion/src/ids.h"
#include "zarn-motion/src/scene/records.h"
#include "zarn-motion/src/store/store.h"

namespace zarn::motion {

// Takes one finished line (with its newline); false when it could not be written.
using TraceSink = std::function<bool(std::string_view)>;

struct RecorderRow {
  std::array<double, 12> numbers{};  // x, y, w, h, opacity, radius, flags, cx, cy, cw, ch, (unused)
};

struct RecorderDefinition {
  std::string label, cls, host;
};

struct MotionRecorder {
  std::optional<double> previous;  // clock time of the previous line, ms
  std::string line;
  std::string default_class;
  std::string default_host;
  TraceChannels channels;
  std::vector<std::string> notes;
  TraceSink sink;
  std::unordered_map<NodeId, uint32_t, NodeIdHash> ordinals;
  std::unordered_map<uint32_t, RecorderRow> last_rows;
  std::unordered_map<NodeId, std::string, NodeIdHash> labels;
  std::unordered_map<NodeId, std::pair<std::string, std::string>, NodeIdHash> names;
  std::unordered_map<NodeId, RecorderDefinition, NodeIdHash> last_definitions;
  double frames_per_second = 60;
  float scale = 1;
  uint64_t write_failures = 0;  // lines lost; the tooling run reports them
};

MotionRecorder motion_recorder_new(TraceSink sink, std::string default_class, std::string default_host,
                                   double frames_per_second, float scale);
uint32_t trace_node_ordinal(MotionRecorder& recorder, NodeId id);
void motion_recorder_tick(MotionRecorder& recorder, std::span<const NodeOutput> rows, std::span<const NodeId> removed,
                          std::span<const MotionEvent> events, double time_seconds,
                          std::span<const ChangeRecord> changes);

struct ChangedTrackLabel {
  std::string label;
  const char* prop = "";
  bool live = false;
};

// The tracks the latest step touched, labelled by the element's key path when `key_path` knows
// the id, else by the id in decimal.
std::vector<ChangedTrackLabel> changed_track_labels(
    const MotionStore& store, const std::function<std::optional<std::string>(NodeId)>& key_path);

}  // namespace zarn::motion
