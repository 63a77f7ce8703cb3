#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene_fixture.h"

namespace zarn::motion::presence_table_test {
namespace {

using testing::SceneClock;
using testing::fade_spec;
using testing::mount_at;

PresenceSpec with_exit_duration(float d) {
  PresenceSpec s = fade_spec();
  s.exit_spring.duration = d;
  return s;
}

// Two settings and whether the table keeps them distinct: equal as floats is not enough.
struct PairCase {
  std::string name;
  PresenceSpec a, b;
  bool distinct;
};

TEST(PresenceTable, EntriesAreSharedOnlyBitForBit) {
  PresenceSpec minus_zero = fade_spec();
  minus_zero.enter_look.offset.x = -0.0f;
  PresenceSpec nan = fade_spec();
  nan.exit_look.blur = std::nanf("");
  PresenceSpec flagged = fade_spec();
  flagged.exit_look.flags = 1;
  PresenceSpec hidden = fade_spec();
  hidden.hidden_while_exiting = true;
  const PairCase cases[] = {
      {"same", fade_spec(), fade_spec(), false},
      {"another duration", fade_spec(), with_exit_duration(0.5f), true},
      {"minus zero", fade_spec(), minus_zero, true},
      {"a NaN is itself", nan, nan, false},
      {"a byte field", fade_spec(), flagged, true},
      {"the last field", fade_spec(), hidden, true},
  };
  for (const PairCase& c : cases) {
    PresenceTable t;
    const uint32_t a = presence_table_add(t, c.a);
    const uint32_t b = presence_table_add(t, c.b);
    EXPECT_NE(a, 0u) << c.name;
    EXPECT_EQ(a != b, c.distinct) << c.name;
    EXPECT_TRUE(presence_same(t.entries[a], c.a)) << c.name;
    EXPECT_TRUE(presence_same(t.entries[b], c.b)) << c.name;
  }
  PresenceTable t;
  EXPECT_EQ(presence_table_add(t, PresenceSpec{}), 0u);
}

TEST(PresenceTable, AnEntryStaysWhileUsedAndIsReusedAfter) {
  PresenceTable t;
  const uint32_t a = presence_table_add(t, fade_spec());
  presence_table_hold(t, a);
  presence_table_drop(t, a);
  // One user is left: the same settings still find it, and a new one takes another entry.
  EXPECT_EQ(presence_table_add(t, fade_spec()), a);
  presence_table_drop(t, a);
  const uint32_t b = presence_table_add(t, with_exit_duration(0.5f));
  EXPECT_NE(b, a);
  presence_table_drop(t, a);
  // None left: the next new settings reuse the entry, and the old ones are not found there.
  const uint32_t c = presence_table_add(t, with_exit_duration(0.7f));
  EXPECT_EQ(c, a);
  EXPECT_EQ(t.entries[c].exit_spring.duration, 0.7f);
  const uint32_t d = presence_table_add(t, fade_spec());
  EXPECT_NE(d, c);
  EXPECT_NE(d, b);
  EXPECT_TRUE(presence_same(t.entries[d], fade_spec()));
  EXPECT_EQ(t.entries.size(), 4u);
}

TEST(PresenceTable, NodesReadTheirOwnSettingsAsTheyChange) {
  SceneClock c;
  const NodeId x{1}, y{2};
  presence_enter(c.scene, x, mount_at({0, 0, 10, 10}, with_exit_duration(0.3f)), false, 0);
  presence_enter(c.scene, y, mount_at({0, 10, 10, 10}, with_exit_duration(0.3f)), false, 0);
  const uint32_t shared = c.scene.nodes[c.index(x)].presence_entry;
  EXPECT_EQ(c.scene.nodes[c.index(y)].presence_entry, shared);
  // Back and forth on one node: the other keeps the shared entry throughout.
  for (float d : {0.5f, 0.3f, 0.5f, 0.9f, 0.3f}) {
    presence_set_spec(c.scene, x, with_exit_duration(d));
    EXPECT_EQ(scene_presence_of(c.scene, c.index(x)).exit_spring.duration, d);
    EXPECT_EQ(scene_presence_of(c.scene, c.index(y)).exit_spring.duration, 0.3f);
  }
  // A held entry put on a node, then the node back to what it had.
  const uint32_t held = presence_table_add(c.scene.presences, with_exit_duration(0.6f));
  presence_set_entry_at(c.scene, c.index(y), held);
  EXPECT_EQ(scene_presence_of(c.scene, c.index(y)).exit_spring.duration, 0.6f);
  presence_set_entry_at(c.scene, c.index(y), shared);
  presence_table_drop(c.scene.presences, held);
  EXPECT_EQ(scene_presence_of(c.scene, c.index(y)).exit_spring.duration, 0.3f);
  EXPECT_EQ(c.scene.presences.users[shared], 2u);
}

TEST(PresenceTable, ARemovedNodeLetsItsEntryGo) {
  SceneClock c;
  const NodeId x{1}, y{2};
  presence_enter(c.scene, x, mount_at({0, 0, 10, 10}, with_exit_duration(0.3f)), false, 0);
  const uint32_t entry = c.scene.nodes[c.index(x)].presence_entry;
  const uint32_t slot = c.index(x);
  scene_remove_node(c.scene, slot);
  EXPECT_EQ(c.scene.presences.users[entry], 0u);
  // The node's place and its entry are both taken again, each with what the new node brings.
  presence_enter(c.scene, y, mount_at({0, 0, 10, 10}, with_exit_duration(0.8f)), false, 0);
  ASSERT_EQ(c.index(y), slot);
  EXPECT_EQ(c.scene.nodes[slot].presence_entry, entry);
  EXPECT_EQ(scene_presence_of(c.scene, slot).exit_spring.duration, 0.8f);
  EXPECT_EQ(c.scene.presences.users[entry], 1u);
}

TEST(PresenceTable, AnExitingNodeKeepsItsSettingsUntilItEntersAgain) {
  SceneClock c;
  const NodeId x{1};
  presence_enter(c.scene, x, mount_at({0, 0, 10, 10}, with_exit_duration(0.3f)), false, 0);
  c.frame();
  presence_exit(c.scene, x);
  const uint32_t held = presence_table_add(c.scene.presences, with_exit_duration(0.6f));
  presence_set_spec(c.scene, x, with_exit_duration(0.5f));
  presence_set_entry_at(c.scene, c.index(x), held);
  EXPECT_EQ(scene_presence_of(c.scene, c.index(x)).exit_spring.duration, 0.3f);
  presence_enter(c.scene, x, mount_at({0, 0, 10, 10}, with_exit_duration(0.5f)), true, 0);
  EXPECT_EQ(scene_presence_of(c.scene, c.index(x)).exit_spring.duration, 0.5f);
  presence_table_drop(c.scene.presences, held);
}

}  // namespace
}  // namespace zarn::motion::presence_table_test
