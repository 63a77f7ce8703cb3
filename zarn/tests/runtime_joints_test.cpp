// The runtime as the application's window drives it: a runtime set up as the window sets it up
// (its text context, viewport, scale and colour blending), window events routed into it the way
// the window host routes them, and every step taken by `frame_turn`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diag_child.h"
#include "app_window_fixture.h"
#include "turn_fixture.h"
#include "zarn/src/tooling/app_setup.h"
#include "zarn/src/rewind/tape.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/element_motion/geometry_motion.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/window/events.h"

namespace zarn::test::runtime_joints_test {
namespace {

// A button behind an open menu, as the header's buttons sit behind its menus.
struct MenuState {
  bool open = true;
  int behind = 0;
  int item = 0;
  int dismissed = 0;
};

El menu_view(MenuState& s) {
  El behind = on(fill(keyed(sized(100, 40), "behind")), &ElHandlers::on_press,
                 [](Cx& cx, const Interaction&) { ++cx_state<MenuState>(cx).behind; });
  std::vector<El> kids = {std::move(behind)};
  if (s.open) {
    El item = on(fill(keyed(sized(100, 30), "item")), &ElHandlers::on_press,
                 [](Cx& cx, const Interaction&) { ++cx_state<MenuState>(cx).item; });
    El menu = fill(at(keyed(column({std::move(item)}), "menu"), 200, 0));
    kids.push_back(el_on_dismiss(std::move(menu), Handler::make([](Cx& cx, const Interaction&) {
                                   MenuState& m = cx_state<MenuState>(cx);
                                   m.open = false;
                                   ++m.dismissed;
                                 })));
  }
  return keyed(column(std::move(kids)), "root");
}

TEST(RuntimeJoints, APressOutsideAnOpenMenuDismissesItAndClicksNothing) {
  AppWindow<MenuState> w(menu_view);
  ASSERT_TRUE(w.rt().input.modal.active());
  w.click(50, 20);
  w.settle();
  EXPECT_EQ(w.state().dismissed, 1);
  EXPECT_EQ(w.state().behind, 0) << "the press went to the button behind the menu";
  EXPECT_FALSE(w.state().open);
  EXPECT_FALSE(w.rt().input.modal.active()) << "the flags follow the commit that closed the menu";
  // Once the menu is gone the next click reaches the button.
  w.click(50, 20);
  EXPECT_EQ(w.state().behind, 1);
  // A press inside an open menu is delivered inside it.
  w.state().open = true;
  w.rt().rebuild_needed = true;
  w.settle();
  w.click(250, 10);
  EXPECT_EQ(w.state().item, 1);
  EXPECT_TRUE(w.state().open);
}

// A dialog: the dimmed backdrop covers the window and carries the dismiss handler.
struct DialogState {
  bool open = true;
  int dismissed = 0;
  int closed = 0;
};

El dialog_view(DialogState& s) {
  std::vector<El> kids = {fill(keyed(sized(100, 40), "content"))};
  if (s.open) {
    El close = on(fill(keyed(sized(80, 30), "close")), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
      DialogState& d = cx_state<DialogState>(cx);
      d.open = false;
      ++d.closed;
    });
    El card = fill(keyed(column({std::move(close)}), "card"));
    El scrim = at(keyed(sized(400, 300), "scrim"), 0, 0);
    scrim = el_fill(std::move(scrim), Color{0, 0, 0, 0.45f});
    scrim = el_on_dismiss(std::move(scrim), Handler::make([](Cx& cx, const Interaction&) {
                            DialogState& d = cx_state<DialogState>(cx);
                            d.open = false;
                            ++d.dismissed;
                          }));
    kids.push_back(el_child(std::move(scrim), std::move(card)));
  }
  return keyed(column(std::move(kids)), "root");
}

TEST(RuntimeJoints, APressOnADialogsBackdropDoesNothing) {
  AppWindow<DialogState> w(dialog_view);
  w.click(350, 250);
  w.settle();
  EXPECT_EQ(w.state().dismissed, 0);
  EXPECT_TRUE(w.state().open);
  // The dialog closes through its own button.
  const ElementRecord* close = w.find_key("close");
  ASSERT_TRUE(close);
  w.click((close->abs_rect[0] + close->abs_rect[2]) / 2, (close->abs_rect[1] + close->abs_rect[3]) / 2);
  w.settle();
  EXPECT_EQ(w.state().closed, 1);
  EXPECT_FALSE(w.state().open);
}

// Two fields; a press hides the first, and a key in the same turn runs after the barrier commit
// that lets the hidden one leave.
struct LeaveState {
  bool first = true;
};

El leave_view(LeaveState& s) {
  std::vector<El> kids;
  kids.push_back(on(keyed(sized(100, 20), "hide"), &ElHandlers::on_press,
                    [](Cx& cx, const Interaction&) { cx_state<LeaveState>(cx).first = false; }));
  if (s.first) kids.push_back(fill(el_focusable(keyed(sized(100, 20), "first"), true)));
  kids.push_back(fill(el_focusable(keyed(sized(100, 20), "second"), true)));
  return keyed(column(std::move(kids)), "root");
}

TEST(RuntimeJoints, AKeyRightAfterABarrierCommitCannotFocusALeavingElement) {
  AppWindow<LeaveState> w(leave_view);
  const ElementRecord* second = w.find_key("second");
  ASSERT_TRUE(second);
  const std::string second_path = second->key_path;
  w.d.focus(second_path);
  w.d.queue(interaction::Press{w.find_key("hide")->key_path, 0, 0});
  w.key(NamedKey::Tab);
  w.turn();
  ASSERT_FALSE(w.state().first);
  const ElementRecord* leaving = w.find_key("first");
  ASSERT_TRUE(leaving) << "the field leaves with its exit";
  const std::string* focused = focused_key(w.rt().input.focus);
  EXPECT_FALSE(focused && *focused == leaving->key_path) << "Tab focused the leaving field";
}

// A child lifted by its stacking order, then a view that drops the order while it grows.
struct OrderState {
  bool lifted = true;
};

El order_view(OrderState& s) {
  El a = fill(keyed(sized(100, 20), "a"));
  if (s.lifted) a.visual.decoration.mut().motion.stacking_order = 1;
  std::vector<El> kids = {std::move(a), fill(keyed(sized(100, 20), "b"))};
  if (!s.lifted)
    for (int i = 0; i < 4; ++i) kids.push_back(fill(keyed(sized(100, 20), "c" + std::to_string(i))));
  return keyed(column(std::move(kids)), "root");
}

TEST(RuntimeJoints, AViewThatDropsItsStackingOrderPaints) {
  AppWindow<OrderState> w(order_view);
  ASSERT_FALSE(w.rt().painting.paint_order.empty());
  w.state().lifted = false;
  w.rt().rebuild_needed = true;
  w.settle();
  EXPECT_TRUE(w.rt().painting.paint_order.empty()) << "document order again";
  EXPECT_TRUE(w.find_key("c3"));
  EXPECT_EQ(w.rt().painting.paint->visible.size(), w.rt().build.elements.size());
}

// A column of boxes and a text that fill the window's width.
struct Plain {};

El resize_view(Plain&) {
  std::vector<El> kids;
  for (int i = 0; i < 6; ++i) kids.push_back(fill(keyed(sized(-1, 30), "row" + std::to_string(i))));
  kids.push_back(el_wrap(keyed(text_from_string("A label that wraps when the window narrows"), "label"), true));
  return keyed(column(std::move(kids)), "root");
}

TEST(RuntimeJoints, AResizeTakesTheRelayoutRouteAndMatchesAFullBuild) {
  AppWindow<Plain> w(resize_view, 400, 300);
  const uint32_t builds = w.d.builds;
  w.route(Resized{260, 200});
  w.settle();
  EXPECT_EQ(w.d.builds, builds) << "the view ran again for a resize";
  EXPECT_EQ(w.rt().request.viewport_w, 260.0f);

  AppWindow<Plain> full(resize_view, 260, 200);
  ASSERT_EQ(w.rt().build.elements.size(), full.rt().build.elements.size());
  for (size_t i = 0; i < full.rt().build.elements.size(); ++i) {
    const ElementRecord& a = w.rt().build.elements[i];
    const ElementRecord& b = full.rt().build.elements[i];
    EXPECT_EQ(a.key_path, b.key_path);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.abs_rect[k], b.abs_rect[k]) << a.key_path << " edge " << k;
  }
}

