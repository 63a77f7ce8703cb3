#include <gtest/gtest.h>

#include <thread>

#include "zarn/src/telemetry/hooks.h"

namespace zarn::diag_hooks_test {
namespace {

InteractionNames press_names(NameInterner& in) {
  InteractionNames n;
  InternedName c = interaction_control_intern(in, "card/ok");
  InternedName r = interaction_route_intern(in, std::nullopt, std::nullopt);
  n.control = c.text;
  n.control_hash = c.hash;
  n.route = r.text;
  n.route_hash = r.hash;
  n.action = "on_press";
  n.rank = 3;
  return n;
}

TEST(InteractionHooks, OneTurnThroughTheFrameLoop) {
  InteractionTracker t;
  Instant queued_at = monotonic_now() - std::chrono::milliseconds(30);
  EXPECT_EQ(host_clock_begin(t, true), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<TrackerOpen>(t.state));
  EXPECT_TRUE(std::get<TrackerOpen>(t.state).begin_cpu.has_value());
  EXPECT_FALSE(interaction_in_flight());

  Instant handler_start = monotonic_now();
  interaction_handled(t, queued_at, press_names(t.names), handler_start, std::chrono::milliseconds(1));
  EXPECT_TRUE(interaction_in_flight());
  perf_timer_accumulate(kPhaseView, monotonic_now() - std::chrono::milliseconds(2));
  host_clock_end(t, 4);
  EXPECT_FALSE(interaction_in_flight());
  ASSERT_TRUE(std::holds_alternative<TrackerPending>(t.state));
  const FrameRecord& r = std::get<TrackerPending>(t.state).record;
  EXPECT_GE(r.phases[kPhaseView], 2.0);
  EXPECT_EQ(r.shaped, 4u);
  EXPECT_TRUE(r.cpu_ms.has_value());
  EXPECT_EQ(r.input, queued_at);

  // The next turn samples a frame that never got a present time, at its own end.
  std::optional<FrameSample> s = host_clock_begin(t, false);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->present, s->record.end);
  EXPECT_TRUE(s->cause.has_value());  // 30 ms from input to present is slow
  EXPECT_EQ(*s->record.names.control, "card/ok");

  // A turn without traced interactions cancels and leaves the thread's flag alone.
  host_clock_end(t, 0);
  EXPECT_TRUE(std::holds_alternative<TrackerIdle>(t.state));
  const std::optional<double> cpu = thread_cpu_ms();
  ASSERT_TRUE(cpu) << "Linux has a thread CPU clock";
  EXPECT_LT(*cpu, 1e12);
  EXPECT_GE(*thread_cpu_ms(), *cpu);
}

TEST(InteractionHooks, InputStampIsPerThread) {
  Instant stamp = monotonic_now();
  set_current_input_stamp(stamp);
  EXPECT_EQ(current_input_stamp(), stamp);
  // Another thread starts without a stamp, and its own stamp leaves this thread's alone.
  std::thread([stamp] {
    EXPECT_EQ(current_input_stamp(), std::nullopt);
    const Instant other = stamp + std::chrono::seconds(1);
    set_current_input_stamp(other);
    EXPECT_EQ(current_input_stamp(), other);
  }).join();
  EXPECT_EQ(current_input_stamp(), stamp);
  set_current_input_stamp(std::nullopt);
  EXPECT_EQ(current_input_stamp(), std::nullopt);
}

}  // namespace
}  // namespace zarn::diag_hooks_test
