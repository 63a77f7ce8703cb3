/*
 * Pins down the exact JSON text of the motion trace, so a change in field order, rounding or
 * punctuation fails a test. The channel tests drive a bare channel table and read back one
 * fragment per call. The recorder tests feed hand-made rows, events and changes to a recorder
 * whose sink keeps the lines in memory, and the last one runs a scripted scene against a stored
 * copy. Expected strings leave out what hasn't changed since the previous write, so each step
 * depends on the ones before it and can't be reordered alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene_fixture.h"
#include "zarn-base/src/trace/channel.h"
#include "zarn-motion/src/trace.h"

namespace zarn::motion::trace_test {
namespace {

using testing::SceneClock;
using testing::mount_at;

// The brace plays the start of a trace line: the writer appends its parts with a leading comma and
// leaves the object open. A call also uses up the changes, so calling again with nothing new gives
// back just the brace.
std::string entry(TraceChannelTable& t) {
  std::string line = "{";
  write_motion_trace_entry(t, line);
  return line;
}

TEST(TraceChannels, Lifecycle) {
  TraceChannelTable t;
  EXPECT_EQ(entry(t), "{");
  motion_trace_sample(t, "level", "level", 0.5f);
  motion_trace_sample(t, "phase", "phase", 2.0f);
  EXPECT_EQ(entry(t),
            "{,\"cm\":[{\"id\":1,\"name\":\"level\",\"kind\":\"level\"},{\"id\":2,\"name\":\"phase\",\"kind\":\"phase\"}]"
            ",\"c\":[[1,0.5],[2,2]]");
  motion_trace_sample(t, "level", "level", 0.50004f);  // rounds to the same four decimals
  motion_trace_sample(t, "card.scale", "position", 1.05f);
  trace_channel_set_owner(t, "card.scale", 2, "ratio");
  EXPECT_EQ(entry(t), "{,\"cm\":[{\"id\":3,\"name\":\"card.scale\",\"kind\":\"position\", \"owner\":2,\"unit\":\"ratio\"}]"
                      ",\"c\":[[3,1.05]]");
  // Repeats the owner and unit already set, so the next entry has no cm part.
  trace_channel_set_owner(t, "card.scale", 2, "ratio");
  trace_channel_clear(t, "phase");
  motion_trace_sample(t, "level", "level", 1.23456f);
  // NaN doesn't displace the 1.23456 sampled just before it; the entry still shows 1.2346.
  motion_trace_sample(t, "level", "level", NAN);
  EXPECT_EQ(entry(t), "{,\"c\":[[1,1.2346]],\"cg\":[2]");
  EXPECT_EQ(entry(t), "{");
  // A cleared channel keeps its id: phase returns as 2, with a value and no new description.
  motion_trace_sample(t, "phase", "phase", 3);
  EXPECT_EQ(entry(t), "{,\"c\":[[2,3]]");
  // Only the kind differs and the value is still 3, so cm is written again while c is left out.
  motion_trace_sample(t, "phase", "level", 3);
  EXPECT_EQ(entry(t), "{,\"cm\":[{\"id\":2,\"name\":\"phase\",\"kind\":\"level\"}]");
}

TEST(TraceChannels, QuotingAndKinds) {
  EXPECT_EQ(json_quote("a\tb\n\"\\\r"), "\"a\\u0009b\\n\\\"\\\\\\u000d\"");
  EXPECT_EQ(json_quote("é"), "\"é\"");
  TraceChannelTable t;
  motion_trace_sample(t, "x", "level", 0.123456f);
  // The table holds the value already rounded to four decimals, not the raw sample.
  EXPECT_DOUBLE_EQ(*t.channels[0].value, 0.1235);
  EXPECT_DEATH(motion_trace_sample(t, "x", "speed", 1), "unknown trace channel kind");
}

struct Recorded {
  std::vector<std::string> lines;
  MotionRecorder recorder() {
    // The sink captures this, so a Recorded must outlive its recorder and must not be moved.
    return motion_recorder_new([this](std::string_view l) {
      lines.emplace_back(l);
      return true;
    }, "box", "app", 60, 2);
  }
};

TEST(MotionTrace, FrameCountsRowsAndEvents) {
  Recorded out;
  MotionRecorder r = out.recorder();
  NodeOutput row;
  row.tag = OutputTag::Root;
  row.id = NodeId{42};
  row.rect = {1, 2, 3, 4};
  row.opacity = 0.5f;
  std::vector<NodeOutput> rows = {row};
  motion_recorder_tick(r, rows, {}, {}, 0.1, {});
  EXPECT_EQ(out.lines[0],
            "{\"t\":100,\"n\":1,\"sc\":2,\"m\":[{\"id\":1,\"cls\":\"box\",\"nm\":\"42\",\"host\":\"app\"}],"
            "\"e\":[[1,1,2,3,4,0.5,0,0]]}\n");
  rows[0].rect[0] = 1.004f;  // below the rounding of the rows
  rows[0].opacity = 0.504f;
  const std::vector<MotionEvent> events = {TokenEvent{false, PropId::Opacity, 7, NodeId{42}},
                                           TokenEvent{true, PropId::Opacity, 8, NodeId{42}},
                                           SettledEvent{PropId::Presence, 3, 0, NodeId{42}}};
  // The tick comes 50 ms after the first, giving n = 3, and the unchanged node brings neither an m
  // nor an e part.
  motion_recorder_tick(r, rows, {}, events, 0.15, {});
  EXPECT_EQ(out.lines[1],
            "{\"t\":150,\"n\":3,\"sc\":2,\"ev\":[\"completed #7 (replaced)\",\"completed #8\",\"settled 42:10\"]}\n");
  rows[0].rect[0] = 1.01f;
  r.labels[NodeId{42}] = "card";
  r.notes.push_back("note");
  // The record's 0.32 seconds come out as 320 at the end of the ai row, behind the trace id, the
  // rect and the 20.
  const std::vector<ChangeRecord> changes = {{NodeId{42}, 20, 0.32f}};
  const std::vector<NodeId> removed = {NodeId{42}};
  motion_recorder_tick(r, rows, removed, {}, 0.1667, changes);
  EXPECT_EQ(out.lines[2],
            "{\"t\":166.7,\"n\":1,\"sc\":2,\"ev\":[\"note\"],\"ai\":[[1,1.01,2,3,4,20,320]],"
            "\"m\":[{\"id\":1,\"cls\":\"box\",\"nm\":\"card\",\"host\":\"app\"}],\"e\":[[1,1.01,2,3,4,0.504,0,0]],"
            "\"g\":[1]}\n");
  EXPECT_TRUE(r.last_rows.empty());
}

TEST(MotionTrace, WriteFailuresAreCounted) {
  MotionRecorder r = motion_recorder_new([](std::string_view) { return false; }, "", "", 60, 1);
  // A tick without rows still writes a line, so two ticks give two failures.
  motion_recorder_tick(r, {}, {}, {}, 0, {});
  motion_recorder_tick(r, {}, {}, {}, 0.016, {});
  EXPECT_EQ(r.write_failures, 2u);
}

// A small scripted scene, traced: a card fades and slides in inside a panel, its colour moves,
// then it leaves. The lines are compared with a reviewed copy.
TEST(MotionTrace, Golden) {
  Recorded out;
  SceneClock c;
  // The recorder points back into out, which is declared before the scene and so destroyed after
  // it.
  c.scene.recorder = out.recorder();
  presence_enter(c.scene, NodeId{1}, mount_at({0, 0, 320, 200}), false, 0);
  scene_set_node_label(c.scene, NodeId{1}, "panel");
  PresenceSpec spec = testing::fade_spec(0.32f);
  spec.enter_look.offset = {0, 12};
  spec.exit_look.scale = 0.95f;
  presence_enter(c.scene, NodeId{2}, mount_at({16, 16, 120.5f, 48}, spec, NodeId{1}), true, 0);
  scene_set_node_label(c.scene, NodeId{2}, "panel/card");
  scene_set_node_names(c.scene, NodeId{2}, std::make_pair(std::string_view("Card"), std::string_view("app")));
  for (int k = 0; k < 8; ++k) {
    motion_trace_sample(c.scene.recorder->channels, "card.level", "level", c.out(NodeId{2}).opacity);
    c.frame();
  }
  prop_animate_color(c.scene, NodeId{2}, PropId::Fill, {0.8f, 0.1f, 0.1f, 1}, 0.18f, 0);
  for (int k = 0; k < 6; ++k) c.frame();
  presence_exit(c.scene, NodeId{2});
  // The cap of 40 frames ends the loop even if the node never leaves the scene.
  for (int k = 0; k < 40 && scene_node_index(c.scene, NodeId{2}); ++k) c.frame();
  c.frame();

  std::string all;
  for (const auto& l : out.lines) all += l;
  const std::filesystem::path golden = std::filesystem::path(TEST_SOURCE_DIR) / "tests" / "golden" / "motion_trace.jsonl";
  if (std::getenv("ZARN_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(golden.parent_path());
    // The temporary stream closes at the end of this statement, so the read below sees the whole
    // file.
    std::ofstream(golden, std::ios::binary) << all;
  }
  std::ifstream in(golden, std::ios::binary);
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(all, want.str());
}

}  // namespace
}  // namespace zarn::motion::trace_test
