#pragma once
// The window's pointer state: where the pointer is, what is pressed, what is dragged out of the
// window, the click counters, presses inside text fields and the press timer handlers may arm.
// Press, move and release change it; the operations here route keys into it, cancel it and
// reset it.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "zarn/src/el/handlers.h"
#include "zarn/src/el/visual.h"
#include "zarn/src/keys/key.h"

namespace zarn {

struct EditIdentity;

inline constexpr float kDoublePressDistance = 4.0f;  // per axis, inclusive
inline constexpr float kDefaultDragThreshold = 8.0f;  // strictly more starts a drag out
inline constexpr float kMovedDistance = 4.0f;         // strictly more sets the moved flag
inline constexpr uint8_t kFieldClickCap = 3;

// Whether the pointer is still over the pressed element.
enum class PressOutside : uint8_t {
  Inside = 0,
  Outside = 1,
  // Scrolling of a viewport around the element cancelled the press: no longer a click.
  NotTracked = 2,
};

// The primary (or other-button) press in progress.
struct PointerPress {
  bool link = false;  // the press hit a link of the element's text
  uint64_t link_index = 0;
  std::string key;
  std::optional<std::array<int32_t, 2>> text_input_position;
  Point local;
  Point element_size;
  Point press_local;
  Point delta;
  uint32_t extra = 0;
  uint32_t click_count = 0;
  Point window;
  bool cancelled = false;
  bool drag_out_armed = false;
  float drag_out_threshold = kDefaultDragThreshold;
  Point press_point;
  double press_time = 0;
  uint16_t button = 0;
  uint16_t extra_button = 0;
  bool moved = false;
  bool is_double = false;
  bool left_window = false;
  PressOutside outside = PressOutside::Inside;
};

// The last completed click on an element with `on_double_press`.
struct LastPress {
  std::string key;
  double time = 0;
  Point point;
};

namespace press_state {
struct Idle {};
struct Pressing {
  PointerPress press;
};
}  // namespace press_state
using PressState = std::variant<press_state::Idle, press_state::Pressing, LastPress>;

// An element being dragged out of the window, with the data its source gave.
struct DragOutRecord {
  std::string key;
  DragData data;
  Point visible_origin;  // the part of the element inside its clip, window logical pixels
  Point visible_size;
  Point element_origin;
  Point element_size;
  Point press_point;
};

struct PressTimer {
  std::optional<std::string> key;
  double deadline = 0;  // runtime time, seconds
  uint32_t generation = 0;
};

namespace press_timer_command {
struct Arm {
  double deadline = 0;
  std::string key;
};
struct Cancel {};
struct Fire {
  uint32_t generation = 0;
  double now = 0;
};
}  // namespace press_timer_command
using PressTimerCommand = std::variant<press_timer_command::Arm, press_timer_command::Cancel, press_timer_command::Fire>;

namespace press_timer_result {
struct Nothing {};
struct Scheduled {
  double deadline = 0;
};
struct Fired {
  std::string key;
};
}  // namespace press_timer_result
using PressTimerResult = std::variant<press_timer_result::Nothing, press_timer_result::Scheduled, press_timer_result::Fired>;

struct PressCounter {
  std::optional<std::string> key;
  double last_time = 0;
  Point last_point;
  uint32_t count = 0;
};

enum class FieldPressKind : uint8_t { Press = 0, ShiftPress = 1, Drag = 2, CancelledDrag = 3 };

struct FieldPress {
  std::string key;
  FieldPressKind kind = FieldPressKind::Press;
  uint8_t click_count = 1;  // 1 to 3
};

namespace field_target {
struct Idle {};
// The field press lost its element or focus: further drags are ignored until release.
struct Lost {};
struct Field {
  std::string key;
  std::weak_ptr<const EditIdentity> identity;  // the pressed field's buffer: the drag follows it
};
}  // namespace field_target
using FieldTarget = std::variant<field_target::Idle, field_target::Lost, field_target::Field>;

// Presses inside editable elements.
struct HeldPointerState {
  std::deque<FieldPress> field_presses;
  PressCounter field_counter;
  FieldTarget field_target;
  // What a drag in a field extends from: the press's selection (byte offsets) and its unit
  // (0 character, 1 word, 2 line), so a word press dragged back keeps its word.
  std::pair<uint64_t, uint64_t> field_drag_anchor{0, 0};
  uint8_t field_drag_unit = 0;
};

// The secondary press waiting for its release.
struct PendingSecondary {
  uint64_t tag = 2;  // 0 on an element, 1 on a link of it, 2 on nothing
  uint64_t link = 0;
  std::optional<std::string> key;
  bool left_window = false;
};

// Which target a wheel sequence is latched to.
struct WheelLatch {
  enum class Kind : uint8_t { NoLatch, Vertical, Horizontal, Claimed } kind = Kind::NoLatch;
  std::string key;   // the claiming element's key path
  uint64_t node = 0;  // the horizontal viewport's stable node id
};

struct PointerState {
  std::optional<Point> pointer_position;  // absent after the pointer left the window
  bool pressed_still = false;             // set by a press, cleared by the first real move
  PressState press_state;
  std::optional<DragOutRecord> drag_out;
  PressTimer press_timer;
  PressCounter press_counter;      // presses on elements
  PressCounter selection_counter;  // presses that start text selections
  HeldPointerState held;
  Modifiers current_modifiers;
  bool shift_extends = false;  // from modifier changes only: a press extends the selection
  std::optional<PendingSecondary> secondary;
  std::optional<std::string> hover_key;
  // Wheel sequences: the counter, the input's current sequence, the last one handled, its latch
  // and the phase with its flag.
  uint32_t wheel_counter = 0;
  uint32_t wheel_input_sequence = 0;
  uint32_t wheel_sequence = 0;
  WheelLatch wheel_latch;
  uint8_t wheel_phase = 0;
  uint8_t wheel_phase_flag = 0;
  double wheel_phase_time = 0;     // s, when a gesture phase was last entered or refreshed
  double wheel_last_time = 0;      // s, of the last plain wheel event
  bool wheel_last_known = false;   // `wheel_last_time` holds a time
};

// Clears a counter so that the next press counts from 1.
inline void press_counter_forget(PressCounter& c) { c = PressCounter{}; }

// Counts presses of one element within the double-press interval and 4.0 pixels on each axis
// (both inclusive); anything else restarts at 1.
uint32_t press_count_update(PressCounter& counter, double now, Point point, double interval, const std::string& key);

PressTimerResult press_timer_update(PressTimer& timer, PressTimerCommand command);

const PointerPress* pressing(const PointerState& s);
PointerPress* pressing(PointerState& s);

// Every drag step queued by a field becomes a cancelled one.
void field_drags_cancel(HeldPointerState& held);

}  // namespace zarn
