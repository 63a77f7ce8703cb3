#pragma once
// A window host's file drags: the files the windowing library reports one by one are grouped
// (one drag, one group). A drag that hovers is stored in the runtime's input state and
// announced; a finished drop reaches the runtime as one drop of all its files where the drag
// was last seen, else at the pointer; a cancelled hover leaves. A library that reports no begin
// and complete has each file delivered as a drop of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/window/file_drop.h"
#include "zarn/src/platform/window_event.h"

namespace zarn {

inline constexpr uint32_t kFileDropHover = 0;
inline constexpr uint32_t kFileDropMoved = 1;
inline constexpr uint32_t kFileDropDropped = 2;
inline constexpr uint32_t kFileDropLeft = 3;

struct HostFileDrops {
  std::vector<FileDropEntry> list;
  bool dropping = false;  // between a drop's begin and its complete
  bool x11_asked = false;  // the files of the X drag over the window were asked of its source
};

// Handles a drag or drop event of the window (false for any other event), queueing into the
// input state's interactions.
bool host_file_drop_event(HostFileDrops& drops, InputState& input, std::optional<Point> pointer,
                          const WindowEvent& event);

struct NativeWindow;

// The X drag notes of the window: files entering it are asked of their source and hover where
// the pointer is, each move retargets, a leave ends the hover (the drop itself comes through
// SDL). The pointer's moves and release go to the drag out of the window, when one runs.
// True when something was queued.
bool host_x11_drag_step(HostFileDrops& drops, Runtime& rt, const NativeWindow& window);

}  // namespace zarn
