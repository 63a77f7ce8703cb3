// Element clock rates: effective rates multiply down the tree, and a clock change keeps loops
// and word reveals where they were.
#include <gtest/gtest.h>

#include "commit_fixture.h"
#include "zarn-motion/src/looping.h"
#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/element_motion/loop_clock.h"

namespace zarn::test::runtime_loop_clock_test {
namespace {

using motion::NodeId;

// Checks how element clock rates combine down the tree and that changing a rate leaves running
// loops and word reveals undisturbed. The first tests fill an element table by hand and call
// loop_clock_sample through Clocks, which appends effective rates to a list and sets the clocks of
// nodes in the scene's store. The last test reaches the same behaviour through real commits. A
// parent is given as an index into the table, not as a node id.
ElementRecord rated(uint64_t id, float rate, std::optional<uint64_t> parent) {
  ElementRecord r;
  r.node_id = id;
  r.set_time_scale(rate);
  r.parent = parent;
  return r;
}

struct Clocks {
  CommitState cs;
  std::vector<ElementRecord> table;
  // Kept between samples: a further call carries on after the entries already here, so it must be
  // cleared to sample the table from the start.
  std::vector<float> rates;

  void mount(uint64_t id) {
    motion::PresenceMount m;
    m.frame = {0, 0, 10, 10};
    motion::presence_enter(cs.scene, NodeId{id}, m, false, 0);
  }
  void sample(bool ignore_own) {
    loop_clock_sample({cs.scene, cs.loops, cs.reveals}, table, table.size(), rates, ignore_own);
  }
};

TEST(LoopClock, RatesMultiplyDownTheTree) {
  Clocks c;
  // Each rate is the element's own times its parent's effective one: 0.5, then 2 * 0.5 = 1, then 0
  // * 1 = 0, then 3 * 0 = 0.
  c.table = {rated(1, 0.5f, std::nullopt), rated(2, 2.0f, 0), rated(3, 0.0f, 1), rated(4, 3.0f, 2)};
  c.sample(false);
  EXPECT_EQ(c.rates, (std::vector<float>{0.5f, 1.0f, 0.0f, 0.0f}));
  EXPECT_EQ(motion::store_node_rate(c.cs.scene.store, NodeId{2}), 1.0f) << "the child's effective rate is 1";
  EXPECT_EQ(motion::store_node_rate(c.cs.scene.store, NodeId{4}), 0.0f) << "a paused ancestor pauses it";

  // Leaving elements continue the list at their parents' rates, and only with a scene node.
  c.table.push_back(rated(5, 4.0f, 0));
  c.table.push_back(rated(6, 4.0f, 0));
  c.mount(5);
  c.sample(true);
  // With ignore_own set, the element's own 4.0 is left out and it takes the 0.5 of its parent;
  // multiplied in, it would be 2.
  EXPECT_EQ(c.rates.back(), 0.5f);
  EXPECT_EQ(motion::store_node_rate(c.cs.scene.store, NodeId{5}), 0.5f);
  EXPECT_EQ(motion::store_node_rate(c.cs.scene.store, NodeId{6}), 1.0f) << "no scene node: left on the main clock";
}

TEST(LoopClock, AClockChangeShiftsRevealsAndLoopsByTheLocalTimeItMoved) {
  Clocks c;
  c.table = {rated(7, 0.5f, std::nullopt)};
  motion::store_set_time(c.cs.scene.store, 10.0);
  c.sample(false);
  motion::store_set_time(c.cs.scene.store, 12.0);  // the half-rate clock is now 1 s behind
  ASSERT_DOUBLE_EQ(motion::store_node_clock_time(c.cs.scene.store, NodeId{7}), 11.0);

  motion::LoopSpec spec;
  spec.curve = motion::LoopPulse{0, 1};
  spec.period = 0.8;
  c.cs.loops[NodeId{7}] = motion::loop_state_new(spec, 10.3);
  c.cs.reveals[7].words = {{0, 11.2}, {4, 11.4}};
  const float before = motion::looping_sample(c.cs.loops[NodeId{7}], false, 11.0, 0);

  c.rates.clear();
  // Going back to full rate moves the local clock from 11 to 12, so the word times must move by
  // the same 1 s, from 11.2 to 12.2 and from 11.4 to 12.4.
  c.table[0].set_time_scale(1.0f);
  c.sample(false);
  EXPECT_DOUBLE_EQ(motion::store_node_clock_time(c.cs.scene.store, NodeId{7}), 12.0);
  EXPECT_DOUBLE_EQ(c.cs.reveals[7].words[0].time, 12.2);
  EXPECT_DOUBLE_EQ(c.cs.reveals[7].words[1].time, 12.4);
  EXPECT_FLOAT_EQ(motion::looping_sample(c.cs.loops[NodeId{7}], false, 12.0, 0), before) << "the loop keeps its phase";
}

TEST(LoopClockDeathTest, ALongerListThanTheTableStops) {
  Clocks c;
  c.table = {rated(1, 1.0f, std::nullopt)};
  // Two rates for a table of one element break the rule that the list never runs ahead of the
  // table.
  c.rates = {1.0f, 1.0f};
  EXPECT_DEATH(c.sample(false), "clock rates of 2 elements sampled for 1");
}

// Through commits: a looping element that slows down and speeds up again never jumps.
struct Spinner {
  // The view reads this through a reference, so a new rate takes effect at the next commit.
  float rate = 1.0f;
};

TEST(LoopClock, ALoopKeepsItsPhaseAcrossCommitsThatChangeItsRate) {
  Spinner s;
  auto spec = std::make_shared<motion::LoopSpec>();
  spec->curve = motion::LoopPulse{0, 1};
  spec->period = 0.5;
  CommitHarness h([&] {
    El e = keyed(sized(20, 20), "spin");
    e.props.mut().loop = spec;
    e.props.mut().time_scale = s.rate;
    return keyed(column({std::move(e)}), "root");
  });
  h.commit();
  for (int i = 0; i < 10; ++i) h.frame();
  const NodeId id = h.node("root/spin");
  auto phase = [&] {
    return motion::looping_sample(h.cs.loops.at(id), false, motion::store_node_clock_time(h.cs.scene.store, id), 0);
  };
  // Covers slowing down, speeding up, a full pause and the return from it.
  for (float rate : {0.25f, 3.0f, 1.0f, 0.0f, 1.0f}) {
    for (int i = 0; i < 7; ++i) h.frame();
    // No frame runs between this reading and the one after the commit, so a difference would come
    // from the change of rate and not from time passing.
    const float before = phase();
    s.rate = rate;
    h.commit();
    EXPECT_EQ(motion::store_node_rate(h.cs.scene.store, id), rate);
    EXPECT_NEAR(phase(), before, 1e-5f) << "rate " << rate;
  }
}

}  // namespace
}  // namespace zarn::test::runtime_loop_clock_test
