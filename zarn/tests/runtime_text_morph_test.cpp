// Text morphs' progress and the travel sample of flights.
#include <gtest/gtest.h>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/element_motion/text_morph.h"

namespace zarn::runtime_text_morph_test {
namespace {

TEST(TextMorph, ProgressRisesFromZeroToOneWithoutOvershoot) {
  const double t0 = 3.0;
  // The start time is nonzero, so the samples below hold only if progress is measured from t0 and
  // not from the clock's zero.
  const TextMorph m = text_morph_new("hello", "inbox/title", {10, 20, 50, 16}, {0, 0, 400, 300}, {}, 2.0f, t0);
  EXPECT_EQ(m.working_rect, m.text_rect);
  EXPECT_EQ(m.outgoing_alpha, 1.0f);
  EXPECT_EQ(m.incoming_alpha, 0.0f);
  EXPECT_FLOAT_EQ(sample_track_offset(m, false, t0), 0.0f);
  float last = 0;
  // Sixty steps of 0.01 s reach t0 + 0.6, past the spring's rest near 0.504 s, so the bounds cover
  // both the motion and the settled stretch.
  for (int k = 1; k <= 60; ++k) {
    const float v = sample_track_offset(m, false, t0 + k * 0.01);
    EXPECT_GE(v, last) << k;
    EXPECT_LE(v, 1.0f) << k;
    last = v;
  }
  EXPECT_NEAR(m.progress.segments[0].end - t0, 0.504, 0.01) << "the spring comes to rest after about 0.504 s";
  EXPECT_LT(sample_track_offset(m, false, t0 + 0.4), 1.0f);
  // The comparison is exact: once past the segment's end the sample must be 1 itself, not a spring
  // value close to it.
  EXPECT_EQ(sample_track_offset(m, false, t0 + 0.51), 1.0f);
  EXPECT_EQ(sample_track_offset(m, false, t0 - 1.0), 0.0f) << "never outside [0, 1]";
}

TEST(TextMorph, ReducedMotionFadesLinearlyOverAFifteenthOfASecond) {
  const TextMorph m = text_morph_new("x", "y", {}, {}, {}, 1.0f, 1.0);
  EXPECT_FLOAT_EQ(sample_track_offset(m, true, 1.0), 0.0f);
  // The reduced-motion fade spans 0.15 s from the start at 1.0, so 0.075 s in gives 0.075 / 0.15 =
  // 0.5.
  EXPECT_FLOAT_EQ(sample_track_offset(m, true, 1.075), 0.5f);
  EXPECT_FLOAT_EQ(sample_track_offset(m, true, 1.15), 1.0f);
  EXPECT_FLOAT_EQ(sample_track_offset(m, true, 9.0), 1.0f);
}

TEST(TravelSample, OnlyATravellingFlightIsDisplaced) {
  motion::MotionScene scene;
  FlightEntry pending;
  FlightEntry marker;
  marker.kind = FlightKind::Marker;
  FlightEntry fresh;
  fresh.kind = FlightKind::Resolved;
  fresh.flight.source = {5, 5};
  for (const FlightEntry* e : {&pending, &marker, &fresh}) {
    const TravelSample s = store_sample_travel(*e, scene);
    EXPECT_EQ(s.dx, 0.0f);
    EXPECT_EQ(s.vy, 0.0f);
  }
  // Without a travel track the flight has arrived and only its carried velocity is left.
  FlightEntry flying = fresh;
  flying.flight.kind = 1;
  // The scene is empty, so node 77 has no track in it; the offset stays zero although source {5,
  // 5} and destination {100, 50} differ.
  flying.flight.node = 77;
  flying.flight.destination = {100, 50};
  flying.flight.velocity = {3, -4};
  const TravelSample s = store_sample_travel(flying, scene);
  EXPECT_EQ(s.dx, 0.0f);
  EXPECT_EQ(s.dy, 0.0f);
  EXPECT_EQ(s.vx, 3.0f);
  EXPECT_EQ(s.vy, -4.0f);
}

}  // namespace
}  // namespace zarn::runtime_text_morph_test
