#pragma once
// The state of one scroll viewport: its offsets and their limits, what moves the vertical offset
// (nothing, the end of the content, a fling or a programmatic animation), the per-frame flags
// that tell others it is being moved, an animated display displacement, and what the frame
// update and paint keep between frames. The runtime keeps one per viewport, keyed by the
// viewport element's stable node id. The flags and the mode change through `scroll_state_apply`;
// the code that runs flings, animations and reveals also sets the mode kind directly.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "zarn-motion/src/transition.h"
#include "zarn/src/el/scroll_observer.h"
#include "zarn/src/runtime/scroll/motion_axis.h"

namespace zarn {

// Flags every mode carries; a mode change keeps them.
struct ScrollCore {
  // Where the laid-out content end meets the viewport's end, while a virtual stack in the
  // viewport still changes; none otherwise.
  std::optional<double> end_offset;
  bool input_moved = false;  // input or a request moved the offset since the last frame
  bool moving = false;       // the viewport moved during the last frame
  bool moved_latch = false;  // it moved since the frame update last asked
  bool held = false;         // an interaction holds it: stick-to-bottom starts no chase
};

namespace scroll_mode {
struct Free {};    // at rest, or following input
struct Pinned {};  // stuck to the end of the content, following it as it grows
struct Fling {
  float fling_velocity = 0;  // px/s, positive toward the end
};
// Toward `anim_target`, or toward the end of the content for kind 0; kind 2 is the
// stick-to-bottom chase.
struct Animating {
  uint32_t anim_target_kind = 0;
  double anim_target = 0;
  float anim_velocity = 0;
};
}  // namespace scroll_mode

using ScrollModeKind = std::variant<scroll_mode::Free, scroll_mode::Pinned, scroll_mode::Fling,
                                    scroll_mode::Animating>;

inline constexpr uint32_t kAnimateToEnd = 0;
inline constexpr uint32_t kAnimateToTarget = 1;
inline constexpr uint32_t kAnimateChase = 2;

struct ScrollMode {
  ScrollCore core;
  ScrollModeKind kind;
};

namespace scroll_event {
struct InputMoved {};
struct MotionStarted {};
struct MotionSet {
  bool moving = false;
};
struct MotionStopped {};
struct HoldUpdate {
  bool hold = false;
};
struct FrameMoved {
  float velocity = 0;  // the horizontal fling velocity
};
struct SetEndOffset {
  std::optional<double> end_offset;
};
struct TakeMoved {};
struct Release {};
struct LeftEnd {};
struct ReachedEnd {};
struct Unpin {};
}  // namespace scroll_event

using ScrollEvent =
    std::variant<scroll_event::InputMoved, scroll_event::MotionStarted, scroll_event::MotionSet,
                 scroll_event::MotionStopped, scroll_event::HoldUpdate, scroll_event::FrameMoved,
                 scroll_event::SetEndOffset, scroll_event::TakeMoved, scroll_event::Release,
                 scroll_event::LeftEnd, scroll_event::ReachedEnd, scroll_event::Unpin>;

// A direct offset request asks for another frame at `time`.
struct ScrollWake {
  uint32_t generation = 0;
  double time = 0;  // runtime clock, s
};

// What paint remembers of the offset it painted a viewport at, so that a reversal smaller than a
// device pixel's 1/64 is not shown while the viewport follows its end.
struct ScrollPaintMemo {
  uint8_t tag = 0;        // 0 none, 1 painted, 2 held
  int8_t direction = 0;   // of the last change
  bool mode_flag = false;  // the last change came while following the end
  float painted = 0;       // logical px
};

// What the scroll observer was last told; a direction of 255 marks one never observed.
struct ScrollObserverSnapshot {
  ScrollObserver handler;
  float offset[2] = {0, 0};
  float extents[6] = {0, 0, 0, 0, 0, 0};  // content, maximum offset, presented viewport
  uint8_t direction = 255;
};

struct ScrollState {
  ScrollMode mode;
  DelayedMotion offset_motion;                        // shown on top of `offset`
  std::optional<std::pair<float, float>> edge_probe;  // top and bottom of the scene frame
  bool motion_moved = false;  // the displacement changed by more than 1e-5 this frame
  bool edge_probe_fresh = false;
  bool x_animating = false;
  float x_anim_velocity = 0;  // px/s
  double x_offset = 0;        // px, 0 = start
  double x_max_offset = 0;    // px, >= 0
  double x_anim_target = 0;
  float x_fling_velocity = 0;  // px/s
  bool x_reversed = false;     // the viewport lays out right to left
  std::optional<ScrollWake> wake_at;
  uint32_t offset_generation = 0;  // direct requests that changed an offset by more than 0.001
  double offset = 0;               // px, 0 = top; within [0, max_offset] after every frame
  double max_offset = 0;           // px, content end minus viewport height, never below 0
  std::optional<motion::Spring> custom_spring;  // programmatic scrolls; none = 0.32 s, bounce 0
  float x_offset_painted = 0;
  ScrollPaintMemo paint_memo;
  bool painted_at_bottom = false;  // the last paint found the end within 0.5 px of the offset
  std::optional<bool> at_end_reported;
  std::optional<bool> far_from_end_reported;
  ScrollObserverSnapshot observed;
};

// By the viewport element's stable node id.
using ScrollStates = std::unordered_map<uint64_t, ScrollState>;

// `scroll_setting` bit 0: the viewport sticks to the end of its content.
inline bool scroll_sticks_to_end(uint8_t scroll_setting) { return (scroll_setting & 1) != 0; }

// A viewport seen for the first time: pinned when it sticks to its end, else free.
ScrollState scroll_state_new(uint8_t scroll_setting, bool right_to_left, float viewport_width,
                             float viewport_height);

// A viewport whose scroll position the commit resets: back to the top, released, no displacement.
void scroll_state_reset(ScrollState& s, float viewport_width, float viewport_height);

// Applies an event; answers the previous moved latch for `TakeMoved`, false for the others.
bool scroll_state_apply(ScrollState& s, const ScrollEvent& e);

// `ReachedEnd` when pinning is allowed and the offset is within 0.5 px of the end, else `LeftEnd`.
bool scroll_state_at_end(ScrollState& s, bool allow_pin);

inline bool scroll_pinned(const ScrollState& s) {
  return std::holds_alternative<scroll_mode::Pinned>(s.mode.kind);
}
inline bool scroll_animating(const ScrollState& s) {
  return std::holds_alternative<scroll_mode::Animating>(s.mode.kind);
}
// A fling faster than 1 px/s.
bool scroll_fling_active(const ScrollState& s);

// The mode kinds the fling and animation code set, keeping the core.
inline void scroll_set_free(ScrollState& s) { s.mode.kind = scroll_mode::Free{}; }
inline void scroll_set_fling(ScrollState& s, float v) { s.mode.kind = scroll_mode::Fling{v}; }

}  // namespace zarn
