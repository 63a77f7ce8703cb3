#pragma once
// The frame plan of a headless run: the options' times and the script's marks become the frame
// rate, the dumped range, the snapshot frame and the last frame the run renders. Frame k is
// virtual time k / fps; a time becomes a frame index by rounding t × fps, halves away from zero,
// with saturation (negative times give frame 0).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zarn-base/src/result.h"
#include "zarn/src/tool_core/args.h"

namespace zarn {

// What planning reads of one script event, in script order: its time and, for a mark, its name.
struct ScriptMoment {
  double t = 0;  // virtual seconds
  std::optional<std::string> mark;
};

struct FramePlan {
  double fps = 60;  // at least 1
  double frame_dt = 1.0 / 60;
  uint64_t start_frame = 0;
  uint64_t frame_count = 0;  // dumped frames, 0 for none
  uint64_t snap_frame = 0;
  uint64_t last_frame = 0;
  bool operator==(const FramePlan&) const = default;
};

uint64_t frame_index_at(double t, double fps);

// A mark reference: NAME, or NAME+SECONDS / NAME-SECONDS; an exact name wins over any split.
Result<double> resolve_script_time(std::span<const ScriptMoment> events,
                                   std::string_view reference);

// The plan, or the message of the first reference that does not resolve (the start mark before
// the snapshot mark), or of a plan longer than kMaxPlanFrames frames.
Result<FramePlan> resolve_snapshot_time(const ToolingArgs& args,
                                        std::span<const ScriptMoment> events);

// A text as the messages quote it: in double quotes, with quotes, backslashes and control
// characters escaped.
std::string quoted_text(std::string_view s);

}  // namespace zarn
