/*
 * Asks whether an element is leaving in two ways and expects the same answer: a walk over its
 * ancestors in the motion scene, and a byte table built ahead and tagged with a generation. The
 * fixture makes records with matching scene nodes, a test starts exits on some of them, and one
 * query then runs with or without the table. The later tests feed the same tables to the hover
 * filter, which edits the hovered list in place, queues hover changes and returns deadlines. A
 * table shows only the exits begun before its rebuild.
 */
#include <gtest/gtest.h>

#include <random>

#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/tick.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/input/exit_mask.h"

namespace zarn::paint_exit_mask_test {
namespace {

// Records with their parents and a scene holding a node for every one of them.
struct Fixture {
  std::vector<ElementRecord> elements;
  motion::MotionScene scene;

  // A parent must have a lower index than its child, because its node_id is read while the child
  // is being built. Element 3 gets node 4, so scene calls go through node_id and not the index.
  explicit Fixture(const std::vector<std::optional<uint64_t>>& parents) {
    elements.resize(parents.size());
    for (size_t i = 0; i < parents.size(); ++i) {
      ElementRecord& r = elements[i];
      r.parent = parents[i];
      r.node_id = i + 1;
      r.key_path = "e" + std::to_string(i);
      motion::PresenceMount m;
      if (r.parent) m.parent = motion::NodeId{elements[*r.parent].node_id};
      m.frame = {0, 0, 10, 10};
      motion::presence_enter(scene, motion::NodeId{r.node_id}, m, false, 0);
    }
    motion::store_set_time(scene.store, 0);
    motion::scene_tick(scene);
  }
  // The spec is set before the exit begins, so the exit has a spring and a look to run with. No
  // tick follows, so the element is still on its way out when the masks are read.
  void exit(uint32_t i) {
    motion::PresenceSpec spec;
    spec.exit_spring = {0.3f, 0};
    spec.exit_look.opacity = 0;
    motion::presence_set_spec(scene, motion::NodeId{elements[i].node_id}, spec);
    motion::presence_exit(scene, motion::NodeId{elements[i].node_id});
  }
  // What input reads, with the table that answers for `generation` when there is one.
  InputTables tables(const ExitMaskCache* cache = nullptr, uint64_t generation = 0) const {
    InputTables t;
    t.elements = elements;
    t.scene = &scene;
    // Without a cache the table stays empty and the query falls back to the walk.
    if (cache) t.exit_mask = exit_mask_table(*cache, generation, elements.size());
    return t;
  }
  bool masked(uint32_t i, const ExitMaskCache* cache = nullptr, uint64_t generation = 0) const {
    const InputTables t = tables(cache, generation);
    return element_exit_masked(t.elements, t.scene, t.exit_mask, i);
  }
};

std::vector<bool> walked(const Fixture& f) {
  std::vector<bool> out;
  for (uint32_t i = 0; i < f.elements.size(); ++i) out.push_back(f.masked(i));
  return out;
}

// Keeps queue order, which the check for leaves before enters relies on.
std::vector<std::pair<std::string, bool>> changes(const InteractionQueue& q) {
  std::vector<std::pair<std::string, bool>> out;
  for (const InteractionEntry& e : q) {
    if (auto* h = e.interaction.get_if<interaction::HoverChange>()) out.emplace_back(h->key, h->hovered);
  }
  return out;
}

TEST(ExitMask, AnExitingAncestorMasksItsWholeSubtree) {
  //   0 ─ 1 ─ 2 ─ 3
  //   │       └ 4
  //   └ 5 ─ 6
  Fixture f({std::nullopt, 0, 1, 2, 2, 0, 5});
  // Only element 1 is told to exit. Element 4 is masked through 2 and then 1, while 6 reaches the
  // root through 5 and meets no exit.
  f.exit(1);
  EXPECT_EQ(walked(f), (std::vector<bool>{false, true, true, true, true, false, false}));
  ExitMaskCache cache;
  exit_masks_rebuild(f.elements, f.scene, 3, cache);
  EXPECT_EQ(cache.bytes, (std::vector<uint8_t>{0, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(exit_mask_table(cache, 3, 7).size(), 7u);
  EXPECT_TRUE(f.masked(4, &cache, 3));
}

TEST(ExitMask, TheTableAnswersOnlyForItsOwnCommit) {
  Fixture f({std::nullopt, 0, 1, 0});
  ExitMaskCache cache;
  exit_masks_rebuild(f.elements, f.scene, 1, cache);
  // Exiting after the rebuild makes the two sources disagree on purpose: the table still holds 0
  // for element 3, the walk says it is masked. The answer therefore tells which one was read.
  f.exit(3);
  // A commit moved the generation on: the stale table is not read, the walk answers.
  EXPECT_FALSE(f.masked(3, &cache, 1));
  EXPECT_TRUE(f.masked(3, &cache, 2));
  EXPECT_TRUE(exit_mask_table(cache, 1, 5).empty());  // nor a table of another length
  exit_masks_mark_stale(cache);
  EXPECT_TRUE(f.masked(3, &cache, 1));
  // With no scene nodes at all nothing is masked.
  motion::MotionScene empty;
  EXPECT_FALSE(element_exit_masked(f.elements, &empty, {}, 3));
}

TEST(ExitMask, RebuiltTableEqualsTheWalkOnRandomTrees) {
  std::mt19937 rng(25);
  for (int round = 0; round < 50; ++round) {
    const size_t n = 1 + rng() % 40;
    std::vector<std::optional<uint64_t>> parents(n);
    // Starts at 1 because element 0 has no earlier element to hang from, and rng() % 0 would be
    // undefined. Elements left without a parent are further roots.
    for (size_t i = 1; i < n; ++i) {
      if (rng() % 8 != 0) parents[i] = rng() % i;
    }
    Fixture f(parents);
    for (size_t i = 0; i < n; ++i) {
      if (rng() % 6 == 0) f.exit(static_cast<uint32_t>(i));
    }
    ExitMaskCache cache;
    exit_masks_rebuild(f.elements, f.scene, 9, cache);
    const std::vector<bool> want = walked(f);
    ASSERT_EQ(cache.bytes.size(), n);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(cache.bytes[i] != 0, want[i]) << "round " << round << " element " << i;
      EXPECT_EQ(f.masked(i, &cache, 9), want[i]);
    }
  }
}

TEST(ExitMask, AHoveredElementThatStartsLeavingEndsItsHover) {
  Fixture f({std::nullopt, 0, 0});
  std::vector<std::string> hovered = {"e1", "e2"};
  f.exit(2);
  ExitMaskCache cache;
  exit_masks_rebuild(f.elements, f.scene, 1, cache);
  InteractionQueue q;
  // With true the empty new list is not taken as the end of all hovers: e1 stays and only the
  // masked e2 goes.
  const auto deadlines = filter_exit_masked_ids(f.tables(&cache, 1), {}, {}, hovered, {}, true, q);
  EXPECT_EQ(hovered, (std::vector<std::string>{"e1"}));
  EXPECT_EQ(changes(q), (std::vector<std::pair<std::string, bool>>{{"e2", false}}));
  EXPECT_TRUE(deadlines.empty());

  // A new list: leaves first, then enters.
  q.clear();
  filter_exit_masked_ids(f.tables(&cache, 1), {}, {}, hovered, {"e0"}, false, q);
  EXPECT_EQ(changes(q), (std::vector<std::pair<std::string, bool>>{{"e1", false}, {"e0", true}}));
}

TEST(ExitMask, HoverDelaysChangeThroughDeadlines) {
  Fixture f({std::nullopt, 0, 0});
  f.elements[2].handlers.mut().hover_leave_delay = 0.4f;
  f.elements[1].handlers.mut().hover_enter_delay = 0.2f;
  std::vector<std::string> hovered = {"e1", "e2"};
  f.exit(2);
  ExitMaskCache cache;
  exit_masks_rebuild(f.elements, f.scene, 1, cache);
  // The repeated id checks that one cancellation comes back, not two.
  const std::vector<std::string> pending = {"e2", "e2"};
  InteractionQueue q;
  const auto d = filter_exit_masked_ids(f.tables(&cache, 1), {}, pending, hovered, {}, true, q);
  EXPECT_TRUE(q.empty());
  // e1 is still hovered and keeps its delays; e2 is leaving: its deadline is cancelled, once.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].id, "e1");
  EXPECT_TRUE(d[0].hovered);
  EXPECT_EQ(d[0].element, 1u);
  EXPECT_EQ(d[0].hover_in, 0.2f);
  EXPECT_EQ(d[1].id, "e2");
  // A cancelled deadline carries no element index, so only its id tells whose it is.
  EXPECT_FALSE(d[1].element);
  EXPECT_FALSE(d[1].hovered);
}

TEST(ExitMask, WithoutSceneNodesNoHoveredIdPasses) {
  Fixture f({std::nullopt, 0});
  motion::MotionScene empty;
  std::vector<std::string> hovered = {"e0", "e1"};
  InputTables t = f.tables();
  t.scene = &empty;
  // An empty scene masks nothing, yet a hover target is still refused, so being unmasked is not
  // enough to be accepted.
  EXPECT_FALSE(hover_target_at(t, {}, "e1").accepted);
  InteractionQueue q;
  filter_exit_masked_ids(t, {}, {}, hovered, {}, true, q);
  EXPECT_TRUE(hovered.empty());
  EXPECT_EQ(q.size(), 2u);
  // A hoverable table of this frame can turn an element down.
  const std::vector<uint8_t> hoverable = {1, 0};
  // These tables use the fixture's full scene with no exits, so the 0 byte at index 1 alone turns
  // e1 down.
  EXPECT_TRUE(hover_target_at(f.tables(), hoverable, "e0").accepted);
  EXPECT_FALSE(hover_target_at(f.tables(), hoverable, "e1").accepted);
}

}  // namespace
}  // namespace zarn::paint_exit_mask_test
