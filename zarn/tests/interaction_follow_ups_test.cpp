/*
 * Pushes scroll requests into the runtime's effects, takes a turn and reads what became of the
 * list's ScrollState; the last test calls scroll_move_to with no runtime at all. Scrolling
 * supplies the list, whose greatest offset is 12,000 − 400 = 11,600, and its state is found by the
 * node id of root/list.
 */
#include <gtest/gtest.h>

#include "turn_fixture.h"
#include "zarn/src/runtime/interaction/follow_ups.h"

namespace zarn::test::interaction_follow_ups_test {
namespace {

struct Empty {};

// A 400 px viewport over 12,000 px of content.
struct Scrolling : TurnDriver<Empty> {
  // The first turn has to come before the state is planted, because the map is keyed by the node
  // id the build gives the list.
  Scrolling() : TurnDriver<Empty>([](Empty&) { return keyed(column({viewport("list", 400, sized(100, 12000))}), "root"); }, 400, 600) {
    turn();
    const ElementRecord* list = find("root/list");
    rt.build.scroll.states[list->node_id] = scroll_state_new(0, false, 400, 600);
  }
  ScrollState& state() { return rt.build.scroll.states.at(find("root/list")->node_id); }
};

TEST(ScrollFollowUps, PagesMoveByNineTenthsOfTheViewportWithinRange) {
  struct Case {
    double from;
    int32_t pages;
    double to;
  };
  // A page is 0.9 × 400 = 360: 50 + 360 = 410 and 1000 − 720 = 280, while 50 − 360 and 11500 + 360
  // are held to 0 and 11600.
  for (const Case& c : {Case{50, -1, 0}, Case{50, 1, 410}, Case{11500, 1, 11600}, Case{1000, -2, 280}}) {
    Scrolling d;
    d.state().offset = c.from;
    d.rt.effects.page_scroll_requests.push_back({"root/list", c.pages});
    d.turn();
    EXPECT_DOUBLE_EQ(d.state().offset, c.to) << c.from << " by " << c.pages;
  }
}

TEST(ScrollFollowUps, AnimatedBottomStartsTwoViewportsAwayAndJumpsWhenTheWindowSettles) {
  Scrolling d;
  d.rt.effects.bottom_requests.push_back({"root/list", true});
  d.turn(0, 0);
  EXPECT_DOUBLE_EQ(d.state().offset, 11600 - 800) << "at most two viewport lengths animate";
  EXPECT_TRUE(scroll_animating(d.state()));
  EXPECT_TRUE(d.log.back()["next_frame"]);
  // The cap of 120 turns keeps a run that never settles from hanging the test; the check on the
  // offset then fails instead.
  for (int i = 0; i < 120 && scroll_animating(d.state()); ++i) d.turn();
  EXPECT_DOUBLE_EQ(d.state().offset, 11600);

  Scrolling settling;
  settling.rt.settle_needed = true;
  settling.rt.effects.bottom_requests.push_back({"root/list", true});
  settling.turn(0, 0);
  EXPECT_DOUBLE_EQ(settling.state().offset, 11600);
  EXPECT_FALSE(scroll_animating(settling.state()));
  EXPECT_EQ(commits_of_turn(settling.log.back()), "settle");
}

TEST(ScrollFollowUps, AnAnimatedBottomKeepsThePaceOfAScrollUnderWay) {
  Scrolling d;
  d.state().offset = 100;
  d.state().mode.kind = scroll_mode::Fling{3000};
  d.rt.effects.bottom_requests.push_back({"root/list", true});
  d.turn(0, 0);
  const auto* a = std::get_if<scroll_mode::Animating>(&d.state().mode.kind);
  ASSERT_TRUE(a);
  EXPECT_FLOAT_EQ(a->anim_velocity, 3000.0f) << "the fling's pace carries into the run to the end";
}

TEST(ScrollFollowUps, AMoveTowardsTheTargetKeepsItsVelocityUpToTheSpringsPace) {
  ScrollState s = scroll_state_new(0, false, 400, 400);
  s.offset = 0;
  s.mode.kind = scroll_mode::Fling{50000};
  // The spring's pace over this distance is 2π / 0.5 × 100, about 1256.6, so the fling's 50000 is
  // cut down to it.
  scroll_move_to(s, 100, 1000, 400, true, SpringPair{0.5f, 0});
  const auto* a = std::get_if<scroll_mode::Animating>(&s.mode.kind);
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->anim_velocity, 2 * 3.14159265 / 0.5 * 100, 0.01);
  s.mode.kind = scroll_mode::Fling{-300};
  scroll_move_to(s, 100, 1000, 400, true, SpringPair{0.5f, 0});
  EXPECT_EQ(std::get<scroll_mode::Animating>(s.mode.kind).anim_velocity, -300) << "a velocity away is kept";
  s.offset = 100;
  scroll_move_to(s, 100.4, 1000, 400, true, std::nullopt);
  EXPECT_DOUBLE_EQ(s.offset, 100.4) << "half a pixel or less jumps";
  // The target is held to the greatest offset, 1000, also when no animation is asked for.
  scroll_move_to(s, 5000, 1000, 400, false, std::nullopt);
  EXPECT_DOUBLE_EQ(s.offset, 1000);
}

}  // namespace
}  // namespace zarn::test::interaction_follow_ups_test
