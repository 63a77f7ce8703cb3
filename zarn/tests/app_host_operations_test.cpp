// The windowed host's operations around the window's life: which states an exit closes, the
// exit and quit hooks, the status the reopen decision reads and the reopen through the pump.
// No native window is needed: the lifecycle is set as each case needs it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn/src/app/windowed_host.h"
#include "zarn/tests/host_state.h"

namespace zarn::app_host_operations_test {
namespace {

// Builds a windowed host around a small book of counters and calls its operations directly,
// without a native window. The build function sets what the tests share, opens nothing at start
// and counts exits. A test then opens the host, writes the lifecycle it needs and calls close,
// activate, the pump or a wake. What the hooks and callbacks did is read back from the host's
// state. Requests posted to the queue wait there until the host takes them up, which a closed host
// no longer does.
struct Book {
  int exits = 0;
  int quits = 0;
  int menu_answers = 0;
  std::vector<std::string> seen;
};

// h points into the object that host owns and is good as long as host is. Members are destroyed
// last to first, so the host goes before the queue and the proxy it was built with.
struct Built {
  LoopProxy proxy = loop_proxy_new([] {});
  AppHandle<Book> queue;
  AppHost host;
  WindowedHost* h = nullptr;
  ActiveLoop loop;
};

// Title, size, first state, open_at_start and exit_hook are overwritten whatever the caller set;
// the other fields of the spec pass through. Returns null when the host can't be built, so callers
// check before use.
std::unique_ptr<Built> build(AppSpec<Book> spec) {
  auto b = std::make_unique<Built>();
  spec.title = "Book";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Book{}; };
  spec.open_at_start = false;
  spec.exit_hook = [](Book& s, Cx&) { ++s.exits; };
  // The queue is read from the built spec, and before the spec is moved into the host, after which
  // its fields can't be relied on.
  spec = app_spec_build(std::move(spec));
  b->queue = spec.queue;
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{b->proxy, nullptr, 0, false, true});
  if (!host) return nullptr;
  b->host = std::move(*host);
  b->h = static_cast<WindowedHost*>(b->host.owner.get());
  return b;
}

AppSpec<Book> hiding_on_close(bool hides) {
  AppSpec<Book> spec;
  spec.hide_on_close = hides;
  return spec;
}

TEST(HostExit, ClosesAShownWindowAlwaysAndAHiddenOneOnlyWhenClosingDoesNotJustHide) {
  struct Case {
    WindowLifecycle from;
    bool hide_on_close;
    bool closes;
  } cases[] = {
      {WindowLifecycle::Shown, true, true},
      {WindowLifecycle::Shown, false, true},
      {WindowLifecycle::Hidden, true, false},
      {WindowLifecycle::Hidden, false, true},
      // Never shown and without a window there is nothing to close, whatever the flag.
      {WindowLifecycle::Unopened, false, false},
      {WindowLifecycle::Unopened, true, false},
  };
  for (const Case& c : cases) {
    auto b = build(hiding_on_close(c.hide_on_close));
    ASSERT_TRUE(b);
    b->host.open(b->loop);
    b->h->lifecycle = c.from;
    b->host.close(b->loop);
    const auto label = "from " + std::to_string(int(c.from)) + (c.hide_on_close ? " hiding on close" : "");
    EXPECT_EQ(b->host.is_closed(), c.closes) << label;
    EXPECT_EQ(b->h->lifecycle, c.closes ? WindowLifecycle::Closed : c.from) << label;
    EXPECT_EQ(host_state<Book>(*b->h).exits, c.closes ? 1 : 0) << label;
    b->host.close(b->loop);
    EXPECT_EQ(host_state<Book>(*b->h).exits, c.closes ? 1 : 0) << label << ": a second exit finds the host closed";
  }
}

