#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>

#include "turn_fixture.h"
#include "zarn-base/src/color.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/runtime/elements/notifier.h"
#include "zarn/src/live/live_motion.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/runtime/interaction/marks.h"
#include "zarn/src/runtime/interaction/apply_requests.h"
#include "zarn/src/runtime/interaction/turn_services.h"

namespace zarn::test::runtime_turn_test {
namespace {

using nlohmann::json;

// The run's records, also written beside the test's other outputs for a person to read.
void write_log(const json& log, const std::string& name) {
  const char* dir = std::getenv("TEST_UNDECLARED_OUTPUTS_DIR");
  std::filesystem::path base = dir ? dir : std::filesystem::temp_directory_path() / "zarn-turns";
  std::filesystem::create_directories(base);
  std::ofstream(base / (name + ".json")) << json_text_pretty(log) << "\n";
}

json commits_of(const json& log) {
  json out = json::array();
  for (const json& t : log) out.push_back(t["commits"]);
  return out;
}

struct Clicks {
  int clicks = 0;
  std::vector<int> keys_seen;  // the click count the key's handler was built with
};

El clicks_view(Clicks& s) {
  El ok = on(keyed(sized(100, 30), "ok"), &ElHandlers::on_press,
             [](Cx& cx, const Interaction&) { ++cx_state<Clicks>(cx).clicks; });
  El field = on(el_focusable(keyed(sized(100, 30), "field"), true), &ElHandlers::on_key,
                [built = s.clicks](Cx& cx, const Interaction&) { cx_state<Clicks>(cx).keys_seen.push_back(built); });
  return keyed(column({std::move(ok), std::move(field)}), "root");
}

Interaction enter_key() {
  interaction::KeyStroke k;
  k.event.key = key::Enter{};
  return k;
}

TEST(RuntimeTurn, AClickThenAKeyCommitsBeforeTheKeyReachesTheRebuiltTree) {
  TurnDriver<Clicks> d(clicks_view);
  d.turn();
  d.focus("root/field");
  d.queue(interaction::Press{"root/ok", 0, 0});
  d.queue(enter_key());
  d.turn();
  // A key with nothing pending commits nothing before it.
  d.queue(enter_key());
  d.turn();
  d.turn();
  write_log(d.log, "click_then_key");

  EXPECT_EQ(d.state.clicks, 1);
  EXPECT_EQ(d.state.keys_seen, (std::vector<int>{1, 1})) << "the key met the tree built after the click";
  EXPECT_EQ(commits_of(d.log), json::parse(R"([["dirty"], ["input|route", "input"], ["input"], []])"));
  EXPECT_EQ(d.log[3]["next_frame"], false);
  EXPECT_EQ(d.rt.commit_count(), 4u);
  EXPECT_EQ(d.rt.commit_reasons, commit_reason::kDirty | commit_reason::kInput | commit_reason::kRoute);
}

struct Lit {
  int lit = -1;
};

constexpr Color kDim{0.2f, 0.2f, 0.2f, 1};
constexpr Color kLit{0.9f, 0.6f, 0.1f, 1};

El lit_rows(Lit& s) {
  std::vector<El> rows;
  for (int i = 0; i < 12; ++i) {
    El r = keyed(sized(-1, 20), "row-" + std::to_string(i));
    r.visual.background = i == s.lit ? kLit : kDim;
    rows.push_back(on(std::move(r), &ElHandlers::on_press, [i](Cx& cx, const Interaction&) { cx_state<Lit>(cx).lit = i; }));
  }
  return keyed(column(std::move(rows)), "root");
}

// A click that lights one row of a list: the rows it leaves as they were rest, the rows it
// changes animate to their new colour and settle there.
TEST(RuntimeTurn, AClickAnimatesTheRowsItChangesAndLeavesTheRestAtRest) {
  TurnDriver<Lit> d(lit_rows);
  d.turn();
  // What a row's fill shows now: its colour track's value, or the node's own (encoded) fill.
  auto fill_is = [&](int i, Color want) {
    const motion::NodeId id{d.find("root/row-" + std::to_string(i))->node_id};
    if (auto c = motion::prop_value_color(d.rt.commit.scene, id, motion::PropId::FillColor))
      return std::fabs(c->r - want.r) < 1e-3f && std::fabs(c->g - want.g) < 1e-3f && std::fabs(c->b - want.b) < 1e-3f;
    const motion::SceneNode& n = d.rt.commit.scene.nodes[*motion::scene_node_index(d.rt.commit.scene, id)];
    return std::fabs(n.fill.r - srgb_encode(want.r)) < 1e-3f && std::fabs(n.fill.g - srgb_encode(want.g)) < 1e-3f &&
           std::fabs(n.fill.b - srgb_encode(want.b)) < 1e-3f;
  };
  struct Click {
    int row;
    std::vector<int> changed;
    uint64_t at_rest;  // a row that animated keeps its settled track and takes its steps
  };
  for (const Click& c : {Click{7, {7}, 12}, Click{3, {3, 7}, 11}, Click{3, {}, 11}}) {
    d.rt.commit.stats = {};
    d.queue(interaction::Press{"root/row-" + std::to_string(c.row), 0, 0});
    d.turn();
    ASSERT_EQ(d.state.lit, c.row);
    EXPECT_EQ(d.rt.commit.stats.at_rest, c.at_rest) << "click on " << c.row;
    for (int i : c.changed) {
      const motion::NodeId id{d.find("root/row-" + std::to_string(i))->node_id};
      const std::optional<uint32_t> t = motion::store_find_track(d.rt.commit.scene.store, id, motion::PropId::FillColor);
      EXPECT_TRUE(t && d.rt.commit.scene.store.active_pos[*t] != motion::kNone) << "row " << i << " animates";
    }
    for (int k = 0; k < 600 && d.turn(); ++k) {
    }
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(fill_is(i, i == c.row ? kLit : kDim)) << "row " << i << " settles";
  }
}

TEST(RuntimeTurn, TwoKeysAfterOneChangeCommitOnceBeforeTheFirst) {
  TurnDriver<Clicks> d(clicks_view);
  d.turn();
  d.focus("root/field");
  d.queue(interaction::Press{"root/ok", 0, 0});
  d.queue(enter_key());
  d.queue(enter_key());
  d.turn();
  // The first key's handler changed the state, so the second key gets a commit of its own.
  EXPECT_EQ(commits_of(d.log)[1], json::parse(R"(["input|route", "input|route", "input"])"));
  EXPECT_EQ(d.state.keys_seen, (std::vector<int>{1, 1}));
}

struct Timed {
  std::vector<double> controller_times;
};

std::vector<double> rounded(const std::vector<double>& v) {
  std::vector<double> out;
  for (double t : v) out.push_back(std::round(t * 1e6) / 1e6);
  return out;
}

TEST(RuntimeTurn, CatchUpTurnsRunAtDeadlinesNeverCloserThanAFrame) {
  struct Case {
    std::vector<double> deadlines;
    double step;
    std::vector<double> turns;
  };
  const std::vector<Case> cases = {
      {{}, 0.1, {0.1}},
      {{0.005}, 0.1, {0.016667, 0.1}},
      {{0.02, 0.03, 0.05}, 0.1, {0.02, 0.036667, 0.053334, 0.1}},
      {{0.1}, 0.1, {0.1}},      // a deadline equal to the target is the final turn's
      {{0.0}, 0.0, {0.0}},      // both portions 0: the clock stays, a turn still runs
      {{0.2}, 0.1, {0.1}},      // later than the step: waits
  };
  for (const Case& c : cases) {
    TurnDriver<Timed> d([](Timed&) { return keyed(sized(10, 10), "root"); });
    std::vector<double> times;
    d.rt.controller = [&times](Cx&, double now) {
      times.push_back(now);
      return false;
    };
    for (double t : c.deadlines) deadline_insert(d.rt.deadlines, t);
    d.turn(0, c.step);
    EXPECT_EQ(rounded(times), c.turns) << "step " << c.step << " deadlines " << c.deadlines.size();
  }
}

TEST(RuntimeTurn, DeadlinesEqualToTheClockAreDueAndStoredOnce) {
  std::vector<double> list;
  deadline_insert(list, 0.5);
  deadline_insert(list, 0.25);
  deadline_insert(list, 0.5);
  deadline_insert(list, -0.0);
  deadline_insert(list, 0.0);
  EXPECT_EQ(list, (std::vector<double>{0.0, 0.25, 0.5}));
  EXPECT_FALSE(std::signbit(list.front())) << "a negative zero is kept as zero";

  TurnDriver<Timed> d([](Timed&) { return keyed(sized(10, 10), "root"); });
  d.rt.deadlines = {kFrame, 1.0};
  d.turn(0, kFrame);
  EXPECT_EQ(d.rt.deadlines, (std::vector<double>{1.0})) << "the deadline at the clock was due";
  EXPECT_EQ(d.log[0]["wake"], 1.0);
}

TEST(RuntimeTurn, CatchUpSplitsTheCatchUpPortionAndQueuesInputLast) {
  TurnDriver<Clicks> d(clicks_view);
  d.turn();
  std::vector<double> catch_ups;
  d.rt.controller = [&](Cx&, double) {
    catch_ups.push_back(d.rt.catch_up_step);
    return false;
  };
  const double start = d.rt.now;
  d.rt.deadlines = {start + 0.001, start + 0.02, start + 0.04};
  d.queue(interaction::Press{"root/ok", 0, 0});
  d.rt.catch_up_step = 0;
  d.turn(0.03, 0.1);
  // The catch-up portion goes to the first turns until used up: 0.016667, then 0.013333.
  ASSERT_EQ(catch_ups.size(), 4u);
  EXPECT_NEAR(catch_ups[0], 0.016667, 1e-6);
  EXPECT_NEAR(catch_ups[1], 0.013333, 1e-6);
  EXPECT_EQ(catch_ups[2], 0.0f) << "nothing more after the budget is used";
  EXPECT_EQ(catch_ups[3], 0.0f);
  EXPECT_EQ(d.state.clicks, 1) << "the press waited for the final turn";
  EXPECT_NEAR(d.rt.now, start + 0.13, 1e-9);
}

TEST(RuntimeTurn, ALongVirtualStepRunsABoundedNumberOfTurns) {
  TurnDriver<Timed> d([](Timed&) { return keyed(sized(10, 10), "root"); });
  uint32_t turns = 0;
  d.rt.controller = [&](Cx& cx, double) {
    ++turns;
    // Asks for a wake-up every frame, as an animation that never ends would.
    cx.effects.wakeups.push_back(Nanos(1));
    return false;
  };
  d.rt.deadlines = {0.001};
  d.turn(0, 3600.0);
  EXPECT_EQ(turns, kMaxCatchUpTurns + 1);
  EXPECT_NEAR(d.rt.now, 3600.0, 1e-6);
}

TEST(RuntimeTurn, TheRealClockRunsOneTurnWhateverIsDue) {
  TurnDriver<Timed> d([](Timed&) { return keyed(sized(10, 10), "root"); });
  uint32_t turns = 0;
  d.rt.controller = [&](Cx&, double) {
    ++turns;
    return false;
  };
  d.rt.clock_origin = monotonic_now();
  d.rt.deadlines = {0.001, 0.002, 0.003};
  d.turn(0, 1.0);
  EXPECT_EQ(turns, 1u);
}

// A scene on the playground's stage runs its due trigger actions on its own state, earliest
// first, and asks for frames while actions wait.
TEST(RuntimeTurn, AShownScenesDueTriggerActionsRunOnItsOwnStateAndWakeForTheRest) {
  struct Scene {
    std::vector<int> ran;
  };
  TurnDriver<Timed> d([](Timed&) { return keyed(sized(10, 10), "root"); });
  auto scene = std::make_shared<Scene>();
  auto& s = *(d.rt.playground_state = std::make_unique<PlaygroundState>());
  s.mode = PlaygroundMode::SceneLive;
  s.scene_instance = SceneInstance{OwnedState{scene, &typeid(Scene)}, {}};
  auto action = [](int n) {
    return std::make_shared<const std::function<void(HandlerState)>>(
        [n](HandlerState h) { static_cast<Scene*>(h.object)->ran.push_back(n); });
  };
  s.scene_instance->pending = {{0.0005, action(2)}, {1e6, action(3)}, {0.0, action(1)}};
  d.turn(0, kFrame);
  EXPECT_EQ(scene->ran, (std::vector<int>{1, 2}));
  ASSERT_EQ(s.scene_instance->pending.size(), 1u);
  EXPECT_NE(d.log[0]["wake"], nullptr) << "the waiting action keeps the stage live";
  EXPECT_EQ(commits_of(d.log)[0], json::parse(R"(["poll|dirty"])"));
  s.scene_instance->pending.clear();
  d.turn(0, kFrame);
  EXPECT_EQ(d.log[1]["wake"], nullptr) << "nothing waits: no frame of its own";
}

struct Moving {
  int builds = 0;
  int clicks = 0;
};

// A box that the view puts one pixel lower at every build, under a layout read of it.
El moving_view(Moving& s) {
  ++s.builds;
  El ok = on(keyed(sized(100, 30), "ok"), &ElHandlers::on_press,
             [](Cx& cx, const Interaction&) { ++cx_state<Moving>(cx).clicks; });
  return keyed(column({sized(10, float(s.builds)), keyed(sized(50, 20), "box"), std::move(ok)}), "root");
}

TEST(RuntimeTurn, CommitsThatOnlyLayoutReadsCauseStopAfterFour) {
  TurnDriver<Moving> d(moving_view);
  // The view reads the box; the commit settles the read, and the box then moves by one pixel
  // after every turn as if something laid it out again.
  d.rt.request.root_view = [&d](void* s, ViewCx& cx) {
    ++d.builds;
    view_layout_read(cx, "root/box");
    return moving_view(*static_cast<Moving*>(s));
  };
  auto turn = [&] {
    d.turn();
    for (ElementRecord& r : d.rt.build.elements) {
      if (r.key_path != "root/box") continue;
      r.abs_rect[1] += 1;
      r.abs_rect[3] += 1;
    }
  };
  for (int i = 0; i < 7; ++i) turn();
  d.queue(interaction::Press{"root/ok", 0, 0});
  turn();
  turn();
  write_log(d.log, "layout_reads");
  EXPECT_EQ(commits_of(d.log), json::parse(R"([["dirty"], ["read"], ["read"], ["read"], ["read"], [], [],
                                               ["input"], ["read"]])"))
      << "a commit for another reason lets the reads run again";
}

TEST(RuntimeTurn, DroppedFilesWaitForTheTreeThatReflectsAPendingChange) {
  struct Drops {
    int drops = 0;
    int built_drops = -1;  // the drop count the root's handler was built with
  };
  TurnDriver<Drops> d([](Drops& s) {
    return on(keyed(sized(10, 10), "root"), &ElHandlers::on_press,
              [&s](Cx&, const Interaction&) { s.built_drops = s.drops; });
  });
  d.turn();
  d.rt.rebuild_needed = true;
  d.queue(interaction::DropFiles{0, Point{1, 1}, {"/tmp/a"}});
  d.queue(interaction::Press{"root", 0, 0});
  d.turn();
  EXPECT_EQ(d.state.built_drops, 0) << "the press is dispatched now";
  EXPECT_TRUE(d.rt.run_again);
  ASSERT_EQ(d.rt.input.interactions.size(), 1u);
  EXPECT_TRUE(d.rt.input.interactions[0].interaction.get_if<interaction::DropFiles>());
  // The next turn dispatches it even with another change pending: no second deferral.
  d.rt.rebuild_needed = true;
  d.turn(0, 0);
  EXPECT_FALSE(d.rt.run_again);
  EXPECT_TRUE(d.rt.input.interactions.empty());
}

TEST(RuntimeTurn, ACallbackThatAsksAgainEveryTimeRunsOneTurnMoreAndWaitsForTheNextFrame) {
  struct Asks {
    int answers = 0;
  };
  TurnDriver<Asks> d([](Asks&) { return keyed(sized(10, 10), "root"); });
  d.turn();
  std::function<void(ElementQueryHost&)> ask;
  ask = [&](ElementQueryHost& host) {
    ElementQuery q;
    q.target = "root";
    q.callback = std::make_shared<ElementQueryCell>();
    q.callback->fn = [&](const std::optional<ElementAnswer>&, ElementQueryHost& h) {
      ++d.state.answers;
      ask(h);
    };
    host.pending.push_back(std::move(q));
  };
  ask(d.rt.element_queries);
  // The host's contract: a turn that leaves run_again set is run again at once.
  int turns = 0;
  do {
    d.turn(0, 0);
    ++turns;
  } while (d.rt.run_again && turns < 100);
  EXPECT_EQ(turns, 2);
  EXPECT_EQ(d.state.answers, 2);
  EXPECT_EQ(d.log.back()["wake"], d.log.back()["now"]) << "the next frame answers the rest";
  d.turn();
  EXPECT_EQ(d.state.answers, 3);
}

TEST(RuntimeTurn, HostDragEndsBecomeDragEndsBeforeTheNextDragStart) {
  struct Drags {
    std::vector<std::string> ends;
  };
  TurnDriver<Drags> d([](Drags&) {
    return on(keyed(sized(10, 10), "root"), &ElHandlers::on_drag_end, [](Cx& cx, const Interaction& i) {
      cx_state<Drags>(cx).ends.push_back(i.get_if<interaction::DragEnd>()->key);
    });
  });
  d.turn();
  d.rt.open_drags = 1;
  d.rt.host_drag_ends->notices.push_back({"root", 0, 1});
  d.rt.finished_drag = FinishedDrag{"root", {"/tmp/a"}, std::nullopt, std::nullopt};
  d.turn();
  EXPECT_EQ(d.state.ends, (std::vector<std::string>{"root", "root"}));
  EXPECT_EQ(d.rt.open_drags, 0u);
  EXPECT_FALSE(d.rt.finished_drag);
  EXPECT_TRUE(d.rt.host_drag_ends->notices.empty());
}

TEST(RuntimeTurn, HeadlessRunsKeepTheUrlsHandlersOpenInRequestOrder) {
  TurnDriver<Clicks> d([](Clicks&) {
    return on(keyed(sized(10, 10), "root"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
      cx.effects.urls.push_back({"https://example.org/a", false});
      cx.effects.urls.push_back({"https://example.org/b", false});
    });
  });
  d.turn();
  d.queue(interaction::Press{"root", 0, 0});
  d.turn();
  d.turn();
  EXPECT_EQ(d.rt.opened_urls, (std::vector<std::string>{"https://example.org/a", "https://example.org/b"}));
}

TEST(RuntimeTurn, ACallbackOutsideTheTurnActsOnItsRequestsAtOnceAndRebuildsNextTurn) {
  TurnDriver<Clicks> d(clicks_view);
  d.turn();
  d.rt.now = 2.5;
  double seen = -1;
  runtime_invoke_handler(d.rt, [&](Cx& cx) {
    seen = cx.frame_time;
    cx.effects.urls.push_back({"https://example.org/", false});
    cx.effects.window_request = kWindowRequestQuit;
  });
  EXPECT_EQ(seen, 2.5) << "the virtual clock's time";
  // The page and the quit are taken in the same turn, not left for the next one.
  EXPECT_EQ(d.rt.opened_urls, (std::vector<std::string>{"https://example.org/"}));
  EXPECT_EQ(d.rt.window_requests.close_or_quit, kWindowRequestQuit);
  EXPECT_TRUE(d.rt.effects.urls.empty());
  EXPECT_TRUE(d.rt.rebuild_needed);
  d.turn();
  EXPECT_EQ(commits_of(d.log)[1], json::parse(R"(["dirty"])"));
  EXPECT_EQ(d.rt.opened_urls, (std::vector<std::string>{"https://example.org/"})) << "opened once";
}

TEST(RuntimeTurn, AMovingAnimationClockFollowsTheSpeedAndTheSeek) {
  TurnDriver<Timed> d([](Timed&) { return keyed(sized(10, 10), "root"); });
  d.turn(0, 0.1);
  EXPECT_NEAR(d.rt.motion_time, 0.1, 1e-12);
  d.rt.motion_speed = 0.5;
  d.turn(0.2, 0.1);
  EXPECT_NEAR(d.rt.motion_time, 0.1 + 0.15, 1e-12);
  // A seek pulls the clock so that it reaches the target by `until`.
  d.rt.motion_speed = 1;
  d.rt.motion_seek = MotionSeek{d.rt.now + 0.1, d.rt.motion_time + 1.0};
  d.rt.deadlines.clear();
  d.turn(0, 0.1);
  EXPECT_NEAR(d.rt.motion_time, 0.25 + 1.0, 1e-9);
  EXPECT_FALSE(d.rt.motion_seek);
  d.rt.motion_speed = 0;
  d.turn(0, 0.1);
  EXPECT_NEAR(d.rt.motion_time, 1.25, 1e-9) << "speed 0 freezes the animation clock";
}

}  // namespace
}  // namespace zarn::test::runtime_turn_test

