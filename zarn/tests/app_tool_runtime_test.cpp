// A window as tools drive it: the window commands, the close, the show and the pump as tables
// over where the window is in its life; the drain of a headless run; and the runtime built from
// an application's description.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/app/live_story.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/runtime/records/cx_requests.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/runtime/window_chrome.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/src/tooling/virtual_desktop/window.h"
#include "zarn/src/tooling/window_status.h"

namespace zarn::app_tool_runtime_test {
namespace {

const DesktopLayout kDesktop = parse_desktop_script(ToolingArgs{}, std::nullopt);


struct Counter {
  int value = 0;
  std::string scene = "start";
};

AppSpec<Counter> counter_spec() {
  AppSpec<Counter> spec;
  spec.title = "Counter";
  spec.window_size = {300, 200};
  spec.initial_state = [] { return Counter{}; };
  spec.scenes = {{"five", [](Counter& c) { c.value = 5; c.scene = "five"; }}};
  return app_spec_build(std::move(spec));
}

struct Tool {
  AppSpec<Counter> spec = counter_spec();
  std::unique_ptr<ToolRuntime> t;
  int closes = 0;

  explicit Tool(WindowLifecycle at, bool hide_on_close = false, bool no_frame_on_show = false) {
    t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
    t->lifecycle = at;
    t->hide_on_close = hide_on_close;
    t->no_frame_on_show = no_frame_on_show;
    t->app.close_handler = [this] { ++closes; };
    t->runtime->rebuild_needed = false;
    t->app.publish_shown(at == WindowLifecycle::Shown);
  }
  Counter& state() { return *static_cast<Counter*>(t->runtime->state.object); }
  bool shown_flag() const { return spec.queue->window_shown.load() == 1; }
};

using L = WindowLifecycle;

TEST(ToolWindowCommand, EachCommandFromEachPlaceInTheLifecycle) {
  struct Case {
    const char* name;
    L at;
    WindowRequest command;
    bool hide_on_close, no_frame_on_show;
    L then;
    ToolEvents events;
    bool hid;          // took a hidden generation
    bool wants_frame;  // the runtime builds again
    int closes;
  };
  const Case cases[] = {
      {"show a never-shown window", L::Unopened, WindowRequest::Show, false, false, L::Shown, {true, false}, false, true, 0},
      {"show without a frame", L::Hidden, WindowRequest::Show, false, true, L::Shown, {true, true}, false, false, 0},
      {"show a shown window", L::Shown, WindowRequest::Show, false, false, L::Shown, {true, false}, false, false, 0},
      {"show a closed window", L::Closed, WindowRequest::Show, false, false, L::Closed, {}, false, false, 0},
      {"activate a hidden window", L::Hidden, WindowRequest::Activate, false, false, L::Shown, {true, true}, false, true, 0},
      {"hide a shown window", L::Shown, WindowRequest::Hide, false, false, L::Hidden, {}, true, false, 0},
      {"hide a never-shown window", L::Unopened, WindowRequest::Hide, false, false, L::Unopened, {}, false, false, 0},
      {"close a shown window", L::Shown, WindowRequest::Close, false, false, L::Closed, {}, true, false, 1},
      {"close a shown window that hides", L::Shown, WindowRequest::Close, true, false, L::Hidden, {}, true, false, 1},
      {"close a hidden window that hides", L::Hidden, WindowRequest::Close, true, false, L::Hidden, {}, false, false, 0},
      {"close a never-shown window", L::Unopened, WindowRequest::Close, false, false, L::Closed, {}, false, false, 1},
      {"close a closed window", L::Closed, WindowRequest::Close, false, false, L::Closed, {}, false, false, 0},
  };
  for (const Case& c : cases) {
    Tool tool(c.at, c.hide_on_close, c.no_frame_on_show);
    const uint64_t before = next_hidden_generation();
    const ToolEvents e = tool_window_command(*tool.t, c.command, std::string("token"));
    EXPECT_EQ(tool.t->lifecycle, c.then) << c.name;
    EXPECT_EQ(e, c.events) << c.name;
    EXPECT_EQ(tool.t->hidden_generation > before, c.hid) << c.name;
    EXPECT_EQ(tool.t->runtime->rebuild_needed, c.wants_frame) << c.name;
    EXPECT_EQ(tool.closes, c.closes) << c.name;
    EXPECT_EQ(tool.shown_flag(), c.then == L::Shown) << c.name;
  }
}

TEST(ToolShow, ShowsAnythingButAClosedWindow) {
  for (L at : {L::Unopened, L::Shown, L::Hidden, L::Closed}) {
    Tool tool(at);
    EXPECT_EQ(tool_show(*tool.t), at != L::Closed);
    EXPECT_EQ(tool.t->lifecycle, at == L::Closed ? L::Closed : L::Shown);
    EXPECT_EQ(tool.t->lifecycle_flag, at == L::Shown || at == L::Closed) << "a show clears the flag";
    EXPECT_EQ(tool.t->runtime->rebuild_needed, at == L::Unopened || at == L::Hidden);
  }
}

TEST(ToolPump, AppliesUpdatesThenTheWindowRequest) {
  Tool tool(L::Hidden);
  app_update_post(*tool.spec.queue, [](Counter& c) {
    c.value += 1;
    return true;
  });
  app_update_post(*tool.spec.queue, [](Counter& c) {
    c.value *= 10;
    return true;
  });
  request_window_show(*tool.spec.queue);
  const ToolEvents e = tool_pump(*tool.t, kDesktop, 0);
  EXPECT_EQ(tool.state().value, 10) << "in posting order";
  EXPECT_EQ(tool.t->lifecycle, L::Shown);
  EXPECT_EQ(e, (ToolEvents{true, false}));
  EXPECT_TRUE(tool.t->runtime->rebuild_needed);
  // Taken: a second pump finds nothing.
  EXPECT_EQ(tool_pump(*tool.t, kDesktop, 0), ToolEvents{});

  request_window_forward(*tool.spec.queue);
  EXPECT_EQ(tool_pump(*tool.t, kDesktop, 0), (ToolEvents{false, true})) << "brought forward while shown";
}

TEST(ToolPump, ARuntimeCloseRequestClosesOnceEvenWhenTheHandlerAsksAgain) {
  for (bool hides : {false, true}) {
    Tool tool(L::Shown, hides);
    tool.t->app.close_handler = [&] {
      ++tool.closes;
      raise_window_request(tool.t->runtime->effects, kWindowRequestClose);
    };
    raise_window_request(tool.t->runtime->effects, kWindowRequestClose);
    tool_pump(*tool.t, kDesktop, 0);
    EXPECT_EQ(tool.t->lifecycle, hides ? L::Hidden : L::Closed);
    EXPECT_EQ(tool.closes, 1);
    EXPECT_EQ(tool.t->runtime->effects.window_request, kWindowRequestNone) << "the second ask was served too";
    EXPECT_FALSE(tool.t->pump_limit_hit);
    EXPECT_FALSE(tool.shown_flag());
  }
}

TEST(ToolFocusChange, TheHookHearsEachChangeOnceAndItsCloseIsServedByThePump) {
  Tool tool(L::Shown);
  std::vector<bool> heard;
  tool.t->app.focus_changed = [&](bool focused, TurnEffects& effects) {
    heard.push_back(focused);
    if (!focused) raise_window_request(effects, kWindowRequestClose);
  };
  tool_focus_change(*tool.t, true);
  tool_focus_change(*tool.t, true);
  EXPECT_EQ(heard, (std::vector<bool>{true}));
  EXPECT_EQ(tool.t->lifecycle, L::Shown);
  tool_focus_change(*tool.t, false);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  tool_pump(*tool.t, kDesktop, 0);
  EXPECT_EQ(tool.t->lifecycle, L::Closed) << "the hook asked to close on the focus loss";
}

TEST(HeadlessDrain, AppliesEveryUpdateAndDropsTheWindowRequests) {
  Tool tool(L::Shown);
  app_update_post(*tool.spec.queue, [](Counter& c) {
    c.value = 7;
    return true;
  });
  request_window_hide(*tool.spec.queue);
  request_window_quit(*tool.spec.queue, 0);
  headless_drain(*tool.t, kDesktop, 0);
  EXPECT_EQ(tool.state().value, 7);
  EXPECT_EQ(tool.t->lifecycle, L::Shown) << "a headless window is never hidden";
  EXPECT_FALSE(has_pending(*tool.spec.queue));
  EXPECT_FALSE(tool.spec.queue->requests.quit) << "taken with the rest";
}

TEST(HeadlessDrain, AMoveIsThePositionOnTheDisplayAndAnEqualOneChangesNothing) {
  Tool tool(L::Shown);
  DesktopLayout display;
  display.displays = {VirtualDisplay{100, 0, 500, 500, 2, 1, true}};
  change_window_requests(*tool.spec.queue, [](WindowRequests& r) { r.move = WindowPosition{400, 60}; });
  headless_drain(*tool.t, display, 0);
  // (400 - 100 × 2) / 2 + 100, (60 - 0) / 2 + 0
  EXPECT_EQ(tool.t->display_position.x, 200);
  EXPECT_EQ(tool.t->display_position.y, 30);
  EXPECT_TRUE(tool.t->runtime->relayout_needed);

  tool.t->runtime->relayout_needed = false;
  change_window_requests(*tool.spec.queue, [](WindowRequests& r) { r.move = WindowPosition{400, 60}; });
  headless_drain(*tool.t, display, 0);
  EXPECT_FALSE(tool.t->runtime->relayout_needed);
}

TEST(BuildToolRuntime, TheSelectedWindowTakesItsSceneAndSizeAndTheOthersNoScene) {
  AppSpec<Counter> spec = counter_spec();
  ToolingArgs args;
  args.scene = "five";
  args.size = std::pair{640.0f, 480.0f};
  args.theme = "light";
  std::unique_ptr<ToolRuntime> picked = build_tool_runtime(spec, "main", args, true, 2);
  EXPECT_EQ(static_cast<Counter*>(picked->runtime->state.object)->value, 5);
  EXPECT_EQ(picked->options.scene, "five");
  EXPECT_EQ(picked->window_size, (LogicalSize{640, 480}));
  EXPECT_EQ(picked->runtime->request.viewport_w, 640);
  EXPECT_EQ(picked->runtime->request.scale, 2);
  EXPECT_FALSE(picked->dark);
  EXPECT_EQ(picked->lifecycle, L::Shown) << "open at start and visible at creation";

  std::unique_ptr<ToolRuntime> other = build_tool_runtime(spec, "panel", args, false, 1);
  EXPECT_EQ(static_cast<Counter*>(other->runtime->state.object)->value, 0);
  EXPECT_FALSE(other->options.scene);
  EXPECT_EQ(other->window_key, "panel");

  spec.open_at_start = false;
  spec.window_flags.undecorated = true;
  std::unique_ptr<ToolRuntime> hidden = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  EXPECT_EQ(hidden->lifecycle, L::Unopened);
  EXPECT_EQ(spec.queue->window_shown.load(), 0);
  EXPECT_EQ(hidden->corner_radius, 0);
  EXPECT_EQ(other->corner_radius, 10);
  EXPECT_EQ(hidden->window_size, (LogicalSize{300, 200}));
  EXPECT_TRUE(hidden->dark);
}

// The room the title bar keeps for the desktop's buttons, and the corners the desktop rounds:
// an undecorated window has neither, whatever it declares of the buttons; the room holds over
// the frames that follow.
TEST(BuildToolRuntime, TheButtonsRoomAndCornersFollowTheWindowsDecoration) {
  struct Case {
    const char* name;
    bool undecorated, transparent;
    std::optional<std::array<float, 2>> position;
    bool over_content;
    float inset, radius;
  };
  const Case cases[] = {
      {"decorated, drawn under the buttons at their place", false, false, std::nullopt, true, 67, 10},
      {"decorated, the buttons placed at 20", false, false, std::array<float, 2>{20, 8}, false, 80, 10},
      {"decorated, declaring no buttons", false, false, std::nullopt, false, 0, 10},
      {"transparent, drawn under the buttons", false, true, std::nullopt, true, 67, 0},
      {"undecorated, drawn under the buttons", true, false, std::nullopt, true, 0, 0},
      {"undecorated, the buttons placed at 20", true, false, std::array<float, 2>{20, 8}, true, 0, 0},
  };
  for (const Case& c : cases) {
    AppSpec<Counter> spec = counter_spec();
    spec.window_flags.undecorated = c.undecorated;
    spec.window_flags.transparent = c.transparent;
    spec.traffic_light_position = c.position;
    spec.traffic_lights_over_content = c.over_content;
    std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
    EXPECT_EQ(t->corner_radius, c.radius) << c.name;
    EXPECT_EQ(t->runtime->request.chrome[0], c.inset) << c.name;
    for (int i = 0; i < 3; ++i) (void)tool_frame_turn(*t, 0.1);
    EXPECT_EQ(t->runtime->request.chrome[0], c.inset) << c.name << ": after the frames";
  }
}

// The playground's open shortcut goes the window's own key path: a press toggles the
// playground whatever is shown, a held chord does nothing more, the closed bar names it.
TEST(BuildToolRuntime, TheOpenShortcutTogglesThePlaygroundAndAHeldOneDoesNothing) {
  AppSpec<Counter> spec = counter_spec();
  spec.playground.emplace();
  uint8_t p = 0;
  for (const ShortcutKeyRow& r : shortcut_key_table())
    if (r.name == "p") p = r.code;
  spec.playground->open_shortcut = Shortcut{p, shortcut_modifier::kCtrl | shortcut_modifier::kShift};
  ToolingArgs args;
  args.playground = PlaygroundAsk{"five"};
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", args, true, 1);
  PlaygroundState& s = *t->runtime->playground_state;
  EXPECT_EQ(s.open_shortcut_label, "Ctrl+Shift+P");
  (void)tool_frame_turn(*t, 0.1);
  ASSERT_NE(s.mode, PlaygroundMode::Closed) << "the run opens the playground at its scene";
  auto press = [&](const char* key, bool repeat) {
    Modifiers m;
    m.control = m.command = m.shift = true;
    ASSERT_TRUE(tool_apply_input(*t, script_kind::KeyDown{key::Text{key}, m, repeat}, Point{10, 10}).ok());
    (void)tool_frame_turn(*t, 0.1);
  };
  press("P", false);
  EXPECT_EQ(s.mode, PlaygroundMode::Closed);
  press("P", true);
  EXPECT_EQ(s.mode, PlaygroundMode::Closed) << "a held chord";
  press("O", false);
  EXPECT_EQ(s.mode, PlaygroundMode::Closed) << "another chord";
  press("P", false);
  EXPECT_NE(s.mode, PlaygroundMode::Closed);
  s.open_shortcut_off = true;
  press("P", false);
  EXPECT_NE(s.mode, PlaygroundMode::Closed) << "switched off";
}

}  // namespace
}  // namespace zarn::app_tool_runtime_test

