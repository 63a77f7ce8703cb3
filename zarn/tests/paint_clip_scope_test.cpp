/*
 * Checks how nested clip scopes combine their transforms and clips, and how a node's rectangles
 * are carried through them. Scopes live in a flat list and are named by index plus one, so 0 means
 * no scope; rotation_transform appends to that list and returns the new index for use as the next
 * parent. Rectangles are left, top, right and bottom edges, not sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "zarn/src/runtime/paint/paint_state.h"

namespace zarn::paint_clip_scope_test {
namespace {

ClipScope translated(float dx, float dy, Vec4 clip) {
  ClipScope s;
  s.transform.tx = dx;
  s.transform.ty = dy;
  s.clip = clip;
  return s;
}

TEST(ClipScope, ChildClipIsMappedIntoItsParentAndNeverWidensIt) {
  const ClipScope parent = translated(10, 20, {0, 0, 100, 100});
  EXPECT_EQ(compose_paint_state(parent, translated(0, 0, {5, 5, 50, 50})).clip, (Vec4{15, 25, 60, 70}));
  // Mapping gives {-40, -30, 510, 520}, which the parent's clip then cuts back to its own edges.
  EXPECT_EQ(compose_paint_state(parent, translated(0, 0, {-50, -50, 500, 500})).clip, (Vec4{0, 0, 100, 100}));
  // An unbounded child clip is not mapped: the parent's clip stands.
  EXPECT_EQ(compose_paint_state(parent, translated(3, 4, kUnboundedClip)).clip, parent.clip);
  // A NaN edge keeps the other's; mapped bounds pass over NaN corners.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec4 c = clip_intersect({nan, 5, 50, nan}, parent.clip);
  EXPECT_EQ(c, (Vec4{0, 5, 50, 100}));
  // Only the corner (50, 5) is free of NaN. It maps to (60, 25) and serves as both minimum and
  // maximum, so the bounds shrink to a point.
  EXPECT_EQ(affine_rect_bounds(parent.transform, {nan, 5, 50, nan}), (Vec4{60, 25, 60, 25}));
  const ClipScope both = compose_paint_state(parent, translated(1, 2, kUnboundedClip));
  EXPECT_EQ(both.transform.tx, 11);
  EXPECT_EQ(both.transform.ty, 22);
}

TEST(ClipScope, TurnsAboutThePivotComposedWithTheParentScope) {
  std::vector<ClipScope> scopes;
  ClipScope local;
  local.bounds = {0, 0, 20, 20};
  local.pivot = {10, 10};
  auto [first, i] = rotation_transform(scopes, 0, kScopeTurn, local, std::numbers::pi_v<float> / 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(i, 1u);
  // The point lies 10 right of the pivot, and a quarter turn carries +x to +y, so it ends 10 below
  // it.
  const Point p = affine_apply(first->transform, {20, 10});
  EXPECT_NEAR(p.x, 10, 1e-5f);
  EXPECT_NEAR(p.y, 20, 1e-5f);
  const Point pivot = affine_apply(first->transform, {10, 10});
  EXPECT_NEAR(pivot.x, 10, 1e-5f);
  EXPECT_NEAR(pivot.y, 10, 1e-5f);

  // Nested: the second turn is composed with the first.
  auto [second, j] = rotation_transform(scopes, i, kScopeTurn, local, std::numbers::pi_v<float> / 2);
  EXPECT_EQ(j, 2u);
  // Two quarter turns about the same pivot make a half turn, taking (20, 10) to the opposite side.
  const Point q = affine_apply(second->transform, {20, 10});
  EXPECT_NEAR(q.x, 0, 1e-5f);
  EXPECT_NEAR(q.y, 10, 1e-5f);

  // Kind 0 hands back the parent scope.
  auto [kept, k] = rotation_transform(scopes, 1, kScopeKeep, local, 1.0f);
  EXPECT_EQ(k, 1u);
  EXPECT_EQ(kept->transform, first->transform);
  EXPECT_FALSE(rotation_transform(scopes, 0, kScopeKeep, local, 1.0f).first);
  EXPECT_EQ(scopes.size(), 2u);
  // With two scopes in the list, 2 is the last valid parent; the index is checked even when no
  // turn is asked for.
  EXPECT_DEATH(rotation_transform(scopes, 3, kScopeKeep, local, 1.0f), "past the scope list");
}

TEST(ClipScope, NodeClipRectMapsTheElementClipThroughItsScope) {
  std::vector<ClipScope> scopes = {translated(10, 0, {0, 0, 40, 40})};
  std::vector<PaintNodeState> states(3);
  states[0].element_clip.clip = {1, 2, 3, 4};
  states[1].clip_scope = 1;  // unbounded element clip: the scope's clip
  states[2].clip_scope = 1;
  states[2].element_clip.clip = {0, 0, 20, 20};
  EXPECT_EQ(node_clip_rect(false, 0, states, scopes), kUnboundedClip);
  // Index 9 is past the three states and gives the unbounded clip, as does the false flag above.
  EXPECT_EQ(node_clip_rect(true, 9, states, scopes), kUnboundedClip);
  EXPECT_EQ(node_clip_rect(true, 0, states, scopes), (Vec4{1, 2, 3, 4}));
  EXPECT_EQ(node_clip_rect(true, 1, states, scopes), (Vec4{0, 0, 40, 40}));
  // The clip moves right by 10 to {10, 0, 30, 20}, and the scope's 40 by 40 clip cuts nothing off.
  EXPECT_EQ(node_clip_rect(true, 2, states, scopes), (Vec4{10, 0, 30, 20}));
  // A scope index past the list leaves the element clip as it is.
  states[2].clip_scope = 5;
  EXPECT_EQ(node_clip_rect(true, 2, states, scopes), (Vec4{0, 0, 20, 20}));
  // The same mapping in logical pixels at scale 2.
  states[2].clip_scope = 1;
  // The rectangle scales up to {0, 0, 20, 20}, shifts by 10 to {10, 0, 30, 20}, and is halved
  // again.
  EXPECT_EQ(node_scope_rect(2u, {0, 0, 10, 10}, 2, states, scopes), (Vec4{5, 0, 15, 10}));
  // Node 0 has no scope, so the rectangle comes back unchanged; its element clip {1, 2, 3, 4}
  // plays no part.
  EXPECT_EQ(node_scope_rect(0u, {0, 0, 10, 10}, 2, states, scopes), (Vec4{0, 0, 10, 10}));
}

TEST(ClipScope, SubtractingARectLeavesItsBandsOutsideTheOther) {
  struct Case {
    Vec4 a, b;
    std::vector<Vec4> want;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {{0, 0, 10, 10}}},  // only touching: whole
      {{0, 0, 10, 10}, {-1, -1, 11, 11}, {}},               // covered
      {{0, 0, 10, 10}, {3, 3, 6, 6}, {{0, 0, 10, 3}, {0, 6, 10, 10}, {0, 3, 3, 6}, {6, 3, 10, 6}}},
      {{0, 0, 10, 10}, {5, -5, 15, 15}, {{0, 0, 5, 10}}},
      {{0, 0, 10, 10}, {0, 4, 10, 20}, {{0, 0, 10, 4}}},
  };
  // Vector equality also fixes the order: full-width bands above and below first, then left and
  // right pieces limited to the hole's height, so no two bands overlap.
  for (const Case& c : cases) EXPECT_EQ(rect_subtract(c.a, c.b), c.want) << c.b.x << "," << c.b.y;
}

}  // namespace
}  // namespace zarn::paint_clip_scope_test
