#pragma once
// Motion that started while a frame was built is first seen when the frame reaches the screen:
// after the present, those tracks start again by the time the frame took (at most 0.25 s), so
// that they begin when they become visible.
#include <optional>
#include <vector>

#include "zarn-motion/src/store/store.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/window/instant.h"

namespace zarn {

struct StartMarks {
  std::vector<motion::TrackHandle> pending;  // started while the current frame was built
  std::optional<WindowInstant> frame_start;  // absent: nothing pending
  std::vector<motion::TrackHandle> previous;  // the last presented frame's
};

// After the frame's turn: the tracks its turn started, with the instant the frame began.
void frame_started_marks_note(StartMarks& marks, const Runtime& rt, WindowInstant frame_start);

// After the present.
void frame_started_marks_flush(StartMarks& marks, Runtime& rt, WindowInstant now);

}  // namespace zarn