TEST(HostExit, ClosedHostsTakeNoMoreRequestsAndReportThemselvesGone) {
  AppSpec<Book> spec;
  spec.quit_hook = [](Book& s, Cx&) { ++s.quits; };
  // Both hooks would leave a trace if they ran: quits would be 1 and activate would return true.
  // The 0 and the false below therefore come from the host being closed.
  spec.reopen_hook = [](Book&, bool) { return true; };
  auto b = build(std::move(spec));
  ASSERT_TRUE(b);
  b->host.open(b->loop);
  b->h->lifecycle = WindowLifecycle::Shown;
  b->host.close(b->loop);
  ASSERT_TRUE(b->host.is_closed());

  b->host.run_quit_hook(b->loop);
  EXPECT_EQ(host_state<Book>(*b->h).quits, 0);
  EXPECT_FALSE(b->host.activate(b->loop, false)) << "a closed host handles no reopen";
  request_window_show(*b->queue);
  b->host.rendezvous_poll(b->loop);
  EXPECT_TRUE(has_pending(*b->queue)) << "a closed host's pump leaves the queue alone";
  b->host.present(b->loop);
  EXPECT_EQ(b->h->lifecycle, WindowLifecycle::Closed);
  EXPECT_FALSE(b->h->window);

  const HostWindowState s = b->host.window_state();
  EXPECT_FALSE(s.live || s.visible || s.minimized || s.hidden || s.backgrounded);
  EXPECT_EQ(b->queue->window_shown, 0);
}

TEST(HostQuitHook, RunsOnlyForAnOpenHostThatHasOne) {
  AppSpec<Book> spec;
  spec.quit_hook = [](Book& s, Cx&) { ++s.quits; };
  auto b = build(std::move(spec));
  ASSERT_TRUE(b);
  b->host.open(b->loop);
  // Runs once right after open(), never shown, and once as Hidden, which gives 2; neither state
  // has a window.
  b->host.run_quit_hook(b->loop);
  b->h->lifecycle = WindowLifecycle::Hidden;
  b->host.run_quit_hook(b->loop);
  EXPECT_EQ(host_state<Book>(*b->h).quits, 2) << "hidden or never shown, the hook still runs";

  auto none = build(AppSpec<Book>{});
  ASSERT_TRUE(none);
  none->host.open(none->loop);
  none->host.run_quit_hook(none->loop);  // no hook: nothing to run, nothing to fail
  EXPECT_EQ(host_state<Book>(*none->h).quits, 0);
}

TEST(HostStatus, AHiddenHostIsBackgroundedAtItsGenerationAndExclusionIsReported) {
  AppSpec<Book> spec;
  spec.reopen_excluded = true;
  auto b = build(std::move(spec));
  ASSERT_TRUE(b);
  b->host.open(b->loop);
  HostWindowState s = b->host.window_state();
  EXPECT_TRUE(s.live);
  EXPECT_TRUE(s.reopen_excluded);
  EXPECT_FALSE(s.backgrounded) << "never shown is not hidden";
  b->h->lifecycle = WindowLifecycle::Hidden;
  b->h->hidden_generation = 41;
  s = b->host.window_state();
  EXPECT_TRUE(s.backgrounded);
  EXPECT_EQ(s.background_order, 41u);
  EXPECT_FALSE(s.visible) << "no window is never visible";
  // Between the two calls the status differs in reopen_excluded alone. With one host in the list,
  // the answer 0 is its index.
  EXPECT_EQ(present_target({s}), std::nullopt) << "an excluded host is never brought back";
  s.reopen_excluded = false;
  EXPECT_EQ(present_target({s}), 0u);
}

