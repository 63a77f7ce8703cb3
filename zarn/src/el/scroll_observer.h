#pragma once
// What a viewport's scroll observer hears each frame its offset or extents changed.
#include <functional>

#include "zarn-base/src/rc.h"

namespace zarn {

struct Cx;

struct ScrollObserverEvent {
  float offset_x = 0;
  float offset_y = 0;  // with the overscroll displacement shown on top of it
  float content_width = 0;
  float content_height = 0;
  float max_offset_x = 0;
  float max_offset_y = 0;
  float viewport_width = 0;  // as laid out
  float viewport_height = 0;
  float presented_width = 0;  // as the frame shows it
  float presented_height = 0;
  bool right_to_left = false;
  // Input or motion drove the viewport and it moved by more than 0.01 since the last report.
  bool moved = false;
  // The context of the call: input or motion is driving the viewport; the frame runs without
  // animation.
  bool driving = false;
  bool instant = false;
};

using ScrollObserverFn = std::function<void(Cx&, const ScrollObserverEvent&)>;
using ScrollObserver = Rc<ScrollObserverFn>;

}  // namespace zarn