namespace zarn::test::runtime_turn_test {
namespace {

TEST(RuntimeTurn, AHeldPressBecomesADragWithoutMoving) {
  struct Drags {
    std::vector<Point> deltas;
  };
  TurnDriver<Drags> d([](Drags&) {
    return on(keyed(sized(50, 50), "root"), &ElHandlers::on_drag, [](Cx& cx, const Interaction& i) {
      cx_state<Drags>(cx).deltas.push_back(i.get_if<interaction::DragUpdate>()->event.delta);
    });
  });
  d.turn();
  PointerPress press;
  press.key = "root";
  press.press_point = {10, 10};
  d.rt.input.pointer.press_state = press_state::Pressing{press};
  d.rt.input.pointer.pointer_position = Point{10, 10};
  // Due a microsecond after the next turn's clock: still fires in it.
  press_timer_update(d.rt.input.pointer.press_timer,
                     press_timer_command::Arm{d.rt.now + kFrame + 1e-6, "root"});
  d.turn();
  EXPECT_EQ(d.state.deltas, (std::vector<Point>{{0, 0}}));
  EXPECT_FALSE(d.rt.input.pointer.press_timer.key) << "the timer fired once";
  d.turn();
  EXPECT_EQ(d.state.deltas.size(), 1u);
}

TEST(RuntimeTurn, AHeldFrameSkipsTheControllerUntilADeadlineIsDue) {
  struct Polls {
    int polls = 0;
  };
  TurnDriver<Polls> d([](Polls&) { return keyed(sized(10, 10), "root"); });
  d.rt.controller = [&](Cx&, double) {
    ++d.state.polls;
    return false;
  };
  d.turn();
  d.rt.held_frame = {1, d.rt.now};
  d.turn();
  EXPECT_EQ(d.state.polls, 1);
  EXPECT_EQ(d.rt.held_frame.state, 2u);
  d.rt.held_frame.state = 1;
  deadline_insert(d.rt.deadlines, d.rt.now + kFrame);
  d.turn();
  EXPECT_EQ(d.state.polls, 2) << "a due deadline runs the controller";
  EXPECT_EQ(d.rt.held_frame.state, 0u);
}


// Live values want frames while a value the latch took still moves: a value another thread
// sends on its way over a second keeps frames coming, one set at once is shown by the frame that
// takes it, a latch with nothing bound wants none whatever its mode, and at a speed of 0 nothing
// does.
TEST(RuntimeTurn, LiveValuesWantFramesWhileTheLatchedValueMovesAndASpeedOfZeroWantsNone) {
  struct Case {
    const char* what;
    bool bound;
    bool moving;  // the value moves from its old one over a second; else it is set at once
    float speed;
    bool next_frame;
    bool shown = true;  // a hidden window's latch is off: it does not even read the flag
  };
  const std::vector<Case> cases = {
      {"a value on its way", true, true, 1, true},
      {"a value set at once", true, false, 1, false},
      {"nothing bound", false, false, 1, false},
      {"a value on its way at speed 0", true, true, 0, false},
      {"a value on its way in a hidden window", true, true, 1, false, false},
  };
  for (const Case& c : cases) {
    auto live = std::make_shared<LiveValue>();
    live_set(*live, {1, 0, 0, 0});
    TurnDriver<Timed> d([&](Timed&) {
      El e = keyed(sized(10, 10), "root");
      if (!c.bound) return e;
      LiveBinding fade;
      fade.live = live;
      fade.target = LiveTarget::Opacity;
      return el_live(std::move(e), std::move(fade));
    });
    // A shown window's latch listens to the values its elements bind.
    d.rt.live_latch.changed = runtime_notifier_new({});
    runtime_set_visible(d.rt, c.shown);
    d.turn();
    d.turn();
    ASSERT_FALSE(d.log.back()["next_frame"]) << c.what << ": at rest before the change";
    d.rt.motion_speed = c.speed;
    if (c.moving)
      live_interpolate(*live, {1, 0, 0, 0}, {0.25f, 0, 0, 0}, 1.0);
    else
      live_set(*live, {0.25f, 0, 0, 0});
    if (!c.bound) d.rt.live_latch.mode = 2;  // as if live content were there
    d.turn();
    EXPECT_EQ(d.log.back()["next_frame"], c.next_frame) << c.what;
    EXPECT_EQ((d.rt.activity_bits & frame_reason::kLive) != 0, c.next_frame) << c.what;
    EXPECT_EQ(runtime_notifier_changed(*d.rt.live_latch.changed), !c.shown) << c.what << ": a listening turn takes the flag";
  }
}

TEST(RuntimeTurn, TheCaretStartsBlinkingAfterItsSteadyTimeAndItsWakeUpsBecomeDeadlines) {
  TurnDriver<Timed> d([](Timed&) { return keyed(sized(10, 10), "root"); });
  d.turn();
  d.rt.caret_blink.phase = kCaretSteady;
  d.rt.caret_blink.steady_until = d.rt.now + 2 * kFrame + 0.001;
  d.rt.caret_blink.wake = true;
  d.rt.caret_blink.wake_time = 1.0;
  d.turn();
  EXPECT_EQ(d.rt.caret_blink.phase, kCaretSteady);
  EXPECT_FALSE(d.rt.caret_blink.wake);
  ASSERT_EQ(d.rt.deadlines.size(), 1u);
  EXPECT_NEAR(d.rt.deadlines.front(), 1.0, 1e-9);
  d.turn();
  d.turn();
  EXPECT_EQ(d.rt.caret_blink.phase, kCaretBlinking);
  // A caret whose text changed repaints too; one that is blinking already stays so.
  d.rt.caret_blink.changes = 3;
  d.turn();
  d.turn();
  EXPECT_EQ(d.rt.caret_blink.changes, 0u);
  EXPECT_EQ(commits_of(d.log), json::parse(R"([["dirty"], [], [], ["dirty"], ["dirty"], []])"));
  // Without a caret nothing of it runs.
  d.rt.caret_blink = CaretBlink{};
  d.rt.caret_blink.changes = 1;
  d.turn();
  EXPECT_TRUE(d.log.back()["commits"].empty());
}

TEST(RuntimeTurn, AWindowFocusBeforeTheFirstCommitMeetsABuiltTree) {
  struct Focus {
    std::vector<bool> seen;
  };
  TurnDriver<Focus> d([](Focus&) {
    return on(keyed(sized(10, 10), "root"), &ElHandlers::on_window_focus, [](Cx& cx, const Interaction& i) {
      cx_state<Focus>(cx).seen.push_back(i.get_if<interaction::WindowFocus>()->focused);
    });
  });
  d.queue(interaction::WindowFocus{true});
  d.turn();
  EXPECT_EQ(d.state.seen, (std::vector<bool>{true}));
  EXPECT_EQ(d.rt.commit_count(), 2u) << "the first build, then the main commit for the handled focus";
}


TEST(RuntimeTurn, MarksAndTracedValuesReachAWatchingToolOnlyAndTheHistoryStaysBounded) {
  TurnDriver<Clicks> d([](Clicks&) {
    return on(keyed(sized(10, 10), "root"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
      for (int i = 0; i < 600; ++i) cx_trace_mark(cx, "m" + std::to_string(i));
      cx_trace_value(cx, "x", 1);
      cx_trace_value(cx, "y", 2);
      cx_trace_value(cx, "x", 3);
    });
  });
  d.turn();
  d.queue(interaction::Press{"root", 0, 0});
  d.turn();
  EXPECT_TRUE(d.rt.mark_history.empty()) << "nobody watches";

  d.rt.mark_values.emplace();
  d.queue(interaction::Press{"root", 0, 0});
  d.turn();
  // Full at 512, the older half went; then the rest came in.
  ASSERT_EQ(d.rt.mark_history.size(), 344u);
  EXPECT_EQ(d.rt.mark_history.front(), "m256");
  EXPECT_EQ(d.rt.mark_history.back(), "m599");
  EXPECT_EQ(*d.rt.mark_values, (std::unordered_map<std::string, float>{{"x", 3.0f}, {"y", 2.0f}}));

  // Outside a turn too: the next turn hands them over.
  host_invoke_handler(runtime_interaction_view(d.rt), [](Cx& cx) { cx_trace_mark(cx, "menu"); });
  d.turn();
  EXPECT_EQ(d.rt.mark_history.back(), "menu");
}

}  // namespace
}  // namespace zarn::test::runtime_turn_test

