// Live values carried into element properties by the frame's latch, written from other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "turn_fixture.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/live/live_motion.h"
#include "zarn/src/runtime/element_motion/live_bindings.h"

namespace zarn::test::runtime_live_latch_test {
namespace {

using motion::NodeId;
using motion::PropId;

// Drives a view with a single dot through whole window turns and checks what the latch makes of
// values written to its live bindings. LiveWindow builds the view, subscribes to the bound values
// and runs two turns, so the starting values are already latched when a test begins. A test then
// writes to a LiveValue, from its own thread or another, runs more turns and reads the result from
// the motion scene, the element record or the paint. Turns must come between a write and its
// check, since the latch works as a frame runs.
struct Bound {
  std::vector<LiveBinding> bindings;
};

El bound_view(Bound& s) {
  // The keys make up the path "root/dot" that LiveWindow looks the element up by; changing one
  // here breaks that lookup.
  El dot = keyed(sized(40, 40), "dot");
  dot.visual.background = Color{0, 0, 1, 1};
  for (const LiveBinding& b : s.bindings) dot = el_live(std::move(dot), b);
  return keyed(column({std::move(dot)}), "root");
}

LiveBinding binding(std::shared_ptr<LiveValue> live, LiveTarget target, bool animate, float duration = 0.3f) {
  LiveBinding b;
  b.live = std::move(live);
  b.target = target;
  b.animate = animate;
  b.duration = duration;
  return b;
}

// A window that tracks live values: its shared flag installed, and woken by every write to the
// value as the live-value tick's subscription does.
struct LiveWindow {
  // Must be built before the constructor body runs, which fills its state with the bindings and
  // its runtime with the notifier.
  TurnDriver<Bound> d{bound_view};
  std::shared_ptr<LiveSubscriber> subscriber = std::make_shared<LiveSubscriber>();

  explicit LiveWindow(std::vector<LiveBinding> bindings) {
    d.state.bindings = std::move(bindings);
    // The notifier has to exist before the wake callback below copies its handle. The callback
    // then needs only that copy, so a write on another thread does not go through the runtime to
    // reach it.
    d.rt.live_latch.changed = runtime_notifier_new({});
    subscriber->wake = [n = d.rt.live_latch.changed](uint64_t) { runtime_notify(*n); };
    for (const LiveBinding& b : d.state.bindings) live_value_subscribe(*b.live, subscriber, 0);
    // Builds the elements, so that the next turn has bindings to latch.
    d.turn();
    // After a commit with live content the latch is active.
    d.rt.live_latch.mode = latch_state::kActive;
    // Latches the values written before the window was made, which lets a test check its starting
    // value straight after construction.
    d.turn();
  }
  NodeId dot() const { return NodeId{d.find("root/dot")->node_id}; }
  // The shown value: the track's, else the node's own (a write equal to it makes no track).
  float value(PropId prop) const {
    // A property without a track falls back to the node's opacity, or to a fixed resting value of
    // 1 for scale and 0 for the rest. A missing node gives -1, which no test expects of a
    // property.
    const motion::MotionScene& scene = d.rt.commit.scene;
    if (std::optional<float> v = motion::store_value_f32(scene, dot(), prop)) return *v;
    const std::optional<uint32_t> n = motion::scene_node_index(scene, dot());
    if (!n) return -1.0f;
    return prop == PropId::Opacity ? scene.nodes[*n].opacity : prop == PropId::Scale ? 1.0f : 0.0f;
  }
  std::optional<motion::Vec2> vec2(PropId prop) const { return motion::prop_value_vec2(d.rt.commit.scene, dot(), prop); }
  float painted_opacity() const {
    // at() throws when the dot has no index entry, while an index past the end of the painted list
    // gives -1.
    const uint32_t i = d.rt.build.id_index.at(uint64_t(dot()));
    return i < d.rt.painting.painted_opacity.size() ? d.rt.painting.painted_opacity[i] : -1.0f;
  }
  void turns(int n) {
    for (int i = 0; i < n; ++i) d.turn();
  }
};

TEST(LiveLatch, AValueWrittenOnAnotherThreadSpringsThePropertyThere) {
  auto live = std::make_shared<LiveValue>();
  live_set(*live, {1, 0, 0, 0});
  LiveWindow w({binding(live, LiveTarget::Opacity, true, 0.2f)});
  EXPECT_FLOAT_EQ(w.value(PropId::Opacity), 1.0f);
  EXPECT_EQ(w.d.rt.live_latch.mode, latch_state::kIdle) << "nothing interpolates: the latch rests";

  std::thread writer([&] { live_animate(*live, {0.2f, 0, 0, 0}); });
  writer.join();
  EXPECT_TRUE(runtime_notifier_changed(*w.d.rt.live_latch.changed)) << "the write woke the window";

  float last = 1.0f;
  bool moved_between = false;
  for (int i = 0; i < 30; ++i) {
    // The turn is the left operand so that it runs on each pass; with the operands swapped,
    // short-circuiting would skip it from i = 1 on. Only the first pass requires it to return
    // true.
    EXPECT_TRUE(w.d.turn() || i > 0) << "the first frame after the write is wanted";
    const float v = w.value(PropId::Opacity);
    EXPECT_LE(v, last + 1e-6f) << "frame " << i;
    // The bounds leave out both the start, 1.0, and the target, 0.2, so a jump from one to the
    // other never sets the flag.
    moved_between = moved_between || (v < 0.99f && v > 0.21f);
    last = v;
  }
  EXPECT_TRUE(moved_between) << "a spring, not a jump";
  EXPECT_NEAR(last, 0.2f, 1e-4f);
  EXPECT_NEAR(w.painted_opacity(), 0.2f, 1e-4f) << "and the paint shows it";
}

TEST(LiveLatch, WritesRacingTheFramesEndAtTheLastValue) {
  auto live = std::make_shared<LiveValue>();
  LiveWindow w({binding(live, LiveTarget::Offset, false)});
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Both components come from the same i, so the last write is recognisable as the pair 200,
    // -200.
    for (int i = 1; i <= 200; ++i) live_set(*live, {float(i), float(-i), 0, 0});
    done = true;
  });
  while (!done.load()) w.d.turn();
  writer.join();
  // The last turn of the loop may have read the value before the final write. One more turn after
  // the join is sure to come after it.
  w.turns(1);
  ASSERT_TRUE(w.vec2(PropId::Offset));
  EXPECT_EQ(w.vec2(PropId::Offset)->x, 200.0f);
  EXPECT_EQ(w.vec2(PropId::Offset)->y, -200.0f);
}

