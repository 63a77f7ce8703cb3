// Exact comparison of visual settings and transitions between two commits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/commit/anim_compare.h"
#include "zarn/src/runtime/commit/apply_pass.h"

namespace zarn::commit_compare_test {
namespace {

using motion::AnimateRequest;
using motion::Transition;

// The whole comparison of two requests, as the motion reads them: the reference the commit's
// inline instant test must agree with.
bool anim_spec_eq(const motion::AnimateRequest& a, const motion::AnimateRequest& b) {
  // Delays compare by value, so -0 matches 0, while a NaN delay matches nothing and makes a
  // request unequal even to itself.
  if (!(a.delay == b.delay) || a.token != b.token) return false;
  if (!motion::transition_equal(a.transition, b.transition)) return false;
  if (a.blend != b.blend || a.velocity_mode != b.velocity_mode) return false;
  // Both modes are equal by this point, so looking at one is enough. The velocity number counts
  // under Given alone: two requests that differ in velocity under another shared mode are still
  // the same request.
  return a.velocity_mode != motion::VelocityMode::Given || a.velocity == b.velocity;
}

// The one shadow is there so that a case can edit shadows[0] directly; the case that pushes
// another compares one shadow with two.
VisualBlock base() {
  VisualBlock v;
  v.background = {1, 0, 0, 1};
  v.decoration.mut().shadows.push_back(Shadow{0, 2, 4, 0, {0, 0, 0, 0.5f}, 0});
  return v;
}

// Each case changes a copy of the same block and compares it with the block it came from. Writing
// 0 to backdrop_phase or creating a default border must count as unchanged, so the comparison has
// to look at contents and not at whether a part was touched.
TEST(AnimCompare, VisualBlocks) {
  struct Case {
    const char* name;
    std::function<void(VisualBlock&)> change;
    bool changed;
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases = {
      {"nothing", [](VisualBlock&) {}, false},
      {"fill", [](VisualBlock& v) { v.background.g = 0.5f; }, true},
      {"radius NaN in both: the marker", [nan](VisualBlock& v) { v.corner_radius = nan; }, false},
      {"-0 radius bits differ", [](VisualBlock& v) { v.corner_radius = -0.0f; }, true},
      {"opacity", [](VisualBlock& v) { v.opacity = 0.5f; }, true},
      {"an equal copy of the decoration", [](VisualBlock& v) { v.decoration.mut().backdrop_phase = 0; }, false},
      {"a shadow's blur", [](VisualBlock& v) { v.decoration.mut().shadows[0].blur = 5; }, true},
      {"one shadow more", [](VisualBlock& v) { v.decoration.mut().shadows.push_back({}); }, true},
      {"an offset", [](VisualBlock& v) { v.decoration.mut().motion.offset.x = 1; }, true},
      {"a blur transition", [](VisualBlock& v) { v.decoration.mut().motion.blur_transition = Transition::instant(); },
       true},
      {"a border where none was, equal to the default", [](VisualBlock& v) { v.border.mut(); }, false},
      {"a border colour", [](VisualBlock& v) { v.border.mut().color.a = 1; }, true},
  };
  for (const Case& c : cases) {
    VisualBlock before = base();
    VisualBlock now = before;
    // The NaN case is picked out by its name, so the word has to stay in it. Both sides then hold
    // a NaN radius, which counts as equal, whereas a radius of -0 counts as a change from the
    // base's.
    if (std::string_view(c.name).find("NaN") != std::string_view::npos) before.corner_radius = nan;
    c.change(now);
    EXPECT_EQ(anim_settings_changed(now, before), c.changed) << c.name;
  }
  VisualBlock a = base(), b = base();
  // Opacity goes by value where the radius does not: the same NaN on both sides reports a change.
  a.opacity = b.opacity = std::nanf("");
  EXPECT_TRUE(anim_settings_changed(a, b)) << "a NaN opacity never equals";
}

TEST(AnimCompare, TransitionRecords) {
  auto spring = [](float d, float b) {
    AnimateRequest r;
    r.transition = Transition::spring({d, b});
    return r;
  };
  // The curves compared below differ in the last control value alone, 1 against 1.0001, so no
  // tolerance may be applied to it.
  auto cubic = [](float y2) {
    AnimateRequest r;
    r.transition = Transition::eased(0.3f, motion::Easing::cubic_bezier(0.42f, 0, 0.58f, y2));
    return r;
  };
  EXPECT_TRUE(anim_spec_eq(spring(0.3f, 0), spring(0.3f, 0)));
  EXPECT_FALSE(anim_spec_eq(spring(0.3f, 0), AnimateRequest{}));
  EXPECT_TRUE(anim_is_instant(AnimateRequest{}));
  // A spring is not instant however short it is; the kind of transition decides, not a threshold
  // on its length.
  EXPECT_FALSE(anim_is_instant(spring(0.000001f, 0.1f)));
  EXPECT_FALSE(anim_spec_eq(cubic(1), cubic(1.0001f)));
  EXPECT_TRUE(anim_spec_eq(cubic(1), cubic(1)));
  AnimateRequest delayed = spring(0.3f, 0);
  delayed.delay = 0.1f;
  EXPECT_FALSE(anim_spec_eq(delayed, spring(0.3f, 0)));
}

// The instant test answers as the full comparison with a default request, whichever field differs.
TEST(AnimCompare, InstantIsTheDefaultRequest) {
  struct Case {
    const char* name;
    std::function<void(AnimateRequest&)> change;
  };
  const std::vector<Case> cases = {
      {"default", [](AnimateRequest&) {}},
      {"-0 delay", [](AnimateRequest& r) { r.delay = -0.0f; }},
      {"NaN delay", [](AnimateRequest& r) { r.delay = std::nanf(""); }},
      {"a delay", [](AnimateRequest& r) { r.delay = 0.1f; }},
      {"a token", [](AnimateRequest& r) { r.token = 7; }},
      {"replace blend", [](AnimateRequest& r) { r.blend = motion::BlendMode::Replace; }},
      {"from rest", [](AnimateRequest& r) { r.velocity_mode = motion::VelocityMode::FromRest; }},
      {"given velocity", [](AnimateRequest& r) { r.velocity_mode = motion::VelocityMode::Given; }},
      {"a velocity kept", [](AnimateRequest& r) { r.velocity = 3; }},
      {"a spring", [](AnimateRequest& r) { r.transition = Transition::spring({0.3f, 0}); }},
      {"a decay", [](AnimateRequest& r) { r.transition = Transition::decay(2); }},
      {"instant with numbers", [](AnimateRequest& r) { r.transition.param = 5; }},
  };
  for (const Case& c : cases) {
    AnimateRequest r;
    c.change(r);
    // No case states its answer: the full comparison supplies it, so a new case needs just a
    // change. A field added to the request has to enter anim_spec_eq as well, or both sides could
    // miss it together.
    EXPECT_EQ(anim_is_instant(r), anim_spec_eq(r, AnimateRequest{})) << c.name;
  }
}

// Laid-out rectangles compare by value in every lane: a NaN never matches, not even itself, and
// the two zeros do.
TEST(CommitCompare, RectanglesLaneByLane) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    float a[4];
    float b[4];
    bool equal;
  };
  // The x, y, width and height cases each put a 0 against a non-zero number in one lane and match
  // in the other three, so a comparison that skips a lane fails on that lane's case.
  const Case cases[] = {
      {"same", {1, 2, 3, 4}, {1, 2, 3, 4}, true},
      {"x", {0, 2, 3, 4}, {1, 2, 3, 4}, false},
      {"y", {1, 0, 3, 4}, {1, 2, 3, 4}, false},
      {"width", {1, 2, 0, 4}, {1, 2, 3, 4}, false},
      {"height", {1, 2, 3, 0}, {1, 2, 3, 4}, false},
      {"NaN in both", {1, 2, 3, nan}, {1, 2, 3, nan}, false},
      {"NaN on one side", {nan, 2, 3, 4}, {1, 2, 3, 4}, false},
      {"the two zeros", {-0.0f, 0, 0, -0.0f}, {0, -0.0f, 0, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(commit_rects_equal(c.a, c.b), c.equal) << c.name;
}

}  // namespace
}  // namespace zarn::commit_compare_test
