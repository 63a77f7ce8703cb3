// Elements whose properties follow live values, rebuilt by the window's turns: a colour the
// latch carried in stays when the view is built again, and a binding the view drops gives its
// property back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "turn_fixture.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/live/live_motion.h"
#include "zarn/src/runtime/element_motion/live_bindings.h"

namespace zarn::test::runtime_live_survivors_test {
namespace {

using motion::NodeId;
using motion::PropId;

// Checks what building the view again does to properties the latch has filled in. LiveWindow runs
// one turn to build the dot and another with the latch active to carry the values in, and
// rebuild() then forces a new build. The tests compare the state before and after, once with the
// binding kept and once with the bindings cleared.
const Color kBuilt{0, 0, 1, 1};

struct Bound {
  std::vector<LiveBinding> bindings;
};

El bound_view(Bound& s) {
  El dot = keyed(sized(40, 40), "dot");
  // Each build starts from blue again, so a red fill after a rebuild must come from the live
  // value.
  dot.visual.background = kBuilt;
  for (const LiveBinding& b : s.bindings) dot = el_live(std::move(dot), b);
  return keyed(column({std::move(dot)}), "root");
}

LiveBinding binding(std::shared_ptr<LiveValue> live, LiveTarget target) {
  LiveBinding b;
  b.live = std::move(live);
  b.target = target;
  return b;
}

struct LiveWindow {
  TurnDriver<Bound> d{bound_view};

  // No subscription is made here, so values have to be written before the window is constructed.
  explicit LiveWindow(std::vector<LiveBinding> bindings) {
    d.state.bindings = std::move(bindings);
    d.turn();
    d.rt.live_latch.mode = latch_state::kActive;
    d.turn();
  }
  const ElementRecord& dot() const { return *d.find("root/dot"); }
  void rebuild() {
    d.rt.rebuild_needed = true;
    d.turn();
    d.turn();
  }
};

TEST(LiveSurvivors, ALatchedFillStaysWhenTheViewIsBuiltAgain) {
  auto live = std::make_shared<LiveValue>();
  live_set(*live, {1, 0, 0, 1});
  LiveWindow w({binding(live, LiveTarget::FillColor)});
  ASSERT_EQ(w.dot().visual.background, (Color{1, 0, 0, 1})) << "the latch carried the value in";
  w.rebuild();
  EXPECT_EQ(w.dot().visual.background, (Color{1, 0, 0, 1})) << "a rebuild does not bring the built colour back";
}

TEST(LiveSurvivors, ABindingTheViewDropsGivesItsPropertyBack) {
  auto offset = std::make_shared<LiveValue>();
  auto scale = std::make_shared<LiveValue>();
  live_set(*offset, {10, 5, 0, 0});
  live_set(*scale, {2, 0, 0, 0});
  LiveWindow w({binding(offset, LiveTarget::Offset), binding(scale, LiveTarget::Scale)});
  // Copied before the rebuild and used after it, so the later checks also rely on the dot keeping
  // its node id.
  const NodeId dot{w.dot().node_id};
  const motion::MotionScene& scene = w.d.rt.commit.scene;
  ASSERT_TRUE(motion::prop_value_vec2(scene, dot, PropId::Offset));
  ASSERT_EQ(motion::prop_value_vec2(scene, dot, PropId::Offset)->x, 10.0f);
  ASSERT_EQ(motion::store_value_f32(scene, dot, PropId::Scale).value_or(1.0f), 2.0f);
  w.d.state.bindings.clear();
  w.rebuild();
  const std::optional<motion::Vec2> now = motion::prop_value_vec2(scene, dot, PropId::Offset);
  // The offset must still be readable and back at 0, 0, whereas for scale a missing track counts
  // as the resting 1.
  ASSERT_TRUE(now);
  EXPECT_EQ(now->x, 0.0f);
  EXPECT_EQ(now->y, 0.0f);
  EXPECT_EQ(motion::store_value_f32(scene, dot, PropId::Scale).value_or(1.0f), 1.0f);
}

}  // namespace
}  // namespace zarn::test::runtime_live_survivors_test