TEST(LiveLatch, ValuesAreKeptInTheRangeTheirPropertyTakes) {
  struct Case {
    LiveTarget target;
    PropId prop;
    float written;
    float latched;
  };
  const std::vector<Case> cases = {
      {LiveTarget::Opacity, PropId::Opacity, 1.5f, 1.0f},
      {LiveTarget::Opacity, PropId::Opacity, -0.5f, 0.0f},
      {LiveTarget::Scale, PropId::Scale, -2.0f, 0.0f},
      {LiveTarget::Scale, PropId::Scale, 1.5f, 1.5f},
      {LiveTarget::Blur, PropId::Blur, -3.0f, 0.0f},
      {LiveTarget::Opacity, PropId::Opacity, std::nanf(""), 0.0f},
  };
  for (const Case& c : cases) {
    auto live = std::make_shared<LiveValue>();
    // 0.5 lies within the range of each target and differs from each expected result, so a write
    // that was ignored would fail the check.
    live_set(*live, {0.5f, 0, 0, 0});
    LiveWindow w({binding(live, c.target, true)});
    // A plain set lands at once even though the binding animates, so one turn is enough for an
    // exact comparison. A NaN that got through would fail too, since it equals nothing.
    live_set(*live, {c.written, 0, 0, 0});
    w.turns(1);
    EXPECT_EQ(w.value(c.prop), c.latched) << motion::prop_name(c.prop) << " written " << c.written;
  }
}