namespace zarn::app_tool_runtime_test {
namespace {

// Tool runs are never windowed: ZARN_PLAYGROUND has no say, --playground alone brings the
// playground, and only to the selected window.
TEST(BuildToolRuntime, ThePlaygroundComesWithPlaygroundOnlyAndOnlyToTheSelectedWindow) {
  AppSpec<Counter> spec = counter_spec();
  spec.playground.emplace();
  spec.playground->stories = {live_story(LiveStoryDef<int>{.name = "Buttons", .variants = {"Small", "Large"}})};
  setenv("ZARN_PLAYGROUND", "1", 1);
  EXPECT_FALSE(build_tool_runtime(spec, "main", ToolingArgs{}, true, 1)->runtime->playground_state);
  unsetenv("ZARN_PLAYGROUND");
  ToolingArgs args;
  args.playground = PlaygroundAsk{"Buttons"};
  args.variant = "2";
  std::unique_ptr<ToolRuntime> picked = build_tool_runtime(spec, "main", args, true, 1);
  ASSERT_TRUE(picked->runtime->playground_state);
  const PlaygroundState& s = *picked->runtime->playground_state;
  EXPECT_EQ(s.chosen_variants, (std::vector<uint64_t>{0, 1})) << "scene five, then Buttons at Large";
  EXPECT_FALSE(s.widths_writer) << "no preferences kept for a tool run";
  EXPECT_FALSE(build_tool_runtime(spec, "panel", args, false, 1)->runtime->playground_state);
  EXPECT_TRUE(spec.playground) << "the description stays for the other windows";
}

}  // namespace
}  // namespace zarn::app_tool_runtime_test

