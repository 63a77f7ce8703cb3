// Looping animations follow the committed elements.
#include <gtest/gtest.h>

#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/commit/loops.h"

namespace zarn::commit_loops_test {
namespace {

// Without a spec the semantics are left untouched, so the record looks like one that was given no
// loop.
ElementRecord looping(uint64_t id, std::shared_ptr<const motion::LoopSpec> spec) {
  ElementRecord r;
  r.node_id = id;
  if (spec) r.semantics.mut().loop = std::move(spec);
  return r;
}

std::shared_ptr<const motion::LoopSpec> spec_of(motion::LoopCurve curve, double delay) {
  auto s = std::make_shared<motion::LoopSpec>();
  s->curve = std::move(curve);
  s->period = 1.0;
  s->delay = delay;
  return s;
}

// Time stands at 10 s and a frame step is 1/60 s, so expected starts can be worked out by hand.
struct Loops {
  CommitState cs;
  LoopSyncInputs in;
  std::vector<ElementRecord> table;

  Loops() {
    in.frame_step = 1.0 / 60.0;
    motion::store_set_time(cs.scene.store, 10.0);
  }
  // The node enters the scene as well as the table, because a loop's state lasts as long as the
  // scene holds its node.
  void add(uint64_t id, std::shared_ptr<const motion::LoopSpec> spec) {
    motion::PresenceMount m;
    m.frame = {0, 0, 10, 10};
    motion::presence_enter(cs.scene, motion::NodeId{id}, m, false, 0);
    table.push_back(looping(id, std::move(spec)));
  }
  // States of nodes gone from the scene are pruned first, then the table is read.
  void sync() {
    loop_sync_prune(cs, in);
    loop_sync_elements(cs, table, in);
  }
  motion::LoopState& state(uint64_t id) { return cs.loops.at(motion::NodeId{id}); }
};

TEST(CommitLoops, ANewLoopStartsAfterItsDelayFromTheNextFrame) {
  Loops l;
  l.add(1, spec_of(motion::LoopPulse{0, 1}, 0.5));
  l.sync();
  // 10 now, 1/60 to the next frame and 0.5 of delay: about 10.517.
  EXPECT_DOUBLE_EQ(l.state(1).start, 10.5 + 1.0 / 60.0);
  EXPECT_FALSE(l.state(1).stopped);
}

TEST(CommitLoops, AnElementOnItsOwnClockStartsOnIt) {
  Loops l;
  l.add(1, spec_of(motion::LoopPulse{0, 1}, 0.5));
  motion::store_set_node_rate(l.cs.scene.store, motion::NodeId{1}, 2.0f);
  l.in.rates_sampled = true;
  l.sync();
  const double clock = motion::store_node_clock_time(l.cs.scene.store, motion::NodeId{1});
  // At rate 2 one frame step counts double on the node's clock, 2/60; the delay of 0.5 is added as
  // it is, not scaled.
  EXPECT_DOUBLE_EQ(l.state(1).start, clock + 2.0 / 60.0 + 0.5);
}

TEST(CommitLoops, ReducedMotionFreezesOnlyLoopsThatRestart) {
  Loops l;
  l.in.freeze_restarting = true;
  l.add(1, spec_of(motion::LoopSequence{}, 0));
  l.add(2, spec_of(motion::LoopPulse{0, 1}, 0));
  l.sync();
  EXPECT_TRUE(l.state(1).stopped);
  EXPECT_FALSE(l.state(2).stopped);
}

TEST(CommitLoops, ADroppedSpecFadesAndAGoneNodeDropsItsState) {
  Loops l;
  l.add(1, spec_of(motion::LoopPulse{0, 1}, 0));
  l.sync();
  l.table[0].semantics.mut().loop.reset();
  l.sync();
  ASSERT_TRUE(l.cs.loops.count(motion::NodeId{1})) << "the state stays while the node lives";
  EXPECT_EQ(l.state(1).level.targets[0], 0.0f) << "its strength heads to 0";
  motion::scene_remove_node(l.cs.scene, *motion::scene_node_index(l.cs.scene, motion::NodeId{1}));
  // The record is still in the table here, so it is the missing node that lets the state go.
  l.sync();
  EXPECT_FALSE(l.cs.loops.count(motion::NodeId{1}));
}

TEST(CommitLoops, ABrokenSpecStopsTheProgram) {
  Loops l;
  auto bad = std::make_shared<motion::LoopSpec>();
  bad->period = 0;
  l.add(1, bad);
  // The sync runs in a child process, and the text is a regular expression matched against what
  // that process prints to stderr.
  EXPECT_DEATH(l.sync(), "spec.period.is_finite");
}

}  // namespace
}  // namespace zarn::commit_loops_test