TEST(LiveLatch, HowAValueWasWrittenDecidesHowThePropertyMoves) {
  struct Case {
    const char* name;
    bool animate;  // the binding's own spring
    bool decrease;
    float from, to;
    LiveWrite write;
    float after_50ms_within;  // how near the target the value is 50 ms later
    // False means the value must still be farther off than the limit. For "animated", 0.05 and
    // false demand that opacity is not yet within 0.05 of 0.2.
    bool near;
  };
  // The binding's spring takes a second, the decrease spring 40 ms.
  const std::vector<Case> cases = {
      {"set at once", true, false, 1.0f, 0.2f, LiveWrite::Set, 1e-6f, true},
      {"animated", true, false, 1.0f, 0.2f, LiveWrite::Animate, 0.05f, false},
      {"without a spring", false, false, 1.0f, 0.2f, LiveWrite::Animate, 1e-6f, true},
      {"falling with the decrease spring", true, true, 1.0f, 0.2f, LiveWrite::Animate, 0.01f, true},
      {"rising with its own spring", true, true, 0.2f, 1.0f, LiveWrite::Animate, 0.05f, false},
  };
  for (const Case& c : cases) {
    auto live = std::make_shared<LiveValue>();
    live_set(*live, {c.from, 0, 0, 0});
    LiveBinding b = binding(live, LiveTarget::Opacity, c.animate, 1.0f);
    b.decrease = c.decrease;
    // Set for every case, so it is the decrease flag and the direction that bring the short spring
    // into play, not the duration alone.
    b.decrease_duration = 0.04f;
    LiveWindow w({b});
    ASSERT_FLOAT_EQ(w.value(PropId::Opacity), c.from) << c.name;
    LiveMotion m;
    m.value = {c.to, 0, 0, 0};
    m.write = c.write;
    live_motion_write(*live, m);
    w.turns(4);  // 4 frames: 67 ms
    const float off = std::abs(w.value(PropId::Opacity) - c.to);
    EXPECT_EQ(off <= c.after_50ms_within, c.near) << c.name << ": " << w.value(PropId::Opacity);
  }
}

TEST(LiveLatch, AFallingValueSpringsDownWithTheDecreaseSpringEvenWithoutTheAnimateFlag) {
  auto live = std::make_shared<LiveValue>();
  live_set(*live, {1.0f, 0, 0, 0});
  LiveBinding b = binding(live, LiveTarget::Opacity, false);
  b.decrease = true;
  // Four frames are 67 ms of this one-second spring, so the value should have left 1.0 and still
  // be well above 0.2.
  b.decrease_duration = 1.0f;
  LiveWindow w({b});
  LiveMotion m;
  m.value = {0.2f, 0, 0, 0};
  live_motion_write(*live, m);
  w.turns(4);
  const float v = w.value(PropId::Opacity);
  EXPECT_GT(v, 0.25f) << "it jumped";
  EXPECT_LT(v, 1.0f) << "it did not move";
}

TEST(LiveLatch, APulsePassesThroughItsValueAndReturns) {
  for (double hold : {0.0, 0.1}) {
    auto live = std::make_shared<LiveValue>();
    live_set(*live, {0.0f, 0, 0, 0});
    // An instant spring: the pulse shows at once and the return follows the hold.
    LiveWindow w({binding(live, LiveTarget::Opacity, true, 0.000001f)});
    // The three values differ: start 0, peak 1, return 0.25. Going back to the start instead of
    // the return value would therefore be noticed, and a hold of 0 must still show the peak for a
    // frame.
    live_pulse(*live, {1, 0, 0, 0}, hold, {0.25f, 0, 0, 0});
    w.turns(1);
    EXPECT_EQ(w.value(PropId::Opacity), 1.0f) << "hold " << hold;
    // A hold of 0 gives 2 frames. A hold of 0.1 s is about 6 frames of 1/60 s, plus 2 for the part
    // the cast cuts off and for the return itself.
    const int frames = int(hold / kFrame) + 2;
    w.turns(frames);
    EXPECT_EQ(w.value(PropId::Opacity), 0.25f) << "hold " << hold << ": back after " << frames << " frames";
  }
}

