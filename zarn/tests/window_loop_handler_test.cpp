// The event loop's handler over hosts of the test's own: building at the first resume, routing,
// sleeping, the Present decision and the end of the run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/telemetry/hooks.h"
#include "zarn/src/window/loop_handler.h"

namespace zarn::window_loop_handler_test {
namespace {

using namespace std::chrono_literals;

// What a fake host saw, and what it answers.
struct FakeHost {
  std::string key;
  uint32_t window_id = 0;
  // Callbacks in the order they ran. Tests compare the whole list, so an extra or repeated call
  // fails as well as a missing one.
  std::vector<std::string> calls;
  std::optional<WindowInstant> wake;
  bool poll = false;
  bool keeps_alive = true;
  bool closed = false;
  // This and the index are copied from the build context when the runner builds the host.
  bool selected = false;
  uint32_t index = 0;
  HostWindowState state;
  // The input stamp in force while the last window event was being delivered.
  InputStamp stamp_seen;
};

// The callbacks share ownership of the fake and read its fields when called. A test can therefore
// change an answer after the host is built, and can still read the calls after the handler has
// released the host.
AppHost host_of(const std::shared_ptr<FakeHost>& f) {
  AppHost h;
  auto note = [f](std::string s) { f->calls.push_back(std::move(s)); };
  h.tick = [note](ActiveLoop&, const LoopStart&) { note("tick"); };
  h.next_wake = [f] { return f->wake; };
  h.open = [note](ActiveLoop&) { note("open"); };
  h.wake_event = [note](ActiveLoop&, const WakeEvent& e) { note("wake " + std::to_string(e.payload)); };
  h.owns_window = [f](uint32_t id) { return f->window_id == id; };
  h.window_event = [f, note](ActiveLoop&, uint32_t, const WindowEvent&) {
    f->stamp_seen = current_input_stamp();
    note("window");
  };
  h.about_to_wait = [f](ActiveLoop&) { return f->poll; };
  h.request_deferred_redraw = [](WindowInstant) {};
  h.is_closed = [f] { return f->closed; };
  // Closing also changes later answers: is_closed turns true and keeps_alive turns false, whatever
  // the fake's own keeps_alive says.
  h.close = [f, note](ActiveLoop&) {
    f->closed = true;
    note("close");
  };
  h.run_quit_hook = [note](ActiveLoop&) { note("quit hook"); };
  h.hide = [note] { note("hide"); };
  h.shutdown = [note] { note("shutdown"); };
  h.keeps_alive = [f] { return f->keeps_alive && !f->closed; };
  h.key = [f] { return f->key; };
  h.window_state = [f] { return f->state; };
  h.activate = [](ActiveLoop&, bool) { return false; };
  h.rendezvous_poll = [](ActiveLoop&) {};
  h.present = [note](ActiveLoop&) { note("present"); };
  h.owner = f;
  return h;
}

// Wraps a fake as a runner that always yields a host. The build step notes the place and selection
// it was given, which is how tests see the order of building.
AppRunner runner(const std::shared_ptr<FakeHost>& f, std::vector<AppRunner> children = {}) {
  AppRunner r;
  r.key = [f] { return f->key; };
  // Held by shared pointer so the callback can empty the list through it. The first call takes the
  // children and a second finds none.
  auto kids = std::make_shared<std::vector<AppRunner>>(std::move(children));
  r.take_children = [kids] { return std::exchange(*kids, {}); };
  r.build_host = [f](ToolingArgs, HostBuildContext cx) -> std::optional<AppHost> {
    f->selected = cx.selected;
    f->index = cx.app_index;
    return host_of(f);
  };
  return r;
}

// Runs a handler up to and including its first resume. The hosts are built and opened by the time
// the constructor returns, so tests start from a call list that already holds "open".
struct LoopRun {
  LoopHandler h;
  ActiveLoop loop;
  explicit LoopRun(std::vector<AppRunner> runners, ToolingArgs args = {}) {
    auto shared = std::make_shared<std::vector<AppRunner>>(std::move(runners));
    // Moves the runners out, so they can be handed over only once.
    h = loop_handler_new(std::move(args), loop_proxy_new({}),
                         [shared](const std::vector<Monitor>&) { return std::move(*shared); });
    // The new-events step comes before the resume, and the resume is what builds the hosts.
    handler_new_events(h, loop, {});
    handler_resumed(h, loop);
  }
};

// Tests that route by window give each fake its own id; the others leave it at 0.
std::shared_ptr<FakeHost> fake(std::string key, uint32_t window = 0) {
  auto f = std::make_shared<FakeHost>();
  f->key = std::move(key);
  f->window_id = window;
  return f;
}

// The child b takes place 1 ahead of its parent's sibling c. Going breadth first would give c 1
// and b 2.
TEST(LoopHandler, BuildsChildrenDepthFirstAndSelectsTheWindowNamed) {
  auto a = fake("a"), b = fake("b"), c = fake("c");
  {
    LoopRun run({runner(a, [&] {
               std::vector<AppRunner> k;
               k.push_back(runner(b));
               return k;
             }()),
             runner(c)});
    EXPECT_EQ(a->index, 0u);
    EXPECT_EQ(b->index, 1u);
    EXPECT_EQ(c->index, 2u);
    EXPECT_TRUE(a->selected) << "without --window the first is selected";
    EXPECT_FALSE(b->selected);
    EXPECT_EQ(a->calls, std::vector<std::string>{"open"});
    EXPECT_FALSE(run.loop.exiting);
  }
  ToolingArgs args;
  args.window = "nobody";
  auto d = fake("d");
  LoopRun named({runner(d)}, args);
  EXPECT_FALSE(d->selected) << "--window naming no runner selects none";
}

// Hosts an application brings besides its window's come behind every application's, so the
// applications keep their runners' places; each is attached with its own place and wakers.
TEST(LoopHandler, ExtraHostsTakeTheirPlacesBehindEveryApplication) {
  auto a = fake("a"), b = fake("b"), extra = fake("extra");
  // Starts at a place that three hosts cannot reach, so an attach that never ran shows up in the
  // check for 2.
  uint32_t attached_at = 99;
  std::vector<std::function<void()>> wakers;
  AppRunner with_extra = runner(a);
  // Replaces the runner's build step to bring a second host along. It writes to locals by
  // reference, which are declared before the run and so outlive it.
  with_extra.build_host = [a, extra, &attached_at, &wakers](ToolingArgs, HostBuildContext cx) -> std::optional<AppHost> {
    a->index = cx.app_index;
    ExtraHost e;
    e.host = host_of(extra);
    e.attach = [&](uint32_t index, std::function<void()> app_wake, std::function<void()> own_wake, std::shared_ptr<void>) {
      attached_at = index;
      wakers = {std::move(app_wake), std::move(own_wake)};
    };
    // The context carries a pointer to the list, which is checked before use.
    if (cx.extra_hosts) cx.extra_hosts->push_back(std::move(e));
    return host_of(a);
  };
  std::vector<AppRunner> runners;
  runners.push_back(std::move(with_extra));
  runners.push_back(runner(b));
  LoopRun run(std::move(runners));
  EXPECT_EQ(a->index, 0u);
  EXPECT_EQ(b->index, 1u) << "the extra does not push the next application along";
  ASSERT_EQ(attached_at, 2u);
  ASSERT_EQ(run.h.hosts.size(), 3u);
  EXPECT_EQ(extra->calls, std::vector<std::string>{"open"});
  // A waker only queues an event on the proxy. Nothing reaches the host until the loop below takes
  // the events and hands each to the handler, as a running loop would.
  for (auto& w : wakers) w();
  std::vector<WakeEvent> sent;
  for (const WakeEvent& e : loop_proxy_take(run.h.proxy)) {
    sent.push_back(e);
    handler_user_event(run.h, run.loop, e);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].kind, WakeKind::AppWake);
  EXPECT_EQ(sent[1].kind, WakeKind::RuntimeWake);
  EXPECT_EQ(sent[0].app, 2u);
  EXPECT_EQ(extra->calls, (std::vector<std::string>{"open", "wake 0", "wake 0"})) << "its wakers reach it";
}

// Declared here because the death test below uses it before its definition at the end.
int two_runners_same_key();

TEST(LoopHandler, EmptyOrRepeatedKeysStopTheRun) {
  for (auto keys : std::vector<std::vector<std::string>>{{"a", "a"}, {"a", ""}}) {
    std::vector<AppRunner> runners;
    for (auto& k : keys) runners.push_back(runner(fake(k)));
    // Checks the keys without a loop, so the problem comes back as an error value. In both lists
    // the second key is the offending one, hence keys[1].
    EXPECT_EQ(window_keys_check(window_list_collect(std::move(runners))).error(),
              "empty or duplicate window key: \"" + keys[1] + "\"");
  }
  // The same problem met during a real start ends the process, so it runs in a child process whose
  // error output is matched.
  EXPECT_DEATH(two_runners_same_key(), "window keys: empty or duplicate window key: \"x\"");
}

TEST(LoopHandler, RoutesWakeUpsAndWindowEventsByIndexAndOwner) {
  auto a = fake("a", 11), b = fake("b", 12);
  LoopRun run({runner(a), runner(b)});
  // The second field is the host's index and the last the payload, so b, at index 1, notes "wake
  // 5". Index 9 is beyond the two hosts.
  handler_user_event(run.h, run.loop, WakeEvent{WakeKind::AppWake, 1, false, 5});
  handler_user_event(run.h, run.loop, WakeEvent{WakeKind::AppWake, 9, false, 6});
  EXPECT_EQ(b->calls.back(), "wake 5");
  EXPECT_EQ(a->calls, std::vector<std::string>{"open"}) << "an index past the list is dropped";

  // Kept to show that the stamp set for an input event lasts only for its delivery.
  const InputStamp before = current_input_stamp();
  handler_window_event(run.h, run.loop, 12, window_event::KeyboardInput{});
  EXPECT_TRUE(b->stamp_seen.has_value()) << "input is delivered with a stamp";
  EXPECT_EQ(current_input_stamp(), before) << "and the earlier stamp is back after it";
  handler_window_event(run.h, run.loop, 12, window_event::Resized{10, 10});
  EXPECT_EQ(b->stamp_seen, before) << "a resize is not input";
  // No host owns window 99, so a still has just its "open".
  handler_window_event(run.h, run.loop, 99, window_event::Resized{10, 10});
  EXPECT_EQ(a->calls.size(), 1u);
}

TEST(LoopHandler, SleepsUntilTheEarliestWakeUpOrPolls) {
  auto a = fake("a"), b = fake("b");
  LoopRun run({runner(a), runner(b)});
  // An hour ahead, so neither wake-up comes due while the test runs.
  const WindowInstant t1 = std::chrono::steady_clock::now() + 1h;
  // The first host wakes 5 ms later than the second, so taking the first host's time instead of
  // the earliest would fail.
  a->wake = t1 + 5ms;
  b->wake = t1;
  handler_about_to_wait(run.h, run.loop);
  EXPECT_EQ(run.loop.flow, ControlFlow::WaitUntil);
  EXPECT_EQ(run.loop.wait_until, t1);
  // One host asking to poll outweighs the wake-up times, which are still set.
  a->poll = true;
  handler_about_to_wait(run.h, run.loop);
  EXPECT_EQ(run.loop.flow, ControlFlow::Poll);
  a->poll = false;
  a->wake = b->wake = std::nullopt;
  handler_about_to_wait(run.h, run.loop);
  EXPECT_EQ(run.loop.flow, ControlFlow::Wait);
}

TEST(PresentTarget, VisibleThenLatestBackgroundedThenKeepsAlive) {
  // The second field orders the backgrounded windows, and the highest wins. Order 7 beats 3 both
  // from place 0 and from place 1, so it is not the place in the list that decides; that counts
  // only for equal orders. The dead window is passed over even when it is the only one.
  HostWindowState visible{false, 0, true, false, true, false};
  HostWindowState bg1{true, 3, true, false, false, false};
  HostWindowState bg2{true, 7, true, false, false, false};
  HostWindowState alive{false, 0, true, false, false, true};
  HostWindowState dead{false, 0, false, false, true, true};
  EXPECT_EQ(present_target({bg1, visible}), 1u);
  EXPECT_EQ(present_target({bg2, bg1, alive}), 0u);
  EXPECT_EQ(present_target({bg1, bg2, alive}), 1u);
  EXPECT_EQ(present_target({bg1, bg1}), 1u) << "equal orders: the later one";
  EXPECT_EQ(present_target({dead, alive}), 1u);
  EXPECT_EQ(present_target({dead}), std::nullopt);
}

TEST(LoopHandler, PresentBringsTheVisibleWindowButNothingWhileOneIsHidden) {
  auto a = fake("a"), b = fake("b");
  LoopRun run({runner(a), runner(b)});
  // With nothing hidden, the visible b wins over the backgrounded a, as in the rule tested above.
  a->state = HostWindowState{true, 1, true, false, false, true};
  b->state = HostWindowState{false, 0, true, false, true, true};
  handler_user_event(run.h, run.loop, WakeEvent{WakeKind::Present});
  EXPECT_EQ(b->calls.back(), "present");
  // The handler asks for the window state anew at each event, so this change takes effect without
  // rebuilding. A hidden window holds back the presenting even of another, visible one.
  a->state.hidden = true;
  // Clears the earlier "present" so that only a new one could fail the check.
  b->calls.clear();
  handler_user_event(run.h, run.loop, WakeEvent{WakeKind::Present});
  EXPECT_TRUE(b->calls.empty());
}

// The quit state is process-wide: each run of it is a child of its own.
std::vector<std::string> mark_names() {
  // Keeps only the names, in the snapshot's order, so a test can compare the sequence of steps
  // without their times.
  std::vector<std::string> order;
  for (const auto& m : trace_snapshot().marks) order.push_back(m.name);
  return order;
}

int quit_that_closes() {
  auto a = fake("a");
  LoopRun run({runner(a)});
  handler_user_event(run.h, run.loop, WakeEvent{WakeKind::Quit, 0, true, 0});
  // Read before the exit step, to show that the quit event itself ended the loop.
  const bool ended = run.loop.exiting;
  handler_exiting(run.h, run.loop);
  // Closed, the host is released at once: the exit step finds no host to hide or hook again.
  const std::vector<std::string> want{"open", "hide", "quit hook", "close", "shutdown"};
  const std::vector<std::string> marks{"loop.resumed", "quit.hidden", "quit.start", "quit.hooks",
                                       "loop.exiting", "windows.dropped"};
  return ended && a->calls == want && mark_names() == marks ? 0 : 1;
}

TEST(LoopHandler, AQuitThatClosesHidesRunsTheHooksOnceAndEndsTheLoop) {
  // The child's exit code carries the result: a mismatch in the calls or the marks gives 1 and
  // fails here.
  EXPECT_EXIT(std::exit(quit_that_closes()), ::testing::ExitedWithCode(0), "");
}

int headless_only() {
  AppRunner headless;
  headless.key = [] { return std::string("a"); };
  headless.take_children = [] { return std::vector<AppRunner>{}; };
  // Returns no host, as a runner without a window does.
  headless.build_host = [](ToolingArgs, HostBuildContext) { return std::optional<AppHost>(); };
  std::vector<AppRunner> runners;
  runners.push_back(std::move(headless));
  LoopRun run(std::move(runners));
  // The quit steps are marked even with no host to run them on. The exit step is not called here,
  // so its marks are absent.
  const std::vector<std::string> marks{"loop.resumed", "quit.hidden", "quit.start", "quit.hooks"};
  return run.loop.exiting && mark_names() == marks ? 0 : 1;
}

TEST(LoopHandler, ARunWithoutAnyHostEndsAtTheFirstResume) {
  EXPECT_EXIT(std::exit(headless_only()), ::testing::ExitedWithCode(0), "");
}

int two_runners_same_key() {
  std::vector<AppRunner> runners;
  runners.push_back(runner(fake("x")));
  runners.push_back(runner(fake("x")));
  LoopRun run(std::move(runners));
  // Reached only if the repeated key did not stop the run, and returning makes the death test
  // fail.
  return 0;
}

}  // namespace
}  // namespace zarn::window_loop_handler_test
