// The tooltip's timing machine, case by case: every phase with every kind of signal, the timer
// check that shows a pending bubble, and what its effects do to the deadlines and bubbles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/runtime/input/tooltip.h"

namespace zarn::tooltip_timing_test {
namespace {

using namespace tooltip_phase;
using namespace tooltip_signal;

// Drives the tooltip's state machine with made-up times, so nothing here waits on a clock.
// tooltip_step takes a phase and a signal, changes the phase in place and returns the effects.
// tooltip_feed does the same on a whole TooltipState and also carries the effects out on the
// deadlines and bubbles. tooltip_needs_frames then says whether a state still needs frames at a
// given time. The two text functions turn phases and effects into short strings, so the expected
// results can be read straight from a table.
TooltipTarget target(const char* key, std::optional<uint64_t> region = std::nullopt) { return {key, region}; }

std::string text(const TooltipPhase& p) {
  auto n = [](double v) {
    std::string s = std::to_string(v);
    // std::to_string writes six decimals, and this keeps one by cutting, not rounding: 1.25 is
    // printed as "1.2".
    return s.substr(0, s.find('.') + 2);
  };
  if (const auto* w = std::get_if<Warm>(&p)) return "warm " + n(w->until);
  if (const auto* q = std::get_if<Pending>(&p)) return "pending " + q->target.key + "@" + n(q->since);
  if (const auto* s = std::get_if<Showing>(&p)) return "showing " + s->target.key + "@" + n(s->since);
  if (const auto* x = std::get_if<Suppressed>(&p)) return "suppressed " + x->target.key;
  // The phase left over once the other four have been ruled out.
  return "idle";
}

// Effects are joined in the order they were returned, so "hide, wake 3.5" also checks that hiding
// comes first. No effects give an empty string.
std::string text(const std::vector<TooltipEffect>& effects) {
  std::string out;
  for (const TooltipEffect& e : effects) {
    if (!out.empty()) out += ", ";
    if (const auto* w = std::get_if<tooltip_effect::WakeAt>(&e))
      out += "wake " + std::to_string(w->time).substr(0, 3);
    else
      out += "hide";
  }
  return out;
}

TEST(TooltipTiming, TheStepTable) {
  struct Row {
    TooltipPhase start;
    TooltipSignal signal;
    // How long after a bubble closes the next one may still show at once. With 0 there is no such
    // window.
    double reshow;
    const char* after;
    const char* effects;
  };
  const double delay = 0.5;
  // A wake-up is the hover time plus the delay: 1 + 0.5 = 1.5. With a reshow of 0.4, leaving at 3
  // gives "warm 3.4", and going straight to another target shows it without a wait. Outside and
  // NoTarget differ in one phase: a suppressed target stays suppressed after Outside but is
  // forgotten after NoTarget. Suppressing a target other than the current one acts like leaving.
  const std::vector<Row> rows = {
      // Input cancels only what is pending or shown; nothing else changes.
      {Idle{}, Activity{}, 0, "idle", ""},
      {Warm{2}, Activity{}, 0, "warm 2.0", ""},
      {Pending{1, target("a")}, Activity{}, 0, "suppressed a", ""},
      {Showing{1, target("a")}, Activity{}, 0, "suppressed a", "hide"},
      {Suppressed{target("a")}, Activity{}, 0, "suppressed a", ""},
      // Hovering starts the wait, or shows at once inside the reshow window.
      {Idle{}, Hover{target("a"), 1}, 0, "pending a@1.0", "wake 1.5"},
      {Warm{2}, Hover{target("a"), 1.5}, 0, "showing a@1.5", ""},
      {Warm{1}, Hover{target("a"), 1.5}, 0, "pending a@1.5", "wake 2.0"},
      {Pending{1, target("a")}, Hover{target("a"), 1.2}, 0, "pending a@1.0", ""},
      {Pending{1, target("a")}, Hover{target("a"), 1.5}, 0, "showing a@1.5", ""},
      {Pending{1, target("a")}, Hover{target("b"), 1.2}, 0, "pending b@1.2", "wake 1.7"},
      {Showing{1, target("a")}, Hover{target("a"), 3}, 0, "showing a@1.0", ""},
      {Showing{1, target("a")}, Hover{target("b"), 3}, 0, "pending b@3.0", "hide, wake 3.5"},
      {Showing{1, target("a")}, Hover{target("b"), 3}, 0.4, "showing b@3.0", "hide"},
      {Suppressed{target("a")}, Hover{target("a"), 3}, 0, "suppressed a", ""},
      {Suppressed{target("a")}, Hover{target("b"), 3}, 0, "pending b@3.0", "wake 3.5"},
      // Two regions of one element are two targets.
      {Pending{1, target("a", 1)}, Hover{target("a", 2), 1.2}, 0, "pending a@1.2", "wake 1.7"},
      // Leaving.
      {Showing{1, target("a")}, NoTarget{3}, 0, "idle", "hide"},
      {Showing{1, target("a")}, NoTarget{3}, 0.4, "warm 3.4", "hide"},
      {Warm{2}, NoTarget{1.5}, 0, "warm 2.0", ""},
      {Warm{2}, NoTarget{2.5}, 0, "idle", ""},
      {Pending{1, target("a")}, NoTarget{1.2}, 0, "idle", ""},
      {Suppressed{target("a")}, NoTarget{1.2}, 0, "idle", ""},
      {Showing{1, target("a")}, Outside{3}, 0, "idle", "hide"},
      {Suppressed{target("a")}, Outside{3}, 0, "suppressed a", ""},
      {Pending{1, target("a")}, Outside{1.2}, 0, "idle", ""},
      // Suppressing the current target, or another one.
      {Showing{1, target("a")}, Suppress{target("a"), 3}, 0, "suppressed a", "hide"},
      {Pending{1, target("a")}, Suppress{target("a"), 1.2}, 0, "suppressed a", ""},
      {Pending{1, target("a")}, Suppress{target("b"), 1.2}, 0, "idle", ""},
      {Showing{1, target("a")}, Suppress{target("b"), 3}, 0.4, "warm 3.4", "hide"},
      {Idle{}, Suppress{target("a"), 1}, 0, "idle", ""},
      {Warm{2}, Suppress{target("a"), 1}, 0, "warm 2.0", ""},
      {Warm{2}, Suppress{target("a"), 3}, 0, "idle", ""},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    // A copy, because tooltip_step overwrites the phase it is given and the rows are const. The
    // text of the start is taken before the call for the same reason.
    TooltipPhase phase = rows[i].start;
    const std::string before = text(phase);
    const std::vector<TooltipEffect> effects = tooltip_step(phase, rows[i].signal, delay, rows[i].reshow);
    EXPECT_EQ(text(phase), rows[i].after) << "row " << i << " from " << before;
    EXPECT_EQ(text(effects), rows[i].effects) << "row " << i << " from " << before;
  }
}

TEST(TooltipTiming, APendingBubbleShowsAtTheFirstFrameAtOrJustBeforeItsTime) {
  TooltipPhase phase = Pending{1, target("a")};
  // The bubble is due at 1 + 0.5 = 1.5, and 0.0001 s early is still too early. The phase carries
  // over to the next step, so its start must still be 1.0.
  tooltip_step(phase, Hover{target("a"), 1.4999}, 0.5, 0);
  EXPECT_EQ(text(phase), "pending a@1.0");
  tooltip_step(phase, Hover{target("a"), 1.4999995}, 0.5, 0);
  // The bubble counts from the frame that showed it, 1.4999995, not from the exact due time. The
  // text cuts that to 1.4.
  EXPECT_EQ(text(phase), "showing a@1.4") << "a microsecond early counts as due";
}

TEST(TooltipTiming, WakeUpsJoinTheDeadlinesOnceAndHidingHandsTheBubbleToTheFade) {
  TooltipState s;
  std::vector<double> deadlines;
  TooltipTiming timing;
  timing.fade_out = 0.2;
  tooltip_feed(s, deadlines, timing, false, 1, Hover{target("a"), 1});
  // Another target hovered at the same instant asks for the same wake-up.
  TooltipState other;
  tooltip_feed(other, deadlines, timing, false, 1, Hover{target("b"), 1});
  // Both states ask for 1 + 0.5 = 1.5 from the default delay, and the shared list holds it once.
  EXPECT_EQ(deadlines, (std::vector<double>{1.5}));

  tooltip_feed(s, deadlines, timing, false, 1.5, Hover{target("a"), 1.5});
  ASSERT_TRUE(std::holds_alternative<Showing>(s.phase));
  // The bubble and its visible record are filled in by hand, so that the next signal has something
  // to hide.
  s.shown = TooltipBubble{"More", {0, 0, 10, 10}, {0, 12, 40, 24}};
  s.visible = TooltipVisible{"More", {0, 12, 40, 24}};
  // Hiding clears both shown and visible, and moves the bubble to fading with the time of the
  // signal as the start of the fade.
  tooltip_feed(s, deadlines, timing, false, 2, NoTarget{2});
  EXPECT_FALSE(s.visible);
  EXPECT_FALSE(s.shown);
  ASSERT_TRUE(s.fading);
  EXPECT_EQ(s.fading->text, "More");
  EXPECT_EQ(s.fade_start, 2);

  // Without a fade (or with reduced motion) nothing is left fading, not even an older bubble.
  for (bool reduced : {false, true}) {
    TooltipState t;
    t.phase = Showing{1, target("a")};
    t.shown = TooltipBubble{"Close (Esc)", {}, {}};
    // An older bubble is still fading when the new one is hidden, and it has to go as well.
    t.fading = TooltipBubble{"older", {}, {}};
    TooltipTiming plain = timing;
    // Only one cause is active in each pass. With reduced motion fade_out stays at 0.2, so the
    // flag alone must clear the fading bubble.
    if (!reduced) plain.fade_out = 0;
    tooltip_feed(t, deadlines, plain, reduced, 3, Activity{});
    EXPECT_FALSE(t.fading) << (reduced ? "reduced motion" : "no fade");
    EXPECT_TRUE(std::holds_alternative<Suppressed>(t.phase));
  }
}

TEST(TooltipTiming, FramesAreNeededWhileWaitingAndWhileFading) {
  TooltipTiming timing;
  timing.fade_in = 0.2;
  timing.fade_out = 0.1;
  TooltipState s;
  // An idle state with nothing fading asks for no frames.
  EXPECT_FALSE(tooltip_needs_frames(s, timing, 0).needed);
  s.phase = Pending{1, target("a")};
  EXPECT_TRUE(tooltip_needs_frames(s, timing, 1.2).needed);
  // While a bubble is pending, the need ends at its due time, 1 + 0.5.
  EXPECT_EQ(tooltip_needs_frames(s, timing, 1.2).until, 1.5);
  // Uses the same tolerance as the step: half a microsecond early already counts as due, so there
  // is nothing left to wait for.
  EXPECT_FALSE(tooltip_needs_frames(s, timing, 1.4999995).needed);
  s.phase = Showing{2, target("a")};
  // The fade in runs from 2 for 0.2 s. Its end does not count: 2.1 still needs frames and 2.2 does
  // not.
  EXPECT_TRUE(tooltip_needs_frames(s, timing, 2.1).needed);
  EXPECT_FALSE(tooltip_needs_frames(s, timing, 2.2).needed);
  // The phase is idle again, so the frames are needed for the fading bubble alone, from 3 until 3
  // + 0.1.
  s.phase = Idle{};
  s.fading = TooltipBubble{};
  s.fade_start = 3;
  EXPECT_TRUE(tooltip_needs_frames(s, timing, 3.05).needed);
  EXPECT_FALSE(tooltip_needs_frames(s, timing, 3.1).needed);
}

}  // namespace
}  // namespace zarn::tooltip_timing_test