TEST(HostReopen, TheHookRunsAfterWhatWasPostedBeforeAndItsAnswerIsTheHosts) {
  AppSpec<Book> spec;
  spec.reopen_hook = [](Book& s, bool visible_exists) {
    s.seen.push_back(visible_exists ? "reopen, one visible" : "reopen");
    // False on the first call, when the list holds just its own entry; true on the second, when it
    // holds "reopen", "posted" and the new entry.
    return s.seen.size() > 1;
  };
  auto b = build(std::move(spec));
  ASSERT_TRUE(b);
  b->host.open(b->loop);
  EXPECT_FALSE(b->host.activate(b->loop, false)) << "the hook answered false";
  app_update_post(*b->queue, [](Book& s) {
    s.seen.push_back("posted");
    return false;
  });
  // The posted update is still in the queue here. It runs before the hook, so "posted" stands
  // between the two reopen entries and nothing is left pending.
  EXPECT_TRUE(b->host.activate(b->loop, true));
  EXPECT_EQ(host_state<Book>(*b->h).seen, (std::vector<std::string>{"reopen", "posted", "reopen, one visible"}));
  EXPECT_FALSE(has_pending(*b->queue));

  auto without = build(AppSpec<Book>{});
  ASSERT_TRUE(without);
  without->host.open(without->loop);
  EXPECT_FALSE(without->host.activate(without->loop, false)) << "no hook: not handled";
}

TEST(HostExit, ReleasesTheWindowsMenusRunningTheirCallbacksCancelled) {
  auto b = build(hiding_on_close(true));
  ASSERT_TRUE(b);
  b->host.open(b->loop);
  auto menu = std::make_shared<PopupMenuRequest>();
  menu->items = {popup_action("copy", "Copy"), popup_action("paste", "Paste")};
  menu->on_result = [](Cx& cx, const std::optional<std::string>& chosen) {
    cx_state<Book>(cx).seen.push_back(chosen ? "chose" : "cancelled");
  };
  // Raised as an effect and not yet shown. Closing must still answer it, with no choice, or
  // whoever waits for the result would never hear.
  b->h->rt->effects.popup_menu_requests.push_back(menu);
  b->h->lifecycle = WindowLifecycle::Shown;
  b->host.close(b->loop);
  EXPECT_EQ(host_state<Book>(*b->h).seen, (std::vector<std::string>{"cancelled"}));
  EXPECT_FALSE(popup_menu_open(runtime_popup_view(*b->h->rt)));
}

TEST(HostSideRequests, ASizeIsClampedAndKeptForTheNextWindowWhenThereIsNone) {
  // With no limits given, 100 by 100 is raised to 420 by 400. With a minimum of 200 by 150, the
  // width 100 becomes 200 and the height 900 stays. In the last case the minimum of 800 by 600
  // comes down to the maximum of 640 by 480, which leaves that one size.
  struct Case {
    std::optional<LogicalSize> min, max;
    LogicalSize asked, kept;
  } cases[] = {
      {std::nullopt, std::nullopt, {100, 100}, {420, 400}},
      {LogicalSize{200, 150}, std::nullopt, {100, 900}, {200, 900}},
      {LogicalSize{200, 150}, LogicalSize{640, 480}, {1000, 1000}, {640, 480}},
      // A minimum above the maximum is first brought down to it.
      {LogicalSize{800, 600}, LogicalSize{640, 480}, {10, 10}, {640, 480}},
  };
  for (const Case& c : cases) {
    AppSpec<Book> spec;
    spec.min_size = c.min;
    spec.max_size = c.max;
    auto b = build(std::move(spec));
    ASSERT_TRUE(b);
    b->host.open(b->loop);
    b->h->rt->window_requests.size = RuntimeSizeRequest{std::array<float, 2>{c.asked.width, c.asked.height}, true, std::nullopt};
    b->host.rendezvous_poll(b->loop);
    EXPECT_TRUE(b->h->rt->window_requests.size) << "a pump with nothing posted leaves the request";
    // Something has to be in the queue for the pump to do its pass; the update itself changes
    // nothing. The pass then consumes the size request, and with no window to resize the clamped
    // size is kept in the host.
    request_redraw(*b->queue);
    app_update_post(*b->queue, [](Book&) { return false; });
    b->host.rendezvous_poll(b->loop);
    EXPECT_FALSE(b->h->rt->window_requests.size);
    EXPECT_EQ(b->h->size, c.kept) << c.asked.width << " x " << c.asked.height;
  }
}

