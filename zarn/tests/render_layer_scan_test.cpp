/*
 * Builds small instance streams by hand and checks the scopes that scan_layer_scopes finds in
 * them: target bounds, parent, visibility and place in the stream. Begin and end markers pair up
 * like brackets, and scopes are listed in the order of their begin markers, so an outer scope
 * comes before those inside it.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "zarn/src/render/layers.h"
#include "zarn/tests/gpu_frame.h"

namespace zarn::render::render_layer_scan_test {
namespace {

using testing::record;

Instance begin(Vec4 rect, float opacity, float blur = 0) {
  Instance b = record(InstanceKind::LayerBegin, rect, {0, 0, 0, opacity});
  b.params.w = 0;
  b.params.z = blur;
  return b;
}

Instance end() {
  Instance e;
  e.params.y = 9;
  return e;
}

Instance box(Vec4 rect) { return record(InstanceKind::Box, rect, {1, 0, 0, 1}); }

// Target rects: a box's reach, a blur's margin, the window grown by the margins it holds but
// no further, a clip, nested targets growing their parent, a turned child's turned box.
TEST(LayerScan, TargetRects) {
  struct Case {
    const char* what;
    std::vector<Instance> stream;
    uint32_t scope;
    Vec4 rect;
  };
  Instance clipped = begin({0, 0, 10, 10}, 0.5f);
  clipped.clip = {2.5f, 3, 6, 8.2f};
  Instance turned = begin({20, 20, 10, 10}, 0.5f);
  // A quarter turn about (25, 25), the scope's middle. Unturned, the scope's rect and its box
  // reach x 19 to 31 and y 20 to 30; the turn swaps the axes, giving the 20, 19, 30, 31 expected.
  turned.border = {0, std::numbers::pi_v<float> / 2, 25, 25};
  // Stream rects are x, y, width, height; expected bounds are left, top, right, bottom. At the far
  // edge the box reaches 71 and the blur adds 12, but the 64 window lets through only 64 + 12 =
  // 76.
  const Case cases[] = {
      {"a box grows by its pixel of reach", {begin({10, 10, 4, 4}, 0.5f), box({10, 10, 20, 10}), end()}, 0,
       {9, 9, 31, 21}},
      {"a blur of 4 adds 12 on every side, the window's edge lets 12 through",
       {begin({2, 2, 1, 1}, 0.5f, 4), box({2, 2, 20, 20}), end()}, 0, {-11, -11, 35, 35}},
      {"and no more at the far edge", {begin({60, 60, 1, 1}, 0.5f, 4), box({50, 50, 20, 20}), end()}, 0,
       {37, 37, 76, 76}},
      {"the scope's clip cuts it, rounded outwards", {clipped, box({0, 0, 10, 10}), end()}, 0, {2, 3, 6, 9}},
      {"a nested target grows its parent",
       {begin({0, 0, 4, 4}, 0.5f), begin({10, 10, 4, 4}, 0.5f, 2), box({10, 10, 4, 4}), end(), end()}, 0,
       {0, 0, 21, 21}},
      {"a turned child's target counts turned",
       {begin({20, 20, 1, 1}, 0.5f), turned, box({20, 22, 10, 4}), end(), end()}, 0, {20, 19, 30, 31}},
  };
  for (const Case& c : cases) {
    const std::vector<LayerScope> scopes = scan_layer_scopes(c.stream, 64, 64);
    ASSERT_GT(scopes.size(), c.scope) << c.what;
    EXPECT_EQ(scopes[c.scope].bounds, c.rect) << c.what;
  }
}

TEST(LayerScan, NestingAndVisibility) {
  const std::vector<Instance> stream = {begin({0, 0, 8, 8}, 0), begin({0, 0, 8, 8}, 1), end(), end(),
                                        begin({0, 0, 8, 8}, 0.5f), end()};
  const std::vector<LayerScope> scopes = scan_layer_scopes(stream, 16, 16);
  ASSERT_EQ(scopes.size(), 3u);
  EXPECT_EQ(scopes[0].visibility, 0) << "opacity 0";
  EXPECT_EQ(scopes[1].parent, 0);
  EXPECT_EQ(scopes[1].visibility, 0) << "inside a hidden scope";
  EXPECT_EQ(scopes[2].visibility, 2);
  EXPECT_EQ(scopes[2].start, 4u);
  // Both positions index the markers themselves: end is the end marker's own index, not one past
  // it.
  EXPECT_EQ(scopes[2].end, 5u);
}

TEST(LayerScanDeath, UnbalancedStreams) {
  EXPECT_DEATH(scan_layer_scopes(std::vector<Instance>{end()}, 8, 8), "unbalanced layer end");
  EXPECT_DEATH(scan_layer_scopes(std::vector<Instance>{begin({0, 0, 1, 1}, 1), box({0, 0, 1, 1})}, 8, 8),
               "unclosed layer scope");
}

}  // namespace
}  // namespace zarn::render::render_layer_scan_test
