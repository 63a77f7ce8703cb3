#pragma once
// Touch scrolling. A touch that lands on a scroll viewport and moves drags its content; lifted
// with speed, the content flings on and comes to rest; dragged past an end, the content stretches
// (rubber band) and springs back. The capture machine remembers which viewport axis the current
// touch holds and turns each touch event into at most two scroll actions; applying the actions
// moves the viewports' states. While the capture holds or flings an axis, the per-frame offsets
// leave that axis to these actions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace zarn {

struct ScrollRuntime;
struct ScrollTables;
struct PointerState;

enum class CaptureMode : uint8_t { None = 255, Pressed = 0, Dragging = 1, Released = 2 };

inline constexpr uint8_t kAxisVertical = 0;
inline constexpr uint8_t kAxisHorizontal = 1;

struct TouchScrollCapture {
  CaptureMode mode = CaptureMode::None;
  uint8_t axis = kAxisVertical;
  uint64_t viewport = 0;       // stable node id
  double captured_offset = 0;  // px: the base of every drag
};

struct TouchCandidate {
  uint64_t viewport = 0;
  double offset = 0;
};

namespace touch_event {
struct TouchDown {  // a touch went down over scroll viewports
  std::optional<TouchCandidate> horizontal;
  std::optional<TouchCandidate> vertical;
};
struct DragDecide {  // the touch starts dragging
  bool horizontal_drag = false;
  std::optional<TouchCandidate> horizontal;
  std::optional<TouchCandidate> vertical;
};
struct TouchRelease {
  uint64_t viewport = 0;
  std::optional<float> velocity;  // px/s along the touch's motion
};
struct DragMove {
  uint64_t viewport = 0;
  float distance = 0;  // px along the captured axis since the drag began
};
struct FrameTick {  // the per-frame offsets, for each axis of each viewport
  uint64_t viewport = 0;
  double max_offset = 0;  // as measured this frame; may be negative
  float dt = 0;
  uint8_t axis = kAxisVertical;
};
struct FlingResult {
  bool moving = false;
};
}  // namespace touch_event

using TouchScrollEvent =
    std::variant<touch_event::TouchDown, touch_event::DragDecide, touch_event::TouchRelease,
                 touch_event::DragMove, touch_event::FrameTick, touch_event::FlingResult>;

enum class ScrollActionKind : uint8_t {
  StopVertical = 0,
  StopHorizontal = 1,
  FlingStart = 2,  // amount: release velocity
  DragTo = 3,      // amount: drag distance; value: captured offset
  HoldTick = 4,    // value: maximum offset
  FlingStep = 5,   // amount: time step; value: maximum offset
};

struct ScrollAction {
  ScrollActionKind kind = ScrollActionKind::StopVertical;
  uint8_t axis = kAxisVertical;
  float amount = 0;
  uint64_t viewport = 0;
  double value = 0;
};

// Up to two actions in place; more spill to the heap.
class ScrollActionList {
 public:
  size_t size() const { return count_ + more_.size(); }
  bool empty() const { return size() == 0; }
  const ScrollAction& operator[](size_t i) const {
    return i < count_ ? first_[i] : more_[i - count_];
  }
  void push(const ScrollAction& a) {
    if (count_ < first_.size() && more_.empty()) {
      first_[count_++] = a;
    } else {
      more_.push_back(a);
    }
  }

 private:
  std::array<ScrollAction, 2> first_{};
  uint8_t count_ = 0;
  std::vector<ScrollAction> more_;
};

inline void scroll_action_push(ScrollActionList& list, const ScrollAction& a) { list.push(a); }

inline constexpr float kFlingVelocityLimit = 8000.0f;  // px/s
inline constexpr double kRubberBandFactor = 0.55;
inline constexpr double kRubberBandLimit = 300.0;  // px the stretch approaches and never reaches
inline constexpr float kFlingDecay = 2.002f;       // per second
inline constexpr double kSpringBackRate = 14.0;    // per second, critically damped

// The stretch shown for a drag `overdrag` px past an end.
double rubber_band(double overdrag);

ScrollActionList touch_scroll_capture_step(TouchScrollCapture& capture,
                                           const TouchScrollEvent& event);

// Applied results: no tick action applied.
inline constexpr uint8_t kNoTickAction = 2;

// Applies the actions in order. Answers `kNoTickAction` unless a `HoldTick` or `FlingStep` was
// applied; then 0 after a `HoldTick` and whether the axis still moves (0 or 1) after a
// `FlingStep`, for the last one applied. A drag that scrolls the viewport around a pressed element
// without its own drag handler cancels that press (`pointer` may be null).
uint8_t scroll_action_apply(ScrollRuntime& rt, const ScrollTables& t, PointerState* pointer,
                            const ScrollActionList& actions);

}  // namespace zarn