namespace zarn::app_tool_runtime_test {
namespace {

TEST(BuildToolRuntime, TheStartRunsOnceWithTheStateBeforeTheFirstFrame) {
  AppSpec<Counter> spec = counter_spec();
  int starts = 0;
  spec.start = [&](Counter& c, std::shared_ptr<const Waker> waker) {
    ++starts;
    c.value = 7;
    ASSERT_TRUE(waker && *waker);
    (*waker)();  // a tool run's waker may be called and does nothing
  };
  ToolingArgs args;
  args.scene = "five";
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", args, true, 1);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(static_cast<Counter*>(t->runtime->state.object)->value, 7) << "after the scene, as every run starts";
}

TEST(ToolRuntimeHookPass, RunsUnlessClosedAndAppliesWhatItAskedBeforeItReturns) {
  struct Case {
    L at;
    bool hooked;
    bool ran;
  } cases[] = {{L::Shown, true, true}, {L::Hidden, true, true}, {L::Unopened, true, true},
               {L::Closed, true, false}, {L::Shown, false, false}};
  for (const Case& c : cases) {
    Tool tool(c.at);
    int calls = 0;
    if (c.hooked)
      tool.t->app.pass_hook = [&](bool flag, Cx& cx, double clock) {
        ++calls;
        EXPECT_TRUE(flag);
        EXPECT_EQ(clock, tool.t->clock);
        request_window_title(cx, "Renamed");
        forget_keyed_state(cx, "row1");
        return true;
      };
    tool.t->runtime->build.ids.by_path = {{"list/row1", 4}, {"list/row10", 5}, {"list/row2", 6}};
    tool.t->runtime->build.scroll.states[4];
    tool.t->runtime->build.scroll.states[6];
    tool.t->clock = 1.5;
    EXPECT_EQ(tool_runtime_hook_pass(*tool.t, true), c.ran);
    EXPECT_EQ(calls, c.ran ? 1 : 0);
    EXPECT_EQ(tool.t->runtime->rebuild_needed, c.ran) << "a pass that ran wants a frame";
    if (!c.ran) continue;
    EXPECT_EQ(tool.t->runtime->window_requests.title.text, "Renamed");
    EXPECT_EQ(tool.t->runtime->window_requests.title.state, kTitleChanged);
    EXPECT_EQ(tool.t->runtime->build.ids.by_path.size(), 1u);
    EXPECT_EQ(tool.t->runtime->build.scroll.states.count(4), 0u);
    EXPECT_EQ(tool.t->runtime->build.scroll.states.count(6), 1u);
  }
}

// In a tool run the application's handle is never bound: its callbacks hear of it at the first
// show, and what it asks waits for the next pump.
TEST(ToolPump, TheWindowHandleComesAtTheFirstShowAndItsRequestsWaitForThePump) {
  AppSpec<Counter> spec = counter_spec();
  int created = 0, attached = 0;
  WindowHandle seen;
  spec.window_created = [&](WindowHandle h) {
    ++created;
    seen = std::move(h);
  };
  spec.window_attached = [&](WindowHandle) { ++attached; };
  spec.open_at_start = false;
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  EXPECT_EQ(created, 0) << "a window not shown yet is not made";
  ASSERT_TRUE(tool_show(*t));
  EXPECT_EQ(created, 1);
  EXPECT_EQ(attached, 1);
  ASSERT_TRUE(seen);
  window_handle_ask(seen, WindowRequest::Hide);
  EXPECT_TRUE(tool_has_pending_requests(*t));
  EXPECT_EQ(t->lifecycle, L::Shown) << "nothing happens before the pump";
  (void)tool_pump(*t, kDesktop, 0);
  EXPECT_EQ(t->lifecycle, L::Hidden);
  EXPECT_FALSE(tool_has_pending_requests(*t));
  window_handle_ask(seen, WindowRequest::Show);
  EXPECT_EQ(tool_pump(*t, kDesktop, 0), (ToolEvents{true, false}));
  EXPECT_EQ(created, 1) << "the window is made once";
  EXPECT_EQ(attached, 1);
}

// The desktop's view of a window: a hidden one keeps its hide count and, like a closed one,
// counts as no visible window, so that a reopen can bring it back; an overlay a reopen leaves
// alone never counts.
TEST(ToolWindowStatus, HiddenAndClosedWindowsAndOverlaysCountAsNoVisibleWindow) {
  struct Case {
    L at;
    bool excluded, click_through;
    bool hidden;
    uint8_t counts, shown;
    bool visible;
  } cases[] = {
      {L::Shown, false, false, false, 1, 1, true},    {L::Hidden, false, false, true, 0, 0, false},
      {L::Closed, false, false, false, 0, 0, false},  {L::Unopened, false, false, false, 1, 0, false},
      {L::Shown, true, false, false, 0, 1, false},    {L::Shown, false, true, false, 1, 1, true},
  };
  for (const Case& c : cases) {
    Tool tool(c.at);
    tool.t->reopen_excluded = c.excluded;
    tool.t->click_through = c.click_through;
    tool.t->hidden_generation = 41;
    const WindowStatus s = tool_window_status(*tool.t);
    EXPECT_EQ(s.hidden.has_value(), c.hidden) << int(c.at);
    if (c.hidden) EXPECT_EQ(*s.hidden, 41u);
    EXPECT_EQ(s.counts_as_visible, c.counts) << int(c.at) << " excluded " << c.excluded;
    EXPECT_EQ(s.shown, c.shown) << int(c.at);
    EXPECT_EQ(s.never_key, c.click_through ? 1 : 0);
    EXPECT_EQ(window_status_visible(s), c.visible) << int(c.at) << " excluded " << c.excluded;
  }
}

// A window's first place on the desktop: centred on the primary display (349.5 rounds to 350),
// at a physical position mapped into the display that holds it, a physical size in that
// display's points; the runtime keeps where the window now is.
TEST(ToolPlaceWindow, CentresOrMapsThePhysicalPlaceAndSize) {
  struct Case {
    const char* name;
    std::optional<WindowPosition> position;
    std::optional<PhysicalSize> physical;
    std::array<float, 2> at, size;
  };
  const VirtualDisplay left{0, 0, 1000, 800, 1, 1, true}, right{1000, 0, 800, 600, 2, 2, false};
  const DesktopLayout desktop{std::nullopt, {left, right}};
  const Case cases[] = {
      {"centred", std::nullopt, std::nullopt, {350, 300}, {301, 200}},
      {"physical place on a doubled display", WindowPosition{2400, 100}, std::nullopt, {1200, 50}, {301, 200}},
      {"physical size on the display it lands on", WindowPosition{2400, 100}, PhysicalSize{602, 400}, {1200, 50},
       {301, 200}},
  };
  for (const Case& c : cases) {
    Tool tool(L::Shown);
    Runtime& rt = *tool.t->runtime;
    rt.window_size = std::array<float, 2>{301, 200};
    tool.t->position = c.position;
    tool.t->physical_size = c.physical;
    tool_place_window(*tool.t, desktop);
    EXPECT_EQ(tool.t->display_position.x, c.at[0]) << c.name;
    EXPECT_EQ(tool.t->display_position.y, c.at[1]) << c.name;
    ASSERT_TRUE(rt.window_position) << c.name;
    EXPECT_EQ(*rt.window_position, c.at) << c.name;
    EXPECT_EQ(runtime_window_size(rt), c.size) << c.name;
  }
}

}  // namespace
}  // namespace zarn::app_tool_runtime_test
