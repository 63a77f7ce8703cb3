#pragma once
// Scripted input replay of a headless run: before each frame turn, every script event whose
// time the virtual clock has reached (within 1e-9 s) enters the window's runtime in script
// order, at its resolved point, and its keys, chords and presses go to the input overlay;
// microphone requests go to the run's recorder.
#include <array>
#include <cstddef>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/tooling/overlay.h"
#include "zarn/src/tooling/script.h"
#include "zarn/src/tooling/script_microphone.h"

namespace zarn {

struct ScriptReplay {
  std::vector<ScriptEvent> events;  // sorted by time
  size_t next = 0;                  // only grows
  Point last_press{0, 0};           // set by every press
  std::array<float, 2> base{0, 0};  // the size resizes count from, points
  bool realtime = false;            // marks print their line
  ScriptMicrophone microphone;      // made by the first microphone request
};

// The point an event happens at, in runtime points.
Result<Point> script_event_point(const ToolRuntime& t, const ScriptReplay& r, const ScriptEvent& e);

// Replays the due events; the first one that fails gives its one-line message and stops there.
Status replay_script_events(ScriptReplay& r, ToolRuntime& t, double time, ToolOverlay* overlay);

// The keycaps of key events and chords, the ripple of a primary press at `p`.
void script_overlay_hand_off(ToolOverlay& o, const ScriptEvent& e, Point p);

// "zarn-mark {name} {seconds}".
std::string mark_line(const std::string& name, double at);

}  // namespace zarn
