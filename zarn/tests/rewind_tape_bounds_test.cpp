// The rewind tape over many frames: what a scripted scene costs, and how the time window and the
// memory budget fold old frames into the base states without losing where things were.
#include <gtest/gtest.h>

#include <map>

#include "zarn/src/rewind/tape.h"

namespace zarn::rewind_tape_bounds_test {
namespace {

using State = std::array<int32_t, 5>;

// Frame k at time k × dt: "still" never moves, "slide" moves right by one pixel a frame, "blink"
// is on screen every other frame.
void record(RewindTape& t, int k, double dt) {
  rewind_tape_begin(t, 400, 300, k * dt);
  rewind_tape_element(t, 1, "still", {0, 0, 1000, 1000, 1000});
  rewind_tape_element(t, 2, "slide", {k * 100, 500, 1000, 1000, 1000});
  if (k % 2 == 0) rewind_tape_element(t, 3, "blink", {0, 900, 500, 500, 500});
  rewind_tape_record(t);
}

// The base states with every kept frame played over them: where each slot is now.
std::map<uint32_t, State> replay(const RewindTape& t) {
  std::map<uint32_t, State> at;
  for (uint32_t s = 0; s < t.base.size(); ++s)
    if (t.base[s]) at[s] = *t.base[s];
  for (size_t k = 0; k < t.words.size();) {
    const uint32_t h = t.words[k++];
    if ((h & kRewindAllFields) == 0) {
      at.erase(h >> 5);
      continue;
    }
    State& s = at[h >> 5];
    for (int f = 0; f < 5; ++f)
      if (h & (1u << f)) s[f] = int32_t(t.words[k++]);
  }
  return at;
}

TEST(RewindTapeBounds, AScriptedSceneCostsOnlyItsChanges) {
  RewindTape t;
  for (int k = 0; k < 10; ++k) record(t, k, 1.0 / 60);
  ASSERT_EQ(t.frames.size(), 10u);
  // Frame 0: three full records. Then per frame the slide's header and x, and the blink either a
  // removal header or a full record again.
  const std::vector<uint64_t> expected{18, 3, 8, 3, 8, 3, 8, 3, 8, 3};
  for (size_t k = 0; k < t.frames.size(); ++k)
    EXPECT_EQ(t.frames[k].end - t.frames[k].start, expected[k]) << "frame " << k;
  EXPECT_EQ(t.words.size(), 65u);
  EXPECT_EQ(rewind_tape_bytes(t), 3u * 80 + 15 + 10 * 16 + 65 * 4);
}

TEST(RewindTapeBounds, TheWindowFoldsTheOldestFramesIntoTheBase) {
  RewindTape t;
  t.window = 2.0;
  std::map<uint32_t, State> live;
  for (int k = 0; k <= 20; ++k) {
    record(t, k, 0.5);
    // Every frame no older than the newest less the window stays; the rest are folded.
    ASSERT_GE(t.frames.front().time, k * 0.5 - 2.0) << k;
    EXPECT_LE(t.frames.size(), 5u) << k;
    EXPECT_EQ(t.frames.front().start, t.words_folded);
  }
  EXPECT_EQ(t.frames.size(), 5u);
  EXPECT_DOUBLE_EQ(t.frames.front().time, 8.0);
  ASSERT_TRUE(t.base[0]);
  EXPECT_EQ(*t.base[0], (State{0, 0, 1000, 1000, 1000})) << "the still element lives on in the base";
  const std::map<uint32_t, State> now = replay(t);
  ASSERT_EQ(now.size(), 3u) << "frame 20 shows the blink";
  EXPECT_EQ(now.at(1)[0], 2000);
  EXPECT_EQ(now.at(0), (State{0, 0, 1000, 1000, 1000}));
}

TEST(RewindTapeBounds, TheBudgetKeepsAtLeastTheNewestFrame) {
  RewindTape t;
  t.budget = 600;
  for (int k = 0; k < 50; ++k) {
    record(t, k, 1.0 / 60);
    ASSERT_GE(t.frames.size(), 1u);
    EXPECT_TRUE(rewind_tape_bytes(t) <= t.budget || t.frames.size() == 1) << k;
  }
  const std::map<uint32_t, State> now = replay(t);
  EXPECT_EQ(now.at(1)[0], 4900) << "folding loses nothing of the latest state";
  EXPECT_FALSE(now.count(2)) << "the blink was gone in the last frame";

  t.budget = 0;
  record(t, 50, 1.0 / 60);
  EXPECT_EQ(t.frames.size(), 1u) << "over budget, the newest frame still stays";
  EXPECT_TRUE(replay(t).count(2));
}

TEST(RewindTapeBoundsDeath, ACorruptRingStopsTheFold) {
  RewindTape t;
  t.window = 0.5;
  record(t, 0, 1.0);
  t.words[0] = (7u << 5) | 1;  // a slot the tape never had
  EXPECT_DEATH(record(t, 1, 1.0), "out of bounds access");
}

}  // namespace
}  // namespace zarn::rewind_tape_bounds_test
