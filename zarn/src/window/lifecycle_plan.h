#pragma once
// Which steps showing a window takes, in which order, from why it is shown and the state its
// window is in. The host carries the steps out in order; steps that need a native window do
// nothing without one (make visible, unminimize, reset handle status, activate, both redraws).
#include <cstdint>
#include <vector>

namespace zarn {

enum class LifecycleRequest : uint8_t { Show = 0, ShowActivate = 1, Reveal = 2 };

enum class LifecycleCode : uint8_t {
  RefreshAppearance = 0,  // default accent colours and appearance; a change marks a rebuild
  TurnNow = 1,            // a frame turn when the runtime has work; remembers whether one ran
  Placement = 2,          // the application's placement of the window
  Create = 3,             // makes the native window
  MakeVisible = 4,        // parameter 1 also asks for the keyboard focus
  Unminimize = 5,
  WantFrame = 6,          // needs a frame; without a turn in TurnNow also a full rebuild and settle
  MarkShown = 7,          // unless closed; the parameter is the runtime's visibility
  FinishHandOff = 8,      // finishes a completed drag-out and releases a frame the host held
  ResetHandleStatus = 9,
  Activate = 10,          // with the start-up activation token when there is one
  Redraw = 11,
  RedrawIfWanted = 12,
};

struct LifecycleAction {
  LifecycleCode code;
  uint8_t param = 0;
  bool operator==(const LifecycleAction&) const = default;
};

enum class WindowSituation : uint8_t { NoWindow, NotShown, Shown };

struct WindowCondition {
  WindowSituation situation = WindowSituation::NoWindow;
  bool draw_flags = false;  // Shown only: an occlusion bit is set
  bool minimized = false;   // no answer counts as not minimized
};

std::vector<LifecycleAction> window_lifecycle_plan(LifecycleRequest request, const WindowCondition& condition);

}  // namespace zarn