// Two boxes at the same place, the later one faded out; a press asks what lies under a point.
struct QueryState {
  std::vector<std::string> answers;
  int asked = 0;
};

El query_view(QueryState&) {
  El under = fill(at(keyed(sized(100, 100), "under"), 0, 0));
  El faded = fill(at(keyed(sized(100, 100), "faded"), 0, 0));
  faded.visual.opacity = 0;
  El ask = on(at(keyed(sized(50, 50), "ask"), 300, 200), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
    QueryState& s = cx_state<QueryState>(cx);
    ++s.asked;
    for (bool invisible : {false, true}) {
      ElementQuery q;
      q.x = 50;
      q.y = 50;
      q.include_invisible = invisible;
      q.callback = std::make_shared<ElementQueryCell>();
      q.callback->fn = [&s](const std::optional<ElementAnswer>& a, ElementQueryHost&) {
        s.answers.push_back(a && a->key ? *a->key : "none");
      };
      cx.effects.element_queries.push_back(std::move(q));
    }
  });
  return keyed(column({std::move(under), std::move(faded), std::move(ask)}), "root");
}

TEST(RuntimeJoints, AnOpacityZeroElementIsNotFoundByAPointQuery) {
  AppWindow<QueryState> w(query_view);
  w.click(320, 220);
  w.settle();
  ASSERT_EQ(w.state().asked, 1);
  EXPECT_EQ(w.state().answers, (std::vector<std::string>{"under", "faded"}));
}