namespace zarn::test::runtime_turn_test {
namespace {

TEST(RuntimeTurn, APaintedFrameLetsAPointerPressReachThePressableElement) {
  TurnDriver<Clicks> d([](Clicks&) {
    El plain = keyed(sized(100, 30), "plain");
    El ok = on(keyed(sized(100, 30), "ok"), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { ++cx_state<Clicks>(cx).clicks; });
    return keyed(column({std::move(plain), std::move(ok)}), "root");
  });
  d.turn();
  d.turn();
  uint64_t ok_node = 0;
  std::optional<ElementBox> ok_box;
  for (size_t i = 0; i < d.rt.build.elements.size(); ++i) {
    if (d.rt.build.elements[i].key_path != "root/ok") continue;
    ok_node = d.rt.build.elements[i].node_id;
    ok_box = d.rt.frame.boxes[i];
  }
  ASSERT_TRUE(ok_box);
  const std::vector<HitRegion>& regions = d.rt.frame.hits.regions;
  ASSERT_EQ(regions.size(), 1u) << "only the pressable element can be reached";
  EXPECT_EQ(regions[0].node_id, ok_node);
  EXPECT_EQ(regions[0].rect, (HitRect{ok_box->x, ok_box->y, ok_box->x + ok_box->width, ok_box->y + ok_box->height}));
  EXPECT_EQ(regions[0].rect.y1 - regions[0].rect.y0, 30.0f);

  const Point centre{(regions[0].rect.x0 + regions[0].rect.x1) / 2, (regions[0].rect.y0 + regions[0].rect.y1) / 2};
  pointer_press(d.rt.input, runtime_input_tables(d.rt), centre);
  pointer_release(d.rt.input, runtime_input_tables(d.rt), centre);
  d.turn();
  EXPECT_EQ(d.state.clicks, 1);
}


struct Rows {
  std::vector<std::string> keys;
  std::vector<std::string> pressed;
};

// After each kind of change of the table, the press lands on the element now painted there and
// the hit map names every element of the new table.
TEST(RuntimeTurn, APressAfterACommitReachesTheElementTheNewTablePaintsThere) {
  struct Case {
    const char* name;
    std::vector<std::string> before, after;
  };
  const std::vector<Case> cases = {
      {"the same keys", {"a", "b", "c"}, {"a", "b", "c"}},
      {"a row replaced by a new one", {"a", "b", "c"}, {"a", "x", "c"}},
      {"a row less", {"a", "b", "c"}, {"a", "c"}},
      {"rows swapped", {"a", "b", "c"}, {"b", "a", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TurnDriver<Rows> d([](Rows& s) {
      std::vector<El> rows;
      for (const std::string& k : s.keys)
        rows.push_back(on(keyed(sized(100, 30), k), &ElHandlers::on_press,
                          [k](Cx& cx, const Interaction&) { cx_state<Rows>(cx).pressed.push_back(k); }));
      return keyed(column(std::move(rows)), "root");
    });
    d.state.keys = c.before;
    d.turn();
    d.turn();
    d.state.keys = c.after;
    d.rt.rebuild_needed = true;
    d.turn();
    d.turn();

    const std::vector<ElementRecord>& el = d.rt.build.elements;
    const auto& map = d.rt.frame.hits.element_of_node;
    ASSERT_EQ(map.size(), el.size());
    for (uint32_t i = 0; i < el.size(); ++i) {
      auto it = map.find(el[i].node_id);
      ASSERT_NE(it, map.end()) << el[i].key_path;
      EXPECT_EQ(it->second, i) << el[i].key_path;
    }
    // The second row's place.
    std::optional<ElementBox> second;
    for (size_t i = 0; i < el.size(); ++i)
      if (el[i].key_path == "root/" + c.after[1]) second = d.rt.frame.boxes[i];
    ASSERT_TRUE(second);
    const Point centre{second->x + second->width / 2, second->y + second->height / 2};
    pointer_press(d.rt.input, runtime_input_tables(d.rt), centre);
    pointer_release(d.rt.input, runtime_input_tables(d.rt), centre);
    d.turn();
    EXPECT_EQ(d.state.pressed, std::vector<std::string>{c.after[1]});
  }
}

}  // namespace
}  // namespace zarn::test::runtime_turn_test
