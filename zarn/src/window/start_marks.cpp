/*
 * Notes the tracks started in a frame's turn, then shifts their start by the frame's delay once it
 * is presented.
 */
#include "zarn/src/window/start_marks.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

namespace {
constexpr double kMaxPresentDelay = 0.25;  // seconds
}

void frame_started_marks_note(StartMarks& marks, const Runtime& rt, WindowInstant frame_start) {
  // The scene's tick of this turn moved the tracks started since the last one here.
  marks.pending = rt.commit.scene.store.started_before;
  marks.frame_start = frame_start;
}

void frame_started_marks_flush(StartMarks& marks, Runtime& rt, WindowInstant now) {
  if (!marks.frame_start) return;
  marks.previous = std::move(marks.pending);
  marks.pending.clear();
  // Emptied as it is read, so a second flush without a new note does nothing.
  const WindowInstant start = *std::exchange(marks.frame_start, std::nullopt);
  if (marks.previous.empty()) return;
  // A 0.4 s delay is capped at 0.25 s; at motion speed 2 the shift is 0.5.
  const double offset = now > start ? std::min(std::chrono::duration<double>(now - start).count(), kMaxPresentDelay) : 0.0;
  if (offset > 0) motion::store_mark_started(rt.commit.scene.store, marks.previous, offset * double(rt.motion_speed));
}

}  // namespace zarn