// The budget is decided once per process: the line is checked in a child with it set. The view
// takes its time, so the commit's phases carry real figures.
TEST(RuntimeJoints, BudgetChild) {
  if (!diag_child_case()) GTEST_SKIP() << "runs only as the child of TheBudgetLinesPhasesAddUp";
  AppWindow<Plain> w([](Plain& p) {
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
    return resize_view(p);
  });
  w.rt().rebuild_needed = true;
  w.turn();
  _exit(kCaseHeld);
}

TEST(RuntimeJoints, TheBudgetLinesPhasesAddUp) {
  const std::string err = ::testing::TempDir() + "/joints-budget.txt";
  ASSERT_EQ(run_diag_child("RuntimeJoints.BudgetChild", "budget", {{"ZARN_COMMIT_BUDGET_MS", "1"}}, err), kCaseHeld);
  std::stringstream text;
  text << std::ifstream(err).rdbuf();
  const std::regex line(R"(zarn: commit took ([0-9.]+) ms, over ZARN_COMMIT_BUDGET_MS=1: view ([0-9.]+), layout )"
                        R"(([0-9.]+) \(text ([0-9.]+)\), apply ([0-9.]+) ms)");
  std::smatch m;
  const std::string s = text.str();
  ASSERT_TRUE(std::regex_search(s, m, line)) << s;
  const double total = std::stod(m[1]), view = std::stod(m[2]), layout = std::stod(m[3]), apply = std::stod(m[5]);
  EXPECT_GE(view, 12.0) << s;
  EXPECT_GT(layout, 0.0) << s;
  EXPECT_GE(apply, 0.0) << s;  // a quick apply rounds to 0.0
  // Rounded to tenths, the phases lie within the commit and make up nearly all of it.
  EXPECT_LE(view + layout + apply, total + 0.3) << s;
  EXPECT_GE(view + layout + apply, total * 0.8) << s;
}

// Pulsing boxes: one on screen now, one whose loop starts later, one out of the window.
struct LoopView {
  double delay = 0;
  float x = 0;
};

El loop_view(LoopView& s) {
  El e = fill(at(keyed(sized(40, 40), "pulse"), s.x, 0));
  motion::LoopSpec spec;
  spec.curve = motion::LoopPulse{0.3f, 1.0f};
  spec.period = 1;
  spec.delay = s.delay;
  e.props.mut().loop = std::make_shared<const motion::LoopSpec>(spec);
  return keyed(column({std::move(e)}), "root");
}

bool has_deadline_near(const Runtime& rt, double t) {
  return std::any_of(rt.deadlines.begin(), rt.deadlines.end(), [&](double d) { return std::fabs(d - t) < 0.05; });
}

TEST(RuntimeJoints, ALoopOnScreenKeepsFramesComingAndOneThatStartsLaterWakesTheWindowThen) {
  {
    AppWindow<LoopView> w([](LoopView& s) { return loop_view(s); });
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(w.turn()) << "a running loop on screen needs every frame";
  }
  {
    AppWindow<LoopView> w([](LoopView& s) {
      s.delay = 2;
      return loop_view(s);
    });
    const double start = w.rt().now;
    EXPECT_FALSE(w.turn()) << "a loop that waits asks for no frames";
    EXPECT_TRUE(has_deadline_near(w.rt(), start + 2)) << "it wakes the window when it starts";
    // At its start the loop runs and frames come again.
    w.d.turn(0, 2.1 - (w.rt().now - start));
    EXPECT_TRUE(w.turn());
  }
  {
    AppWindow<LoopView> w([](LoopView& s) {
      s.x = 1000;
      return loop_view(s);
    });
    EXPECT_FALSE(w.turn()) << "a loop nobody can see asks for nothing";
  }
}

