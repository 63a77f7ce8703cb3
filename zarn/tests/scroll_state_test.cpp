// The scroll state's mode machine: which events change the mode and which flags, the end test,
// creation and the commit's reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn::scroll_state_test {
namespace {

using namespace scroll_event;

// The variant index picks the name, so this table must keep the order of the alternatives in the
// mode's variant. An alternative added there needs a name here, or the lookup runs past the array.
const char* mode_name(const ScrollState& s) {
  static const char* names[] = {"Free", "Pinned", "Fling", "Animating"};
  return names[s.mode.kind.index()];
}

// "Free" has no branch: it relies on a new ScrollState starting in Free mode. A misspelt name
// would therefore also give Free. The numbers are nonzero so that a fling or an animation has
// something to lose.
ScrollState in_mode(const std::string& mode) {
  ScrollState s;
  if (mode == "Pinned") s.mode.kind = scroll_mode::Pinned{};
  if (mode == "Fling") s.mode.kind = scroll_mode::Fling{500};
  if (mode == "Animating") s.mode.kind = scroll_mode::Animating{1, 300, 40};
  return s;
}

TEST(ScrollStateMachine, ModeEvents) {
  struct Case {
    const char* from;
    ScrollEvent event;
    const char* to;
  };
  // Release and Unpin mirror each other: Release ends a fling or an animation but leaves Pinned,
  // while Unpin ends only Pinned. LeftEnd frees every mode and ReachedEnd pins every mode. The
  // last three rows show flag events that must not touch the mode.
  const Case cases[] = {
      {"Free", Release{}, "Free"},
      {"Pinned", Release{}, "Pinned"},
      {"Fling", Release{}, "Free"},
      {"Animating", Release{}, "Free"},
      {"Free", LeftEnd{}, "Free"},
      {"Pinned", LeftEnd{}, "Free"},
      {"Fling", LeftEnd{}, "Free"},
      {"Animating", LeftEnd{}, "Free"},
      {"Free", ReachedEnd{}, "Pinned"},
      {"Pinned", ReachedEnd{}, "Pinned"},
      {"Fling", ReachedEnd{}, "Pinned"},
      {"Animating", ReachedEnd{}, "Pinned"},
      {"Free", Unpin{}, "Free"},
      {"Pinned", Unpin{}, "Free"},
      {"Fling", Unpin{}, "Fling"},
      {"Animating", Unpin{}, "Animating"},
      {"Fling", InputMoved{}, "Fling"},
      {"Pinned", FrameMoved{900}, "Pinned"},
      {"Animating", HoldUpdate{true}, "Animating"},
  };
  for (const Case& c : cases) {
    ScrollState s = in_mode(c.from);
    // Every core flag set, so that a mode change that loses one shows.
    s.mode.core = {123.0, true, true, true, true};
    const ScrollCore before = s.mode.core;
    // The split goes by position: the last four alternatives of ScrollEvent are held to leave the
    // whole core as it was. Adding or moving an event in that variant shifts the split, so the 4
    // has to be kept in step with it.
    const bool changes_flags = c.event.index() < std::variant_size_v<ScrollEvent> - 4;
    // The result only carries news for TakeMoved; for the events in this table it is false even
    // when the mode changes.
    EXPECT_FALSE(scroll_state_apply(s, c.event));
    EXPECT_STREQ(mode_name(s), c.to) << c.from << " event " << c.event.index();
    if (!changes_flags) {
      EXPECT_EQ(s.mode.core.end_offset, before.end_offset);
      EXPECT_EQ(s.mode.core.input_moved, before.input_moved);
      EXPECT_EQ(s.mode.core.moving, before.moving);
      EXPECT_EQ(s.mode.core.moved_latch, before.moved_latch);
      EXPECT_EQ(s.mode.core.held, before.held);
    }
  }
  // A fling that becomes free and comes back has lost its velocity.
  ScrollState s = in_mode("Fling");
  scroll_state_apply(s, Release{});
  // A speed of 0 still enters Fling mode. If it did not, the std::get below would throw instead of
  // reading a velocity.
  scroll_set_fling(s, 0);
  EXPECT_EQ(std::get<scroll_mode::Fling>(s.mode.kind).fling_velocity, 0);
}

// The defaulted comparison covers these four flags; end_offset is left out and has its own test
// below.
struct Flags {
  bool input_moved, moving, moved_latch, held;
  bool operator==(const Flags&) const = default;
};

Flags flags(const ScrollState& s) {
  const ScrollCore& c = s.mode.core;
  return {c.input_moved, c.moving, c.moved_latch, c.held};
}

TEST(ScrollStateMachine, CoreFlagEvents) {
  struct Case {
    const char* what;
    float fling;  // the mode is a fling at this speed when not 0
    std::vector<ScrollEvent> events;
    Flags after;
  };
  // FrameMoved uses up the input flag. In "hold lasts while sent", InputMoved lets
  // HoldUpdate{true} set held, then FrameMoved{0} clears input_moved and sets moving and the
  // latch, and the second HoldUpdate{true} keeps held although no input is left. The speed test is
  // strict and ignores the sign: 1.0 is rest, -1.01 moves.
  const Case cases[] = {
      {"input", 0, {InputMoved{}}, {true, false, false, false}},
      {"touch starts", 0, {MotionStarted{}}, {false, true, true, false}},
      {"touch step at rest keeps the latch",
       0,
       {MotionStarted{}, MotionSet{false}},
       {false, false, true, false}},
      {"touch step clears input", 0, {InputMoved{}, MotionSet{true}}, {false, true, true, false}},
      {"commit stops", 0, {MotionStarted{}, MotionStopped{}}, {false, false, true, false}},
      {"hold needs input", 0, {HoldUpdate{true}}, {false, false, false, false}},
      {"hold after input", 0, {InputMoved{}, HoldUpdate{true}}, {true, false, false, true}},
      {"hold lasts while sent",
       0,
       {InputMoved{}, HoldUpdate{true}, FrameMoved{0}, HoldUpdate{true}},
       {false, true, true, true}},
      {"hold ends on false",
       0,
       {InputMoved{}, HoldUpdate{true}, HoldUpdate{false}},
       {true, false, false, false}},
      {"an active fling holds", 1.01f, {HoldUpdate{true}}, {false, false, false, true}},
      {"a fling at 1 does not", 1.0f, {HoldUpdate{true}}, {false, false, false, false}},
      {"frame at 1 px/s is rest", 0, {FrameMoved{1.0f}}, {false, false, false, false}},
      {"frame above 1 px/s moves", 0, {FrameMoved{-1.01f}}, {false, true, true, false}},
      {"frame after input moves", 0, {InputMoved{}, FrameMoved{0}}, {false, true, true, false}},
      {"frame in an active fling moves", 1.01f, {FrameMoved{0}}, {false, true, true, false}},
      {"frame in a slow fling rests", 1.0f, {FrameMoved{0}}, {false, false, false, false}},
      {"a still frame keeps the latch",
       0,
       {MotionStarted{}, FrameMoved{0}},
       {false, false, true, false}},
  };
  for (const Case& c : cases) {
    ScrollState s;
    if (c.fling != 0) scroll_set_fling(s, c.fling);
    // The events run in order on one state and only the final flags are compared, so a row must
    // end with the event it is about.
    for (const ScrollEvent& e : c.events) scroll_state_apply(s, e);
    EXPECT_EQ(flags(s), c.after) << c.what;
  }
}

TEST(ScrollStateMachine, TakeMovedAndEndOffset) {
  ScrollState s;
  scroll_state_apply(s, MotionStarted{});
  // Here the result matters: TakeMoved returns the latch and clears it, so a movement is handed
  // out once and the second call gets false.
  EXPECT_TRUE(scroll_state_apply(s, TakeMoved{}));
  EXPECT_FALSE(scroll_state_apply(s, TakeMoved{}));
  EXPECT_TRUE(s.mode.core.moving);  // only the latch is taken

  scroll_state_apply(s, SetEndOffset{412.5});
  EXPECT_EQ(s.mode.core.end_offset, 412.5);
  // An event without a value clears the stored end offset rather than keeping 412.5.
  scroll_state_apply(s, SetEndOffset{});
  EXPECT_FALSE(s.mode.core.end_offset);
}

TEST(ScrollStateMachine, AtEnd) {
  struct Case {
    const char* from;
    double offset;
    bool allow;
    const char* to;
  };
  // The end has half a pixel of slack: with a maximum of 1000, 999.5 pins and 999.49 does not, and
  // a pinned viewport at 999.49 is let go. Being past the end, as at 1200, counts as being there.
  // With allow false the result is Free even exactly at the end, and an animation is ended too.
  const Case cases[] = {
      {"Free", 999.5, true, "Pinned"},   {"Free", 999.49, true, "Free"},
      {"Fling", 1000, true, "Pinned"},   {"Free", 1200, true, "Pinned"},
      {"Pinned", 999.5, true, "Pinned"}, {"Pinned", 999.49, true, "Free"},
      {"Pinned", 1000, false, "Free"},   {"Animating", 1000, false, "Free"},
  };
  for (const Case& c : cases) {
    ScrollState s = in_mode(c.from);
    s.max_offset = 1000;
    s.offset = c.offset;
    EXPECT_FALSE(scroll_state_at_end(s, c.allow));
    EXPECT_STREQ(mode_name(s), c.to) << c.from << " " << c.offset << " " << c.allow;
  }
}

TEST(ScrollStateMachine, CreationAndReset) {
  ScrollState plain = scroll_state_new(0, false, 800, 600);
  EXPECT_STREQ(mode_name(plain), "Free");
  EXPECT_FALSE(plain.x_reversed);
  // A first argument of 1 starts the viewport pinned, before any content has been measured; the
  // second becomes x_reversed.
  ScrollState sticky = scroll_state_new(1, true, 800, 600);
  EXPECT_STREQ(mode_name(sticky), "Pinned");
  EXPECT_TRUE(sticky.x_reversed);
  EXPECT_EQ(sticky.offset_motion.armed_at, 0);
  EXPECT_EQ(sticky.offset_motion.reset_viewport[1], 600);
  EXPECT_FALSE(sticky.at_end_reported);

  // The reset keeps a pinned viewport pinned and a fling no longer flings.
  for (const char* from : {"Pinned", "Fling"}) {
    ScrollState s = in_mode(from);
    s.offset = 700;
    s.max_offset = 900;
    s.painted_at_bottom = true;
    s.offset_motion.axis.position = 30;
    s.offset_motion.running = true;
    // Sets moving, so that the check after the reset shows it being cleared; a new state would
    // pass that check anyway. The fields above are given nonzero values for the same reason.
    scroll_state_apply(s, MotionStarted{});
    scroll_state_reset(s, 1024, 768);
    EXPECT_STREQ(mode_name(s), std::string(from) == "Pinned" ? "Pinned" : "Free");
    // Pinned survives as a mode only: the offset and the maximum go back to 0 for both modes.
    EXPECT_EQ(s.offset, 0);
    EXPECT_EQ(s.max_offset, 0);
    EXPECT_FALSE(s.painted_at_bottom);
    EXPECT_FALSE(s.mode.core.moving);
    EXPECT_EQ(s.offset_motion.axis.position, 0);
    EXPECT_FALSE(s.offset_motion.running);
    EXPECT_EQ(s.offset_motion.reset_viewport[0], 1024);
  }
}

}  // namespace
}  // namespace zarn::scroll_state_test
