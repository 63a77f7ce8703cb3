/*
 * Checks the bookkeeping around frames with made-up times, so nothing here waits. The surface
 * tests raise counters in a fixture, pass a later time to surface_stats_record_frame and read the
 * outcome from the shared record, directly or through a snapshot. The present tests feed fixed
 * numbers to the percentiles, the summary line and the JSON writer. The last test steps a frame
 * clock, first alone and then driving a fake runtime.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "zarn/src/frame/clock.h"
#include "zarn/src/frame/present_time.h"
#include "zarn/src/frame/surface_stats.h"

namespace zarn::frame::gpu_frame_stats_test {
namespace {

using std::chrono::milliseconds;

struct StatsFixture {
  Instant t0 = Instant{} + std::chrono::hours(1);
  std::shared_ptr<SharedSurfaceRecord> shared = std::make_shared<SharedSurfaceRecord>();
  // Built from the two members above, which are initialised in declaration order, so it must stay
  // last.
  SurfaceStats stats = surface_stats_new("main", shared, t0);
};

TEST(FrameStats, RollsAtMostOnceASecond) {
  StatsFixture f;
  f.stats.counters.redraws = 90;
  f.stats.counters.presents = 60;
  // The result reports the spin warning, not a roll: the call at 1500 ms rolls the rates and still
  // returns false.
  EXPECT_FALSE(surface_stats_record_frame(f.stats, f.t0 + milliseconds(999)));
  EXPECT_EQ(f.shared->stats.counters.redraws, 90u);  // copied all the same
  EXPECT_FALSE(f.shared->stats.last_roll);
  EXPECT_EQ(f.shared->stats.rates.redraws, 0u);

  EXPECT_FALSE(surface_stats_record_frame(f.stats, f.t0 + milliseconds(1500)));
  EXPECT_EQ(f.shared->stats.rates.redraws, 60u);   // 90 / 1.5
  EXPECT_EQ(f.shared->stats.rates.presents, 40u);  // 60 / 1.5
  f.stats.counters.redraws = 91;
  EXPECT_FALSE(surface_stats_record_frame(f.stats, f.t0 + milliseconds(3500)));
  EXPECT_EQ(f.shared->stats.rates.redraws, 1u);  // 1 / 2.0 rounds half away from zero
  // A clock that goes backwards copies the counters and does nothing else.
  f.stats.counters.redraws = 500;
  EXPECT_FALSE(surface_stats_record_frame(f.stats, f.t0));
  EXPECT_EQ(f.shared->stats.counters.redraws, 500u);
  EXPECT_EQ(f.shared->stats.rates.redraws, 1u);
}

TEST(FrameStats, TextAndSnapshot) {
  StatsFixture f;
  surface_stats_set_mode(f.stats, 4, -3);
  SurfaceCounters& c = f.stats.counters;
  // Filled by position, so the order of the fields matters. The failure kinds 3, 4 and 5 add up to
  // the 12 failed, and a roll after exactly one second makes the rates equal the totals.
  c = {120, 2, 60, 1, 3, 4, 5, 200, 7};
  surface_stats_record_frame(f.stats, f.t0 + milliseconds(1000));
  SharedSurfaceStats s = surface_stats_snapshot(*f.shared, f.t0 + milliseconds(3000));  // exactly 2 s: fresh
  EXPECT_EQ(surface_stats_text(s),
            "main: 120 redraws/s (2 unpaced), 60 presents/s, 12 failed acquires/s (occluded 3, timeout 4, outdated 5), "
            "1 skipped/s, 200 loop turns/s (7 wakes); totals 60 presents, 12 failed, 1 skipped; "
            "pacing: display link failed (-3)");
  // The roll was at 1000 ms, so 2.5 s have passed: the rates are zeroed while the totals stay.
  SharedSurfaceStats stale = surface_stats_snapshot(*f.shared, f.t0 + milliseconds(3500));
  EXPECT_EQ(stale.rates, SurfaceCounters{});
  EXPECT_EQ(stale.counters.presents, 60u);
  StatsFixture fresh;
  EXPECT_EQ(surface_stats_snapshot(*fresh.shared, fresh.t0).rates, SurfaceCounters{});

  const std::pair<PacingMode, const char*> names[] = {
      {{0, 0}, "idle"}, {{1, 0}, "display link"}, {{2, 0}, "unpaced"}, {{3, 0}, "vsync"}, {{4, 7}, "display link failed (7)"}};
  for (const auto& [m, name] : names) EXPECT_EQ(pacing_mode_name(m), name);
}

TEST(FrameStats, SpinWarningOnceAfterTwoHotSeconds) {
  struct Case {
    const char* what;
    std::vector<uint64_t> unpaced_per_second;
    // Must be as long as the list above, whose size bounds the loop that indexes both.
    std::vector<uint64_t> failed_per_second;
    int warned_at;  // roll index, -1 for none
  } cases[] = {
      {"two hot rolls", {401, 401, 401, 401}, {0, 0, 0, 0}, 1},
      {"a calm roll between", {401, 0, 401, 0}, {0, 0, 0, 0}, -1},
      {"400 is not hot", {400, 400, 400}, {0, 0, 0}, -1},
      {"failed acquires count too", {0, 0, 0}, {401, 401, 0}, 1},
      {"calm, then hot twice", {0, 500, 500}, {0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    StatsFixture f;
    int warned = -1, count = 0;
    ::testing::internal::CaptureStderr();
    for (size_t i = 0; i < c.unpaced_per_second.size(); ++i) {
      // The counters are running totals and the calls come one second apart, so each roll sees
      // this entry as its rate. A warning needs two rolls in a row above 400: {0, 500, 500} warns
      // at index 2, {401, 0, 401, 0} not at all.
      f.stats.counters.unpaced_redraws += c.unpaced_per_second[i];
      f.stats.counters.acquire_timeout += c.failed_per_second[i];
      if (surface_stats_record_frame(f.stats, f.t0 + std::chrono::seconds(i + 1))) {
        warned = static_cast<int>(i);
        ++count;
      }
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(warned, c.warned_at) << c.what;
    EXPECT_LE(count, 1) << c.what;
    if (c.warned_at >= 0) EXPECT_EQ(err.rfind("zarn: surface has spun for 2 s, a bug in Zarn: main: ", 0), 0u) << err;
    else EXPECT_EQ(err, "") << c.what;
  }
}

TEST(FrameStats, Percentiles) {
  EXPECT_FALSE(present_time_percentiles({}));
  EXPECT_EQ(present_time_percentiles({5.0}), (Percentiles{5.0, 5.0, 5.0}));
  std::vector<double> twenty(20);
  std::iota(twenty.begin(), twenty.end(), 1.0);
  // Descending input must be ordered by the function: the tenth entry as given is 11, the tenth
  // smallest is 10.
  std::reverse(twenty.begin(), twenty.end());
  EXPECT_EQ(present_time_percentiles(twenty), (Percentiles{10.0, 19.0, 20.0}));
  std::vector<double> hundred(100);
  std::iota(hundred.begin(), hundred.end(), 1.0);
  std::swap(hundred[3], hundred[90]);
  EXPECT_EQ(present_time_percentiles(hundred), (Percentiles{50.0, 95.0, 100.0}));
}

TEST(FrameStats, PresentLine) {
  PresentStats s;
  s.interval = Percentiles{16.666, 17.5, 33.333};
  s.rate_hz = 60;
  s.frames = 120;
  s.presented = 118;
  s.skipped = 2;
  s.bunched = 1;
  s.missed = 3;
  EXPECT_EQ(present_stats_line(s),
            "present: 120 frames, 118 presented, 2 skipped at 60 Hz; interval p50 16.67 p95 17.50 max 33.33 ms; "
            "1 bunched (<2 ms), 3 missed (>25.00 ms); lag none");
  s.rate_hz = 59.94;
  EXPECT_NE(present_stats_line(s).find("at 59.94 Hz"), std::string::npos);
  // The limit is one and a half frame intervals: 1500 / 59.94 gives 25.03 ms, against 25.00 at 60
  // Hz.
  EXPECT_NE(present_stats_line(s).find("(>25.03 ms)"), std::string::npos);
}

TEST(FrameStats, PresentJsonFields) {
  PresentHistory h;
  // The order of these calls matters, because h carries the previous present time. This first one
  // has none, so no present_dt_ms is written.
  EXPECT_EQ(write_present_json(h, PresentAt{100.0}, true, "{\"frame\":1"), "{\"frame\":1,\"present_ms\":100.0}");
  EXPECT_EQ(write_present_json(h, PresentAt{116.6671234}, true, "{\"frame\":2"),
            "{\"frame\":2,\"present_ms\":116.6671234,\"present_dt_ms\":16.667}");
  EXPECT_EQ(write_present_json(h, PresentAt{133.0}, false, "{"), "{,\"present_ms\":133.0}");
  EXPECT_EQ(write_present_json(h, NoPresent{}, true, "{\"frame\":4"), "{\"frame\":4}");
  // The frame without a present broke the chain, so no difference is written. The unknown time
  // below does the same to 170.0.
  EXPECT_EQ(write_present_json(h, PresentAt{150.0}, true, "{"), "{,\"present_ms\":150.0}");
  EXPECT_EQ(write_present_json(h, PresentUnknown{}, true, "{\"f\":6"), "{\"f\":6,\"present_ms\":null}");
  EXPECT_EQ(write_present_json(h, PresentAt{170.0}, true, "{"), "{,\"present_ms\":170.0}");
}

struct FakeRuntime {
  bool realtime = false;
  Instant last_tick;
  std::vector<std::pair<double, double>> turns;
  std::pair<int, double> frame_turn(double rest, double step) {
    turns.emplace_back(rest, step);
    return {static_cast<int>(turns.size()), rest + step};
  }
  // Grows with the turns, so {10} in the clock test shows that the records were taken after the
  // turn; before it they would be {0}.
  std::vector<uint64_t> take_turn_records() { return {turns.size() * 10}; }
};

TEST(FrameStats, FrameClockSteps) {
  const Instant t0 = Instant{} + std::chrono::hours(1);
  struct Case {
    int elapsed_ms;
    bool realtime;
    // In realtime the two add up to the elapsed time, capped at 250 ms: 40 ms splits into 31.67 ms
    // of rest and a step of 8.33 ms. Less than a full step, such as 4 ms, goes into the step
    // alone.
    double rest, step;
  } cases[] = {
      {40, true, 0.04 - 1.0 / 120, 1.0 / 120},
      {400, true, 0.25 - 1.0 / 120, 1.0 / 120},
      {4, true, 0.0, 0.004},
      {40, false, 0.0, 1.0 / 120},
      {-10, true, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    FrameClock clock{t0, {}};
    FrameAdvance a = frame_clock_advance(clock, t0 + milliseconds(c.elapsed_ms), c.realtime);
    EXPECT_NEAR(a.rest, c.rest, 1e-12) << c.elapsed_ms;
    EXPECT_NEAR(a.step, c.step, 1e-12) << c.elapsed_ms;
    // After 400 ms the clock stands at the full 400 although only 250 were advanced, so the excess
    // is dropped, not made up later.
    EXPECT_EQ(clock.last_tick, c.elapsed_ms < 0 ? t0 : t0 + milliseconds(c.elapsed_ms));
  }
  FrameClock clock{t0, {}};
  FakeRuntime rt;
  rt.realtime = true;  // the runtime's own setting counts
  auto [result, advanced] = frame_clock_tick(clock, rt, t0 + milliseconds(40), false);
  EXPECT_EQ(result, 1);
  // The fake returns rest + step, so 0.04 shows the realtime split; a fixed step would give about
  // 0.0083.
  EXPECT_NEAR(advanced, 0.04, 1e-12);
  EXPECT_EQ(rt.last_tick, t0 + milliseconds(40));
  EXPECT_EQ(clock.records, std::vector<uint64_t>{10});
}

}  // namespace
}  // namespace zarn::frame::gpu_frame_stats_test
