#pragma once
// The scroll observers' per-frame comparison: a viewport's observer hears of it only when the
// offset, an extent, the direction or the observer itself changed since it last heard.
#include <optional>

#include "zarn/src/el/scroll_observer.h"
#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

struct ScrollObservation {
  ScrollObserver handler;
  ScrollObserverEvent metrics;  // `moved`, `driving` and `instant` are filled by the diff
  bool driving = false;
};

// Whether input or motion drives the viewport this frame.
bool scroll_observer_driving(const ScrollState& s);

// Updates the snapshot and answers the event to deliver, none when nothing changed.
std::optional<ScrollObserverEvent> scroll_observer_diff(ScrollObserverSnapshot& seen, const ScrollObservation& now);

}  // namespace zarn