TEST(HostSideRequests, ATurnsMenuOpensInTheWindowAndItsCloseHides) {
  AppSpec<Book> spec;
  spec.hide_on_close = true;
  spec.per_turn = [](Book& s, TurnEffects& effects) {
    // No close is asked for until seen has an entry, which the menu's callback adds. That holds
    // the close back until the menu has been answered.
    if (s.seen.empty()) return false;
    raise_window_request(effects, kWindowRequestClose);
    return false;
  };
  auto b = build(std::move(spec));
  ASSERT_TRUE(b);
  b->host.open(b->loop);
  auto menu = std::make_shared<PopupMenuRequest>();
  menu->items = {popup_action("copy", "Copy")};
  menu->on_result = [](Cx& cx, const std::optional<std::string>& chosen) {
    cx_state<Book>(cx).seen.push_back(chosen ? "chose" : "cancelled");
  };
  b->h->rt->popup_menus.waiting.push_back(menu);
  b->h->lifecycle = WindowLifecycle::Shown;
  b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  EXPECT_EQ(b->h->rt->popup_menus.open, menu) << "the window shows the menu itself";
  EXPECT_TRUE(host_state<Book>(*b->h).seen.empty()) << "the menu waits for its answer";
  // Answers the open menu with no choice. The callback runs within this call, before the next
  // wake.
  ASSERT_TRUE(field_menu_result(runtime_popup_view(*b->h->rt), std::nullopt).ok());
  EXPECT_EQ(host_state<Book>(*b->h).seen, (std::vector<std::string>{"cancelled"}));
  EXPECT_EQ(host_state<Book>(*b->h).exits, 0) << "no close yet";
  // This turn finds the entry and raises the close. A close asked for by a turn hides here and
  // still runs the exit hook, unlike host.close(), which closes a shown host even when
  // hide_on_close is set.
  b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  EXPECT_EQ(host_state<Book>(*b->h).exits, 1) << "the close the turn asked for, which hides";
  EXPECT_EQ(b->h->lifecycle, WindowLifecycle::Hidden);
  EXPECT_FALSE(b->host.is_closed());
}

TEST(HostPump, APostedQuitCancelsTheWindowsMenusAndAHideVoidsAMinimize) {
  auto b = build(hiding_on_close(true));
  ASSERT_TRUE(b);
  b->host.open(b->loop);
  b->h->lifecycle = WindowLifecycle::Shown;
  b->h->rt->window_requests.minimize = 1;
  request_window_hide(*b->queue);
  b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  EXPECT_EQ(b->h->lifecycle, WindowLifecycle::Hidden);
  EXPECT_EQ(b->h->rt->window_requests.minimize, 0) << "the next show doesn't minimize the window";

  auto menu = std::make_shared<PopupMenuRequest>();
  menu->on_result = [](Cx& cx, const std::optional<std::string>&) { cx_state<Book>(cx).seen.push_back("cancelled"); };
  // The menu waits in a host that is already hidden, and the quit still has to answer it.
  b->h->rt->popup_menus.waiting.push_back(menu);
  request_window_quit(*b->queue, 0);
  b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  EXPECT_EQ(host_state<Book>(*b->h).seen, (std::vector<std::string>{"cancelled"}));
}

TEST(HostExit, AFileDialogStillWaitingIsAnsweredCancelBeforeTheWindowGoes) {
  auto b = build(hiding_on_close(false));
  ASSERT_TRUE(b);
  b->host.open(b->loop);
  auto call = std::make_shared<FileDialogCall>();
  call->callback = [](Cx& cx, const FileDialogAnswer& a) {
    cx_state<Book>(cx).seen.push_back(std::holds_alternative<file_dialog_answer::Cancel>(a) ? "cancel" : "other");
  };
  // Raised as an effect that no turn has picked up yet. Closing must answer it while the callback
  // can still reach the state, and leave nothing waiting.
  b->h->rt->effects.file_dialog_requests.push_back(call);
  b->h->lifecycle = WindowLifecycle::Shown;
  b->host.close(b->loop);
  EXPECT_EQ(host_state<Book>(*b->h).seen, (std::vector<std::string>{"cancel"}));
  EXPECT_TRUE(b->h->rt->file_dialogs.waiting.empty());
}

}  // namespace
}  // namespace zarn::app_host_operations_test
