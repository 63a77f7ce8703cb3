#pragma once
// The title bar of a window that draws its own: a press on the bar moves the window, a double
// press toggles its maximization. The pointer paths feed the tracker; right after each primary
// press the window host takes its result.
#include <cstdint>
#include <optional>

#include "zarn/src/runtime/records/neighbours.h"

namespace zarn {

namespace titlebar_event {
struct SecondaryPress {
  bool on_element = false;  // on a bare title-bar element
};
struct SecondaryRelease {
  bool on_element = false;
};
}  // namespace titlebar_event

// States as (held, primed): 2 neither, 3 primed, 0 held, 1 held and primed.
struct TitlebarTracker {
  uint8_t state = 2;
  std::optional<double> last_time;
  std::optional<Point> last_point;
  // None; false: a press that starts a window move; true: a double press.
  std::optional<bool> result;
};

void titlebar_press_track(TitlebarTracker& t, const TitlebarEvent& event);
void titlebar_secondary_track(TitlebarTracker& t, titlebar_event::SecondaryPress event);
void titlebar_secondary_track(TitlebarTracker& t, titlebar_event::SecondaryRelease event);

// The host's read after a primary press: the result, then none again.
std::optional<bool> titlebar_result_take(TitlebarTracker& t);

}  // namespace zarn