TEST(LiveLatch, AnInterpolatingValueKeepsTheLatchActiveUntilItArrives) {
  auto live = std::make_shared<LiveValue>();
  live_set(*live, {0, 0, 0, 0});
  LiveWindow w({binding(live, LiveTarget::Offset, false)});
  live_interpolate(*live, {0, 0, 0, 0}, {100, 50, 0, 0}, 0.1);
  std::vector<float> xs;
  std::vector<uint8_t> modes;
  // Ten frames are about 167 ms, enough to run past the 100 ms interpolation and see the latch at
  // rest afterwards. The third sample falls near the middle of the move.
  for (int i = 0; i < 10; ++i) {
    w.turns(1);
    xs.push_back(w.vec2(PropId::Offset)->x);
    modes.push_back(w.d.rt.live_latch.mode);
  }
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]);
  EXPECT_GT(xs[2], 0.0f);
  EXPECT_LT(xs[2], 100.0f) << "moves over the duration";
  EXPECT_EQ(xs.back(), 100.0f);
  EXPECT_EQ(w.vec2(PropId::Offset)->y, 50.0f);
  // Active while it moves; the frame that lands the value leaves the latch idle.
  const auto first_idle = std::find(modes.begin(), modes.end(), latch_state::kIdle);
  // Without an idle frame the index taken from first_idle below would be past the end of xs.
  ASSERT_NE(first_idle, modes.end());
  EXPECT_TRUE(std::all_of(modes.begin(), first_idle, [](uint8_t m) { return m == latch_state::kActive; }));
  EXPECT_TRUE(std::all_of(first_idle, modes.end(), [](uint8_t m) { return m == latch_state::kIdle; }));
  // Ties the two lists together: the first idle frame must already show 100, so the latch cannot
  // rest one frame short of the target.
  EXPECT_EQ(xs[size_t(first_idle - modes.begin())], 100.0f);
}

TEST(LiveLatch, ColoursAreKeptInTheElementsStyle) {
  auto fill = std::make_shared<LiveValue>();
  auto border = std::make_shared<LiveValue>();
  live_set(*fill, {1, 0, 0, 1});
  live_set(*border, {0, 1, 0, 1});
  LiveWindow w({binding(fill, LiveTarget::FillColor, false), binding(border, LiveTarget::BorderColor, false)});
  // Taken after the constructor's turns, and no turn follows, so the record is not rebuilt while
  // the pointer is in use.
  const ElementRecord* r = w.d.find("root/dot");
  EXPECT_EQ(r->visual.background, (Color{1, 0, 0, 1}));
  ASSERT_TRUE(r->visual.border.has()) << "a border record is made for the colour";
  EXPECT_EQ(r->visual.border.get()->color, (Color{0, 1, 0, 1}));
  const std::optional<Color> shown = motion::prop_value_color(w.d.rt.commit.scene, w.dot(), PropId::FillColor);
  ASSERT_TRUE(shown);
  EXPECT_NEAR(shown->r, 1.0f, 1e-4f);
  // The built background has blue at 1, so a value of 0 shows that the scene follows the latched
  // red too.
  EXPECT_NEAR(shown->b, 0.0f, 1e-4f);
}

TEST(LiveLatch, ARebuildKeepsASpringTheLatchStarted) {
  auto live = std::make_shared<LiveValue>();
  live_set(*live, {1, 0, 0, 0});
  LiveWindow w({binding(live, LiveTarget::Opacity, true, 0.5f)});
  live_animate(*live, {0.0f, 0, 0, 0});
  // Five frames are about 83 ms of a 0.5 s spring. The two asserts that follow make sure it is
  // caught in mid-flight, or the rebuild would have nothing to preserve.
  w.turns(5);
  const float before = w.value(PropId::Opacity);
  ASSERT_GT(before, 0.05f);
  ASSERT_LT(before, 0.95f);
  w.d.rt.rebuild_needed = true;
  w.d.rt.live_latch.mode = latch_state::kActive;
  w.turns(1);
  // Proves that the turn really committed a rebuild; an ordinary frame would pass the checks below
  // without testing anything.
  ASSERT_EQ(w.d.rt.turn_commits.size(), 1u);
  const float after = w.value(PropId::Opacity);
  EXPECT_LT(after, before) << "still springing down";
  EXPECT_GT(after, 0.0f) << "not jumped to the end by a binding that forgot what it latched";
}

TEST(LiveLatch, AnOffLatchReadsNothing) {
  auto live = std::make_shared<LiveValue>();
  live_set(*live, {0.5f, 0, 0, 0});
  LiveWindow w({binding(live, LiveTarget::Opacity, false)});
  w.d.rt.live_latch.mode = latch_state::kOff;
  // The subscription still wakes the window for this write, so the mode alone keeps 0.1 from being
  // shown.
  live_set(*live, {0.1f, 0, 0, 0});
  w.turns(2);
  EXPECT_EQ(w.value(PropId::Opacity), 0.5f);
}

}  // namespace
}  // namespace zarn::test::runtime_live_latch_test