// A scroll viewport whose content a handler moves directly.
El scroll_view(Plain&) {
  std::vector<El> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(fill(keyed(sized(-1, 30), "r" + std::to_string(i))));
  El jump = on(fill(at(keyed(sized(40, 40), "jump"), 340, 0)), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
    ScrollToRequest r;
    r.key_path = "root/scroll/content";
    r.y = 200;
    cx.effects.scroll_to_requests.push_back(std::move(r));
  });
  return keyed(column({viewport("scroll", 200, keyed(column(std::move(rows)), "content")), std::move(jump)}), "root");
}

TEST(RuntimeJoints, AViewportsWaitingTimerWakesTheWindowInsteadOfAskingForFrames) {
  AppWindow<Plain> w(scroll_view);
  const ElementRecord* jump = w.find_key("jump");
  ASSERT_TRUE(jump);
  w.click(jump->abs_rect[0] + 20, jump->abs_rect[1] + 20);
  const ElementRecord* vp = w.find_key("scroll");
  ASSERT_TRUE(vp);
  const ScrollState& s = w.rt().build.scroll.states.at(vp->node_id);
  EXPECT_EQ(s.offset, 200.0);
  ASSERT_TRUE(s.wake_at) << "a direct move waits a moment before it counts as settled";
  const double due = s.wake_at->time;
  EXPECT_TRUE(has_deadline_near(w.rt(), due));
  EXPECT_TRUE(motion_needs_frame(runtime_geometry_motion_view(w.rt()))) << "positions are not trusted while it waits";
  EXPECT_FALSE(motion_needs_frame(runtime_geometry_motion_view(w.rt()), false));
  EXPECT_FALSE(w.turn()) << "the wait asks for no frames";
  w.d.turn(0, due - w.rt().now + 0.01);
  EXPECT_FALSE(s.wake_at) << "the wake-up came";
}

// A press hands the runtime a rewind tape, a second one takes it away.
struct TapeState {
  std::shared_ptr<RewindTape> tape;
  int presses = 0;
};

El tape_view(TapeState&) {
  El b = on(fill(keyed(sized(60, 30), "record")), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
    TapeState& t = cx_state<TapeState>(cx);
    if (t.presses++ == 0) {
      t.tape = std::make_shared<RewindTape>();
      cx.effects.rewind_tape = t.tape;
    } else {
      cx.effects.rewind_tape = std::shared_ptr<RewindTape>();
    }
  });
  return keyed(column({std::move(b), fill(keyed(sized(100, 20), "card"))}), "root");
}

TEST(RuntimeJoints, AHandlersRewindTapeRecordsTheFramesFromItsTurnOn) {
  AppWindow<TapeState> w(tape_view);
  w.click(30, 15);
  ASSERT_TRUE(w.state().tape);
  EXPECT_EQ(w.rt().painting.rewind_tape, w.state().tape);
  for (int i = 0; i < 3; ++i) w.turn();
  const size_t frames = w.state().tape->frames.size();
  EXPECT_GE(frames, 4u);
  EXPECT_TRUE(std::count(w.state().tape->names.begin(), w.state().tape->names.end(), "card"));
  w.click(30, 15);
  EXPECT_FALSE(w.rt().painting.rewind_tape) << "an empty handle stops the recording";
  w.turn();
  EXPECT_LE(w.state().tape->frames.size(), frames + 2);
}

// A window that has to settle builds afresh, even on a turn that only resized it.
TEST(RuntimeJoints, AWindowThatSettlesIsBuiltAfreshEvenWhenOnlyItsSizeChanged) {
  AppWindow<Plain> w(resize_view, 400, 300);
  const uint32_t builds = w.d.builds;
  w.route(Resized{380, 300});
  w.rt().settle_needed = true;
  w.turn();
  EXPECT_GT(w.d.builds, builds) << "the relayout route skipped the view";
}

}  // namespace
}  // namespace zarn::test::runtime_joints_test
