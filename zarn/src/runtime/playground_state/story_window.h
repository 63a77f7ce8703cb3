#pragma once
// What a playground story declares of the window it runs in, beyond its view: the desktop's
// title-bar buttons over its content, its own drawing of the frames, a hook the driving loop
// runs once per pass, a callback told of each frame of a headless run and an observer of the
// window's frames. A tool run that opens the story (--playground NAME) takes them as an
// application's own; a window of the story's run, its frame observer.
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/frame_observer.h"
#include "zarn/src/runtime/records/frame_times.h"

namespace zarn {

struct FrameHook;

struct StoryWindow {
  std::optional<std::array<float, 2>> traffic_light_position;  // points; none: the desktop's
  bool traffic_lights_over_content = false;
  std::shared_ptr<FrameHook> frame_hook;
  // With the loop's flag and the run's clock in seconds; its requests apply as a handler's.
  std::function<bool(bool flag, Cx&, double clock)> pass_hook;
  // Told of each frame a headless run submits.
  std::function<void(const FrameTimes&)> frame_callback;
  // Told of the window's frames when the story runs in a window of its own run.
  std::function<void(const FrameObserverEvent&)> frame_observer;
  // Told when the story's window starts or stops being seen, with the runtime clock's time.
  std::function<void(bool visible, Cx&, double clock)> visibility_hook;
};

}  // namespace zarn
