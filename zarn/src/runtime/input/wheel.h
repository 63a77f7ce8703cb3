#pragma once
// Wheel and trackpad scrolling. Every wheel event first goes to the `on_wheel` handlers under the
// pointer as a queued `Wheel` interaction; what no handler takes scrolls the viewport under the
// pointer at once, by the delta, clamped to its range. Events group into sequences (one swipe, one
// run of wheel clicks); within a sequence the axis, and for a sideways scroll the viewport, is
// chosen once, so that a diagonal swipe does not jump between a carousel and the page. A positive
// delta moves the content toward its start. UI thread, in the window's input and the turn.
#include <cstdint>

#include "zarn/src/el/visual.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// A wheel event as the window layer hands it on: deltas in window logical pixels (line steps
// already converted), the phase of a trackpad gesture (0 started, 1 moved, 2 ended).
struct WheelEvent {
  float dx = 0, dy = 0;
  Point at;
  uint8_t phase = 1;
  Modifiers modifiers;
  bool pixels = false;  // the platform reported pixels (a trackpad)
};

// Groups the event into its sequence and queues it for the handlers under the pointer, or, when
// none takes wheels and none is queued, scrolls at once.
void wheel_input(const InputView& iv, const WheelEvent& e);

// The default scrolling of a wheel event no handler took.
void wheel_scroll(const InputView& iv, uint32_t sequence, Point p, float dx, float dy);
void wheel_scroll_vertical(const InputView& iv, Point p, float dy);

// Momentum for scripted input: vertical unless the motion is mostly sideways over a horizontal
// viewport. Velocities in px/s, positive toward the start as the deltas are.
void fling_start(const InputView& iv, Point p, float vx, float vy);

}  // namespace zarn
