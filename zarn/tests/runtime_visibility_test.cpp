/*
 * Checks that a hidden runtime holds back the wake-ups of live values and delivers a single one
 * when shown, and that clock times become instants only when they can be represented. The
 * visibility test builds one element bound to a shared live value, counts notifier calls, and
 * compares that count with the latch's mode as it alternates changes, turns and visibility
 * switches. The clock test needs no window, only a runtime with an origin.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "turn_fixture.h"
#include "zarn/src/live/live_value.h"
#include "zarn/src/runtime/elements/live_latch.h"
#include "zarn/src/runtime/elements/notifier.h"
#include "zarn/src/runtime/frame_end/live_tick.h"
#include "zarn/src/runtime/visibility.h"

namespace zarn::test::runtime_visibility_test {
namespace {

struct Live {
  std::shared_ptr<LiveValue> value = std::make_shared<LiveValue>();
  bool bound = true;
};

// One element whose opacity follows the live value while `bound`.
El live_view(Live& s) {
  El e = keyed(sized(10, 10), "root");
  if (s.bound) {
    LiveBinding b;
    b.live = s.value;
    e.props.mut().live_bindings.push_back(b);
  }
  return e;
}

struct Window {
  TurnDriver<Live> d{live_view};
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);

  Window() {
    // The notifier captures its own shared pointer, since `wakes` is destroyed before `d` and the
    // counter must outlive the runtime's latch.
    runtime_notifier_install(d.rt.live_latch, [w = wakes] { ++*w; });
    d.turn();
  }
  void change() { live_value_set(*d.state.value, LivePayload{nullptr, 1}); }
};

TEST(RuntimeVisibility, ALiveValueChangedWhileHiddenWakesOnceWhenShown) {
  Window w;
  EXPECT_EQ(tick_live_values(runtime_frame_view(w.d.rt)), 0) << "a runtime starts hidden";
  w.change();
  EXPECT_EQ(*w.wakes, 0) << "the tick subscribed it; a hidden runtime holds the wake-up back";
  runtime_set_visible(w.d.rt, true);
  EXPECT_EQ(*w.wakes, 1) << "the change that waited wakes now";
  EXPECT_EQ(w.d.rt.live_latch.mode, 2);

  w.d.turn();  // the turn takes the news
  for (int i = 0; i < 5; ++i) w.change();
  EXPECT_EQ(*w.wakes, 2) << "a burst of changes before the next turn wakes once";

  w.d.rt.frame_request_pending = true;
  runtime_set_visible(w.d.rt, false);
  EXPECT_FALSE(w.d.rt.frame_request_pending) << "a hidden window draws no frame a run asked for";
  // Takes the burst's news while hidden, so the wake counted after showing again comes from the
  // next change alone.
  w.d.turn();
  w.change();
  EXPECT_EQ(*w.wakes, 2);
  EXPECT_EQ(w.d.rt.live_latch.mode, 0);
  runtime_set_visible(w.d.rt, true);
  EXPECT_EQ(w.d.rt.live_latch.mode, 2) << "live content is remembered through the hide without a tick";
  EXPECT_EQ(*w.wakes, 3);
}

TEST(RuntimeVisibility, ClockTimesBecomeInstants) {
  Runtime rt;
  EXPECT_FALSE(clock_time_to_instant(rt, 1.0)) << "no clock origin";
  rt.clock_origin = Instant(std::chrono::seconds(100));
  // With the origin at 100 s this would be 99.5 s, a valid instant, yet negative times are
  // refused.
  EXPECT_FALSE(clock_time_to_instant(rt, -0.5));
  EXPECT_FALSE(clock_time_to_instant(rt, std::nan("")));
  EXPECT_FALSE(clock_time_to_instant(rt, 1e300)) << "beyond what the clock holds";
  EXPECT_EQ(clock_time_to_instant(rt, 0.25), Instant(std::chrono::milliseconds(100250)));
  // 0.1 ns short of 2 s: rounding gives 100 + 2 = 102 s, where truncating would give 101.999999999
  // s.
  EXPECT_EQ(clock_time_to_instant(rt, 1.9999999999), Instant(std::chrono::seconds(102)))
      << "the nearest nanosecond carries into the next second";
}

}  // namespace
}  // namespace zarn::test::runtime_visibility_test
