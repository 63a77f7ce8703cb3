/*
 * Drives the interaction tracker with invented times and checks what it records, samples and sums
 * up. A frame passes through it as a sequence of events: begin, interactions and commit causes,
 * end, and then either a take or a sample of the pending record. Sampling judges whether and why
 * the frame was slow, limits how many are emitted, and adds it to the rollups, which are later
 * flushed as a batch with percentiles drawn from histograms. Finding the roots of a rebuild is
 * tested separately on a small element tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zarn/src/telemetry/frame.h"
#include "zarn/src/telemetry/otlp.h"
#include "zarn/src/telemetry/rollup.h"
#include "zarn/src/telemetry/telemetry.h"

namespace zarn::diag_tracker_test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const Instant T0 = Instant{} + std::chrono::seconds(1000);
// Rounds to whole nanoseconds, since truncating a product such as 16.666 * 1e6 could lose one and
// make equal times differ.
Instant at_ms(double ms) { return T0 + std::chrono::nanoseconds(int64_t(std::llround(ms * 1e6))); }

// Builds the names as a traced interaction would carry them, with no route given. The texts are
// interned in the caller's interner, and callers here pass the tracker's own, t.names.
InteractionNames names_of(NameInterner& in, std::string_view control, TracedKind kind) {
  InteractionNames n;
  InternedName r = interaction_route_intern(in, std::nullopt, std::nullopt);
  InternedName c = interaction_control_intern(in, control);
  n.route = r.text;
  n.route_hash = r.hash;
  n.control = c.text;
  n.control_hash = c.hash;
  // The rank comes with the action and decides which of several interactions gives the frame its
  // name.
  ActionRank a = interaction_action(kind, false);
  n.action = a.action;
  n.rank = a.rank;
  return n;
}

template <class T>
bool is(const TrackerOutput& o) {
  return std::holds_alternative<T>(o);
}

// One frame: Begin at `begin_ms`, interactions, End at `end_ms`; returns the pending record.
struct FrameDriver {
  InteractionTracker t;
  void begin(double ms, bool queued, std::optional<double> cpu = std::nullopt) {
    interaction_record_frame(t, TrackBegin{cpu, at_ms(ms), queued});
  }
  TrackerOutput handle(std::optional<double> input_ms, TracedKind kind, std::string_view key, double start_ms,
                       double dur_ms) {
    std::optional<Instant> input;
    if (input_ms) input = at_ms(*input_ms);
    return interaction_record_frame(t, TrackInteraction{input, names_of(t.names, key, kind), at_ms(start_ms),
                                                        std::chrono::nanoseconds(int64_t(dur_ms * 1e6))});
  }
  void causes(uint16_t bits) { interaction_record_frame(t, TrackCauses{bits}); }
  // The phases and the shaped count all differ, so a mixed-up field would show in the record.
  TrackerOutput end(double ms, std::optional<double> cpu = std::nullopt) {
    return interaction_record_frame(t, TrackEnd{cpu, at_ms(ms), PhaseTimes{1, 2, 3, 4, 5, 6}, 7});
  }
  // EXPECT_TRUE doesn't stop the test, but std::get throws on another alternative, so a wrong
  // output can't be used as a record.
  FrameRecord take() {
    TrackerOutput o = interaction_record_frame(t, TrackTake{});
    EXPECT_TRUE(is<TrackTaken>(o));
    return std::get<TrackTaken>(o).record;
  }
};

TEST(InteractionTracker, QueuedPressStartsWorkAtTheTurn) {
  FrameDriver f;
  f.begin(9995, true, 100.0);
  EXPECT_TRUE(is<TrackStarted>(f.handle(9990, TracedKind::Press, "ok", 10000, 2)));
  EXPECT_TRUE(is<TrackEnded>(f.end(10010, 104.5)));
  FrameRecord r = f.take();
  EXPECT_EQ(r.input, at_ms(9990));
  // The press was queued, so work starts at the turn's begin, 9995, and not at its handler, 10000.
  // The 5 ms since the input at 9990 were spent waiting.
  EXPECT_EQ(r.work_start, at_ms(9995));
  // CPU time is the difference of the two readings, 104.5 - 100.0.
  EXPECT_EQ(r.cpu_ms, 4.5);
  EXPECT_EQ(r.handler_ms, 2.0);
  EXPECT_EQ(r.end, at_ms(10010));
  EXPECT_EQ(r.shaped, 7u);
  EXPECT_EQ(r.phases[5], 6.0);
  EXPECT_TRUE(std::holds_alternative<TrackerIdle>(f.t.state));
}

TEST(InteractionTracker, PressQueuedByAHandler) {
  FrameDriver f;
  f.begin(9995, false);
  f.handle(9990, TracedKind::Press, "ok", 10000, 1);
  f.end(10010, 50.0);
  FrameRecord r = f.take();
  // Nothing was queued when this turn began, so its begin says nothing about the press, and work
  // starts with the handler.
  EXPECT_EQ(r.work_start, at_ms(10000));
  EXPECT_EQ(r.input, at_ms(9990));
  // End had a CPU reading but begin had none, so there is no difference to report.
  EXPECT_EQ(r.cpu_ms, std::nullopt);
}

TEST(InteractionTracker, HigherRankWinsAndHandlersAdd) {
  FrameDriver f;
  f.begin(0, true);
  f.handle(std::nullopt, TracedKind::PointerMove, "list", 1, 1.5);
  EXPECT_TRUE(is<TrackNothing>(f.handle(std::nullopt, TracedKind::Press, "list/ok", 3, 2.5)));
  f.end(10);
  FrameRecord r = f.take();
  EXPECT_EQ(r.names.action, "on_press");
  EXPECT_EQ(*r.names.control, "list/ok");
  // The press outranks the pointer move and takes over the frame's name, while the handler times
  // add up: 1.5 + 2.5 = 4.0.
  EXPECT_EQ(r.handler_ms, 4.0);
  // Without an input time of its own, the interaction counts from the turn's begin.
  EXPECT_EQ(r.input, at_ms(0));

  FrameDriver g;
  g.begin(0, true);
  g.handle(std::nullopt, TracedKind::Press, "first", 1, 1);
  g.handle(std::nullopt, TracedKind::DoublePress, "second", 2, 1);
  g.end(5);
  // A double press does not outrank a press, so the earlier interaction keeps the name.
  EXPECT_EQ(*g.take().names.control, "first");
}

TEST(InteractionTracker, CommitsCountAfterTheFirstInteraction) {
  FrameDriver f;
  f.begin(0, true);
  f.causes(1u << 0);
  f.causes(1u << 2);
  f.handle(std::nullopt, TracedKind::Press, "ok", 1, 1);
  f.causes(1u << 4);
  f.end(5);
  FrameRecord r = f.take();
  // The two commits before the press are not the interaction's doing; only the later one, bit 4,
  // is counted.
  EXPECT_EQ(r.commits, 1u);
  EXPECT_EQ(r.causes, 1u << 4);
}

TEST(InteractionTracker, FramesWithoutInteractionsLeaveNothing) {
  FrameDriver f;
  f.begin(0, false);
  f.causes(3);
  // Cancelling hands back the begin time and the causes gathered so far, so a frame without
  // interactions still accounts for its commits.
  TrackerOutput o = interaction_record_frame(f.t, TrackCancel{});
  ASSERT_TRUE(is<TrackCancelled>(o));
  EXPECT_EQ(std::get<TrackCancelled>(o).causes, 3);
  EXPECT_EQ(std::get<TrackCancelled>(o).begin, at_ms(0));
  EXPECT_TRUE(is<TrackNothing>(interaction_record_frame(f.t, TrackTake{})));
  EXPECT_TRUE(is<TrackNothing>(f.end(3)));  // End outside an interaction changes nothing
  EXPECT_TRUE(std::holds_alternative<TrackerIdle>(f.t.state));
}

TEST(InteractionTracker, SecondTurnBeforeTheEnd) {
  // A Begin while an interaction is open only notes where the next work began.
  FrameDriver f;
  f.begin(0, true);
  f.handle(std::nullopt, TracedKind::Press, "a", 2, 1);
  f.begin(20, true);
  f.handle(15, TracedKind::KeyPress, "b", 25, 1);
  f.end(30);
  FrameRecord r = f.take();
  // The frame keeps the first press's input and work start, so the delay is measured from the
  // oldest input it answers. The key press adds its 1 ms of handler time.
  EXPECT_EQ(r.input, at_ms(0));
  EXPECT_EQ(r.work_start, at_ms(0));
  EXPECT_EQ(r.handler_ms, 2.0);
}

// A frame with the given input, work start, end and CPU time, ready to be sampled.
void pend(InteractionTracker& t, double input_ms, double work_ms, double end_ms, std::optional<double> cpu,
          std::string_view key = "ok") {
  // The begin reading is 0, so the reading given at the end is the CPU time itself. Without one,
  // both stay unset.
  interaction_record_frame(t, TrackBegin{cpu ? std::optional<double>(0.0) : std::nullopt, at_ms(work_ms), true});
  interaction_record_frame(t, TrackInteraction{at_ms(input_ms), names_of(t.names, key, TracedKind::Press),
                                               at_ms(work_ms), milliseconds(1)});
  interaction_record_frame(t, TrackEnd{cpu, at_ms(end_ms), PhaseTimes{}, 0});
}

TEST(FrameSamples, SlowCauses) {
  struct Case {
    double input, work, present;
    std::optional<double> cpu;
    bool overloaded;
    std::optional<SlowCause> cause;
  };
  // The 30 ms rows start work at once. With 20 ms of CPU time the cause is Cpu; with 5 it is
  // Blocked, or SchedulerWait on an overloaded machine. Without a reading, Cpu is assumed unless
  // the machine is overloaded. Frames of 10 and 16.666 ms are not slow, so overload gives them no
  // cause.
  const Case cases[] = {
      {0, 35, 40, std::nullopt, false, SlowCause::Queued},  // 40 ms waiting, 5 ms of work
      {0, 0, 30, 20.0, false, SlowCause::Cpu},
      {0, 0, 30, 5.0, false, SlowCause::Blocked},
      {0, 0, 30, 5.0, true, SlowCause::SchedulerWait},
      {0, 0, 30, std::nullopt, false, SlowCause::Cpu},
      {0, 0, 30, std::nullopt, true, SlowCause::SchedulerWait},
      {0, 0, 10, 9.0, true, std::nullopt},
      {0, 0, 16.666, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    InteractionTracker t;
    pend(t, c.input, c.work, c.present, c.cpu);
    // The overload check is passed in, so the result doesn't depend on the load of the machine
    // running the test.
    auto s = perf_frame_sample_with(t, at_ms(c.present), kDefaultSlowMs, [&] { return c.overloaded; });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cause, c.cause) << c.present << " cpu " << c.cpu.value_or(-1);
    EXPECT_EQ(s->emit, c.cause.has_value());
    ASSERT_EQ(t.rollups.size(), 1u);
    EXPECT_EQ(t.rollups[0].count, 1u);
    // Scheduler waits are counted apart, so a busy machine doesn't raise the number of slow
    // frames.
    EXPECT_EQ(t.rollups[0].slow, c.cause && c.cause != SlowCause::SchedulerWait ? 1u : 0u);
    EXPECT_EQ(t.rollups[0].scheduler_wait, c.cause == SlowCause::SchedulerWait ? 1u : 0u);
    // The window opens at the frame's input, not when it was sampled.
    EXPECT_EQ(t.rollup_window_start, at_ms(c.input));
  }
  InteractionTracker empty;
  EXPECT_EQ(perf_frame_sample_with(empty, T0, kDefaultSlowMs, [] { return false; }), std::nullopt);
}

TEST(FrameSamples, PresentNeverBeforeTheEnd) {
  InteractionTracker t;
  pend(t, 0, 0, 12, std::nullopt);
  // Presenting at 5 would precede the end of the work at 12, so the later time is used.
  auto s = perf_frame_sample_with(t, at_ms(5), kDefaultSlowMs, [] { return false; });
  EXPECT_EQ(s->present, at_ms(12));
}

TEST(FrameSamples, Buckets) {
  struct Case {
    double ms;
    uint32_t bucket;
  };
  // Buckets grow by a factor of 1.15 from 0.1 ms: 16.7 gives ln(167) / ln(1.15) = 36.6, so bucket
  // 36. 0.115 lies on the lower edge of bucket 1 and belongs to it. Zero, negative and NaN times
  // go to bucket 0, and large ones stop at bucket 63.
  const Case cases[] = {{0.0, 0},  {-3.0, 0},   {0.1, 0},  {0.115, 1}, {1.0, 16},
                        {16.7, 36}, {10000, 63}, {1e300, 63}, {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(itp_bucket(c.ms), c.bucket) << c.ms;
}

TEST(FrameSamples, AtMostTenSlowFramesASecond) {
  InteractionTracker t;
  std::vector<bool> emitted;
  for (int i = 0; i < 15; ++i) {
    double base = i * 50.0;
    pend(t, base, base, base + 30, std::nullopt);
    // A sample comes back even beyond the limit, with just its emit flag false, so the frame still
    // counts in the rollups.
    emitted.push_back(perf_frame_sample_with(t, at_ms(base + 30), kDefaultSlowMs, [] { return false; })->emit);
  }
  // The 15 frames are presented from 30 to 730 ms, within one second, so the first ten use up the
  // allowance.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(emitted[i], i < 10) << i;
  // 1.2 s after the first slow frame a new window opens.
  pend(t, 1200, 1200, 1230, std::nullopt);
  EXPECT_TRUE(perf_frame_sample_with(t, at_ms(1230), kDefaultSlowMs, [] { return false; })->emit);
  // The count starts again with this frame, not with what the old window held.
  EXPECT_EQ(t.slow_window_count, 1u);
  // A fast frame leaves the window alone.
  pend(t, 1300, 1300, 1301, std::nullopt);
  EXPECT_FALSE(perf_frame_sample_with(t, at_ms(1301), kDefaultSlowMs, [] { return false; })->emit);
  EXPECT_EQ(t.slow_window_count, 1u);
}

TEST(FrameSamples, RollupWindowFlushesAfterSixtySeconds) {
  InteractionTracker t;
  pend(t, 0, 0, 5, std::nullopt, "a");
  perf_frame_sample_with(t, at_ms(5), kDefaultSlowMs, [] { return false; });
  pend(t, 10, 10, 12, std::nullopt, "b");
  perf_frame_sample_with(t, at_ms(12), kDefaultSlowMs, [] { return false; });
  pend(t, 20, 20, 22, std::nullopt, "a");
  perf_frame_sample_with(t, at_ms(22), kDefaultSlowMs, [] { return false; });
  // The window opened at the first input, 0, so 59.9 s is too early and exactly 60 s is enough.
  EXPECT_EQ(take_rollup_batch(t, false, at_ms(59900)), std::nullopt);
  auto batch = take_rollup_batch(t, false, at_ms(60000));
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->entries.size(), 2u);
  EXPECT_EQ(*batch->entries[0].control, "a");
  // The two frames named "a" took 5 and 2 ms and share one entry, which keeps the larger as its
  // maximum.
  EXPECT_EQ(batch->entries[0].count, 2u);
  EXPECT_EQ(batch->entries[0].max_ms, 5.0);
  EXPECT_EQ(batch->window_start, at_ms(0));
  EXPECT_EQ(batch->flushed_at, at_ms(60000));
  // Taking the batch also empties the tracker and closes the window; without that, the same frames
  // would be sent again.
  EXPECT_TRUE(t.rollups.empty());
  EXPECT_EQ(t.rollup_window_start, std::nullopt);
  // A forced flush with nothing in it sends nothing.
  EXPECT_EQ(take_rollup_batch(t, true, at_ms(60001)), std::nullopt);
}

TEST(FrameSamples, PercentilesNeverBelowTheSamples) {
  RollupEntry one;
  one.count = 1;
  one.max_ms = 16.7;
  one.histogram[itp_bucket(16.7)] = 1;
  // The bucket's lower edge (15.315) would lie below the only sample.
  EXPECT_EQ(rollup_percentile_ms(one, 0.5), 16.7);
  EXPECT_EQ(rollup_percentile_ms(one, 0.98), 16.7);

  RollupEntry spread;
  spread.count = 100;
  spread.max_ms = 250.0;
  spread.histogram[itp_bucket(1.0)] = 60;
  spread.histogram[itp_bucket(16.7)] = 38;
  spread.histogram[itp_bucket(250.0)] = 2;
  // Bucket 16 holds 60 of the 100 samples and so contains the median; its upper edge is about 1.08
  // ms.
  EXPECT_EQ(rollup_percentile_ms(spread, 0.5), round_ms(0.1 * std::pow(1.15, 17)));
  // 60 + 38 reaches exactly 98, so the percentile stays in bucket 36 and the two samples of 250 ms
  // don't count.
  EXPECT_EQ(rollup_percentile_ms(spread, 0.98), round_ms(0.1 * std::pow(1.15, 37)));

  RollupEntry top;
  top.count = 3;
  top.max_ms = 90000;
  top.histogram[63] = 3;
  // The last bucket has no upper limit. Its computed edge, about 767 ms, would lie far below the
  // samples, so the maximum is reported.
  EXPECT_EQ(rollup_percentile_ms(top, 0.5), 90000.0);
  EXPECT_EQ(rollup_percentile_ms(top, 0.98), 90000.0);
}

TEST(FrameSamples, RebuildRoots) {
  // 0 app (keyed) ─ 1 list (keyed) ─ 2..5 rows (keyed row/N, each with one unkeyed child)
  //               └ 10 footer (keyed), reused
  std::vector<std::string> keys = {"app", "app/list", "app/list/row1", "", "app/list/row2", "",
                                   "app/list/row3", "", "app/list/row4", "", "app/footer", ""};
  std::vector<RebuildElement> els(keys.size());
  // Parents come before their children, so a subtree is an unbroken run of indices and can be
  // given as a start and a length.
  const std::optional<uint32_t> parents[] = {std::nullopt, 0u, 1u, 2u, 1u, 4u, 1u, 6u, 1u, 8u, 0u, 10u};
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!keys[i].empty()) els[i].key = keys[i];
    els[i].parent = parents[i];
  }
  NameInterner names;
  // Start 10 and length 2 cover the footer and its child.
  std::vector<std::pair<uint32_t, uint32_t>> reused = {{10, 2}};
  auto roots = rebuild_roots(els, reused, names);
  // app holds 10 rebuilt, list 9: list is a root (9 × 0.9 > 2), app is not (10 × 0.9 ≤ 9);
  // each row (2, nothing keyed below) is one too, and the first two rows are kept.
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_EQ(*roots[0].label, "app/list");
  EXPECT_EQ(roots[0].count, 9u);
  EXPECT_EQ(roots[1].count, 2u);

  // Only two rows rebuilt: each row is a root; list (4 × 0.9 > 2) too; ordered by count.
  reused = {{0, 2}, {6, 6}};
  roots = rebuild_roots(els, reused, names);
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_EQ(*roots[0].label, "app/list");
  EXPECT_EQ(roots[0].count, 4u);
  // The digits of a key become "*", so rows of one list share a label.
  EXPECT_EQ(*roots[1].label, "app/list/row*");
  EXPECT_EQ(roots[1].count, 2u);
}

}  // namespace
}  // namespace zarn::diag_tracker_test
