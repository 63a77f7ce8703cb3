// The first-frame wait and the one reveal of a new window.
#include <gtest/gtest.h>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/window/first_frame.h"

namespace zarn::window_first_frame_test {
namespace {

using namespace std::chrono_literals;
using namespace first_frame_event;

const WindowInstant t0{50s};
constexpr std::optional<FirstFrameAct> kNone = std::nullopt;
// FirstFrameAct's flag tells the two acts apart: false shows the window, as Await, Expire and
// Finish answer, and true is the reveal that RevealNow answers.
constexpr std::optional<FirstFrameAct> kShow = FirstFrameAct{false};
constexpr std::optional<FirstFrameAct> kReveal = FirstFrameAct{true};

TEST(FirstFrame, RevealsOnceAtTheEarliestInstantAsked) {
  FirstFrame ff = first_frame_new(t0);
  EXPECT_EQ(std::get<WindowInstant>(ff.reveal_at), t0 + 1s);
  // The deadline is the minimum of the instants asked: of 1 s and 2 s it stays at 1 s, and the 300
  // ms asked next pulls it forward.
  EXPECT_EQ(first_frame_note(ff, RevealBy{t0 + 2s}), kNone);
  EXPECT_EQ(std::get<WindowInstant>(ff.reveal_at), t0 + 1s) << "a later instant keeps the earlier";
  first_frame_note(ff, RevealBy{t0 + 300ms});
  EXPECT_EQ(std::get<WindowInstant>(ff.reveal_at), t0 + 300ms);
  EXPECT_EQ(first_frame_next_wake(ff), t0 + 300ms);
  // The first RevealNow returns the act and closes reveal_at. From then on a second one gives
  // nothing and RevealBy can't open it again, so the window is revealed once.
  EXPECT_EQ(first_frame_note(ff, RevealNow{}), kReveal);
  EXPECT_EQ(first_frame_note(ff, RevealNow{}), kNone);
  first_frame_note(ff, RevealBy{t0});
  EXPECT_TRUE(std::holds_alternative<RevealClosed>(ff.reveal_at));
  EXPECT_EQ(first_frame_next_wake(ff), std::nullopt);

  // A default record has no deadline to compare with, so the first RevealBy sets it, even one as
  // late as 5 s.
  FirstFrame none;
  first_frame_note(none, RevealBy{t0 + 5s});
  EXPECT_EQ(std::get<WindowInstant>(none.reveal_at), t0 + 5s);
}

TEST(FirstFrame, AwaitStartsTheTwoSecondWaitAndAShownWindowShowsAtOnce) {
  FirstFrame ff = first_frame_new(t0);
  // Closing the reveal takes its 1 s deadline out of first_frame_next_wake, so the wake checked
  // further down can come from the 16 ms recheck.
  first_frame_note(ff, RevealNow{});
  EXPECT_EQ(first_frame_note(ff, Recheck{t0 + 1s}), kNone);
  EXPECT_EQ(ff.phase, FirstFramePhase::Idle) << "a recheck of an idle record does nothing";
  EXPECT_EQ(ff.check_at, std::nullopt);

  FirstFrame before = ff;
  // The last flag marks a window already shown: the answer is to show it at once, and the record
  // keeps its phase and awaiting as if nothing was asked.
  EXPECT_EQ(first_frame_note(ff, Await{t0, false, true}), kShow);
  EXPECT_EQ(ff.phase, before.phase);
  EXPECT_EQ(ff.awaiting, before.awaiting);

  EXPECT_EQ(first_frame_note(ff, Await{t0, false, false}), kNone);
  EXPECT_EQ(ff.phase, FirstFramePhase::Waiting);
  EXPECT_TRUE(ff.awaiting);
  EXPECT_EQ(ff.check_at, t0);
  EXPECT_EQ(ff.give_up_at, t0 + 2s);
  first_frame_note(ff, Recheck{t0 + 16ms});
  EXPECT_EQ(first_frame_next_wake(ff), t0 + 16ms);

  first_frame_note(ff, Presented{});
  EXPECT_EQ(ff.phase, FirstFramePhase::Done);
  EXPECT_EQ(ff.check_at, t0 + 16ms) << "kept";
  EXPECT_EQ(first_frame_note(ff, Await{t0 + 1s, false, false}), kShow) << "done: show normally";
  EXPECT_EQ(first_frame_note(ff, Await{t0 + 1s, true, false}), kNone);
  EXPECT_EQ(ff.phase, FirstFramePhase::Waiting) << "rearmed with a check instant";
}

TEST(FirstFrame, ExpireAndReleaseEndInDoneOnlyWhenHeld) {
  struct Case {
    const char* name;
    bool held;
    bool awaiting;
    std::optional<FirstFrameAct> result;
    FirstFramePhase phase;
  };
  for (const Case& c : {Case{"not held", false, true, kNone, FirstFramePhase::Idle},
                        Case{"held, awaiting", true, true, kShow, FirstFramePhase::Done},
                        Case{"held, not awaiting", true, false, kNone, FirstFramePhase::Done}}) {
    FirstFrame ff = first_frame_new(t0);
    first_frame_note(ff, Start{t0});
    if (c.held) first_frame_note(ff, Hold{});
    // Set by hand, so that holding and awaiting vary apart from each other: Hold decides whether
    // Expire reaches Done, awaiting whether it also answers with a show.
    ff.awaiting = c.awaiting;
    EXPECT_EQ(first_frame_note(ff, Expire{}), c.result) << c.name;
    EXPECT_EQ(ff.phase, c.phase) << c.name;
    EXPECT_EQ(ff.check_at, std::nullopt) << c.name;
    EXPECT_FALSE(ff.awaiting && c.held) << c.name;
  }

  FirstFrame ff = first_frame_new(t0);
  first_frame_note(ff, Await{t0, false, false});
  // Release drops awaiting, but without a Hold the phase stays Waiting; after Hold the same event
  // ends in Done and clears the check instant.
  first_frame_note(ff, Release{});
  EXPECT_EQ(ff.phase, FirstFramePhase::Waiting) << "released, not held: still waiting";
  EXPECT_FALSE(ff.awaiting);
  first_frame_note(ff, Hold{});
  first_frame_note(ff, Release{});
  EXPECT_EQ(ff.phase, FirstFramePhase::Done);
  EXPECT_EQ(ff.check_at, std::nullopt);

  FirstFrame fin = first_frame_new(t0);
  first_frame_note(fin, Await{t0, false, false});
  EXPECT_EQ(first_frame_note(fin, Finish{}), kShow);
  EXPECT_EQ(first_frame_note(fin, Finish{}), kNone);
  EXPECT_EQ(fin.phase, FirstFramePhase::Done);
}

TEST(FirstFrame, StartOnADoneRecordStaysDone) {
  FirstFrame ff = first_frame_new(t0);
  first_frame_note(ff, Presented{});
  first_frame_note(ff, Start{t0 + 1s});
  EXPECT_EQ(ff.phase, FirstFramePhase::Done);
  // The give-up instant still moves, to two seconds after the new start: 1 s + 2 s = 3 s.
  EXPECT_EQ(ff.give_up_at, t0 + 3s);
}

}  // namespace
}  // namespace zarn::window_first_frame_test

namespace zarn::window_first_frame_test {
namespace {

bool marked(const char* name) {
  for (const auto& m : trace_snapshot().marks)
    if (m.name == name) return true;
  return false;
}

// The marks are process-wide: the check runs in a child of its own.
TEST(FirstFramePresentedMark, TextCompleteWaitsForAPresentWithoutUnfinishedGlyphs) {
  // The overflow reported before the first present holds text.complete back, though that frame
  // counts as presented. No overflow comes before the second present, so the mark is recorded
  // then. A false step makes the child exit with 1.
  EXPECT_EXIT(
      {
        set_glyph_overflow();
        first_frame_presented_mark();
        const bool first = marked("frame.first.presented") && !marked("text.complete") && first_frame_presented();
        first_frame_presented_mark();
        std::exit(first && marked("text.complete") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::window_first_frame_test
