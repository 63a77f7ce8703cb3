/*
 * Sorts title-bar presses into single and double and keeps the answer in the tracker until
 * titlebar_result_take empties it. Primary presses are compared with the time and point of the one
 * before, and secondary presses and releases change the held half of the state and can forget that
 * earlier press.
 */
#include "zarn/src/runtime/input/titlebar.h"

#include <cmath>
#include <utility>
#include <variant>

namespace zarn {

namespace {

constexpr float kDoubleSlop = 4.0f;

bool held(const TitlebarTracker& t) { return t.state == 0 || t.state == 1; }
bool primed(const TitlebarTracker& t) { return t.state == 1 || t.state == 3; }
void set(TitlebarTracker& t, bool is_held, bool is_primed) {
  t.state = is_held ? (is_primed ? 1 : 0) : (is_primed ? 3 : 2);
}

bool double_press(const TitlebarTracker& t, double time, Point p, double interval) {
  return t.last_time && t.last_point && time - *t.last_time <= interval &&
         std::fabs(p.x - t.last_point->x) <= kDoubleSlop && std::fabs(p.y - t.last_point->y) <= kDoubleSlop;
}

// One primary press on the bar; true when it was a double press.
bool press(TitlebarTracker& t, double time, Point p, double interval) {
  // Read before set replaces it. A double press leaves the bar unprimed, so presses at 0, 0.2 and
  // 0.4 s with an interval of 0.5 answer false, true, false.
  const bool was_primed = primed(t);
  const bool is_double = was_primed && double_press(t, time, p, interval);
  set(t, held(t), !is_double);
  t.last_time = time;
  t.last_point = p;
  return is_double;
}

}  // namespace

void titlebar_press_track(TitlebarTracker& t, const TitlebarEvent& event) {
  if (const auto* e = std::get_if<titlebar_event::ElementPress>(&event)) {
    t.result = press(t, e->time, e->point, e->interval);
  } else if (const auto* a = std::get_if<titlebar_event::AreaPress>(&event)) {
    // Raises the result to true but never lowers it: a single press here leaves an earlier answer
    // in place.
    if (a->on_title_bar && press(t, a->time, a->point, a->interval)) t.result = true;
  } else {
    // The stored time and point stay, but without the primed bit they cannot make the next press a
    // double.
    t.state = 2;
  }
}

void titlebar_secondary_track(TitlebarTracker& t, titlebar_event::SecondaryPress event) {
  const uint8_t before = t.state;
  set(t, event.on_element, primed(t));
  if ((event.on_element && before == 2) || (!event.on_element && before == 0)) {
    t.last_time.reset();
    t.last_point.reset();
  }
}

void titlebar_secondary_track(TitlebarTracker& t, titlebar_event::SecondaryRelease) {
  if (held(t)) set(t, false, primed(t));
}

std::optional<bool> titlebar_result_take(TitlebarTracker& t) { return std::exchange(t.result, std::nullopt); }

}  // namespace zarn
