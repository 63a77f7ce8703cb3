// When a viewport's scroll observer hears of it, and whether it hears that it moved.
#include <gtest/gtest.h>

#include <optional>

#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/scroll/observers.h"

namespace zarn {
namespace {

ScrollObserver observer() {
  return ScrollObserver::make([](Cx&, const ScrollObserverEvent&) {});
}

ScrollObservation at(const ScrollObserver& h, float y, bool driving, float max = 1000) {
  ScrollObservation o;
  o.handler = h;
  o.driving = driving;
  o.metrics.offset_y = y;
  o.metrics.max_offset_y = max;
  o.metrics.viewport_height = o.metrics.presented_height = 240;
  o.metrics.content_height = 240 + max;
  return o;
}

TEST(ScrollObserverDiff, AnObserverHearsOnlyOfChanges) {
  const ScrollObserver h = observer();
  ScrollObserverSnapshot seen;
  // Never observed: told at once, but nothing moved yet.
  std::optional<ScrollObserverEvent> e = scroll_observer_diff(seen, at(h, 0, true));
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->moved);
  EXPECT_FALSE(scroll_observer_diff(seen, at(h, 0, true))) << "nothing changed";

  struct Case {
    float y;
    bool driving;
    float max;
    bool moved;
  };
  const Case cases[] = {
      {120, true, 1000, true},      // a wheel moved it
      {120.005f, true, 1000, false},  // a change below 0.01 is told, but not as a move
      {300, false, 1000, false},    // set by the program, not driven
      {300, false, 900, false},     // only the content shrank
  };
  for (const Case& c : cases) {
    e = scroll_observer_diff(seen, at(h, c.y, c.driving, c.max));
    ASSERT_TRUE(e) << c.y;
    EXPECT_EQ(e->moved, c.moved) << c.y;
    EXPECT_EQ(e->offset_y, c.y);
    EXPECT_EQ(e->driving, c.driving);
  }

  // A new observer with the same metrics is told once.
  const ScrollObserver other = observer();
  EXPECT_TRUE(scroll_observer_diff(seen, at(other, 300, false, 900)));
  EXPECT_FALSE(scroll_observer_diff(seen, at(other, 300, false, 900)));
}

}  // namespace
}  // namespace zarn
