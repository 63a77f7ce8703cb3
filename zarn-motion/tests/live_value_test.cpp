/*
 * Checks the sampling of a four-lane interpolation by clock time, then two queries on a scene:
 * which elements still need a property request, and whether a node may count as unchanged. The
 * second test builds up one scene step by step, so its checks depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene_fixture.h"
#include "zarn-motion/src/live_value.h"

namespace zarn::motion::live_value_test {
namespace {

TEST(LiveValue, InterpolationAndItsEnd) {
  // The third lane starts at NaN. The ends of the fourth lie 6e38 apart, more than a float can
  // hold; only its final value is checked.
  const std::array<float, 4> from = {0, 10, NAN, -3e38f}, to = {1, 20, 5, 3e38f};
  LiveInterpolation half = live_interpolation_sample(from, to, 1.5, 1.0, 1.0);
  EXPECT_TRUE(half.interpolating);
  EXPECT_FLOAT_EQ(half.lanes[0], 0.5f);
  EXPECT_FLOAT_EQ(half.lanes[1], 15.0f);
  EXPECT_EQ(half.lanes[2], 0.0f);  // NaN lane
  // Start 1.0 plus duration 1.0 ends at 2.0, so 2.5 is past it and the target comes back exactly.
  LiveInterpolation done = live_interpolation_sample(from, to, 2.5, 1.0, 1.0);
  EXPECT_FALSE(done.interpolating);
  EXPECT_EQ(done.lanes, to);
  // No duration to interpolate over: finished at once instead of forever.
  for (double d : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    LiveInterpolation z = live_interpolation_sample(from, to, 1.0, 1.0, d);
    EXPECT_FALSE(z.interpolating) << d;
    EXPECT_EQ(z.lanes, to);
  }
}

TEST(SceneQueries, RequestsAndUnchangedNodes) {
  testing::SceneClock c;
  presence_enter(c.scene, NodeId{1}, testing::mount_at({0, 0, 10, 10}), false, 0);
  // Only a single 7 may come out: id 100 appears twice with GroupRest and once with Opacity, 101
  // resolves to an element whose last field is false, and 102 resolves to nothing.
  const std::vector<PropRequestEntry> entries = {
      {0, PropId::GroupRest, 100}, {1, PropId::GroupRest, 100}, {0, PropId::Opacity, 100},
      {0, PropId::GroupRest, 101}, {0, PropId::GroupRest, 102}};
  auto lookup = [](uint64_t id) -> std::optional<PropRequestElement> {
    if (id == 100) return PropRequestElement{7, NodeId{1}, true};
    if (id == 101) return PropRequestElement{8, NodeId{2}, false};
    return std::nullopt;
  };
  EXPECT_EQ(runtime_prop_request(c.scene, entries, lookup), (std::vector<uint32_t>{7}));
  AnimateRequest r;
  r.transition = Transition::spring(spring_new(0.3f, 0));
  prop_animate_f32(c.scene, NodeId{1}, PropId::GroupRest, ValueKind::Level, r, 0.4f);
  // The call above has to come first, as the found track is dereferenced without a check.
  store_animate_lanes(c.scene.store, *store_find_track(c.scene.store, NodeId{1}, PropId::GroupRest),
                      std::array<float, 1>{0.2f}, r);
  // Now that the node has a GroupRest track, the same entries ask for nothing.
  EXPECT_TRUE(runtime_prop_request(c.scene, entries, lookup).empty());

  NodeUnchangedFacts f;
  f.old_id = f.new_id = NodeId{1};
  f.old_rect = f.new_rect = {0, 0, 10, 10};
  EXPECT_TRUE(scene_node_unchanged(c.scene, f));
  f.check_tracks = true;
  EXPECT_FALSE(scene_node_unchanged(c.scene, f));  // its group-rest track moves
  f.check_tracks = false;
  f.new_rect[0] = 1;
  EXPECT_FALSE(scene_node_unchanged(c.scene, f));
  // The rectangle is put back so that the id, which never entered the scene, is the only reason
  // left for false.
  f.new_rect[0] = 0;
  f.old_id = f.new_id = NodeId{9};
  EXPECT_FALSE(scene_node_unchanged(c.scene, f));
}

}  // namespace
}  // namespace zarn::motion::live_value_test
