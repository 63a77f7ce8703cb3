// The controller against the stand-in daemon: the real start-up, the events thread, request
// threads and the daemon program, turned like the runner turns them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>

#include "app/src/controller.h"
#include "app/src/daemon/request.h"
#include "app/src/daemon/stop.h"
#include "app/src/settings.h"
#include "app/src/start.h"
#include "app/src/tray/view.h"
#include "app/src/view/root_view.h"
#include "app/tests/daemon_standin.h"
#include "app/tests/view_test_support.h"

namespace vantorell::app_standin_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
using zarn::El;
namespace fs = std::filesystem;

struct AppHarness {
  TempDir tmp;
  ScopedEnv env;
  ScopedEnv extra_env;
  AppState state;
  // Shared with the waker's lambda, which holds its own reference, so a wake that comes late from
  // a background thread still finds live memory.
  struct Wake {
    std::mutex mu;
    std::condition_variable cv;
    // Remembers a wake that arrives between two turns; a bare notify with nobody waiting would be
    // lost.
    bool woken = false;
  };
  std::shared_ptr<Wake> wake = std::make_shared<Wake>();
  // The events thread polls this through its own reference; the destructor clears it to end that
  // thread.
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
  // Grows over all turns, so a test can tell a page opened once from one opened twice. The window
  // request below is overwritten by each turn.
  std::vector<std::string> urls;
  int last_window_request = zarn::kWindowRequestNone;

  // The extra variables are applied after the fixed ones and before the state loads, so they are
  // in place when the daemon process starts.
  explicit AppHarness(std::initializer_list<std::pair<const char*, std::optional<std::string>>> extra = {})
      : env({{"HOME", (tmp / "home").string()},
             {"VANTORELL_HOME", (tmp / "state").string()},
             {"XDG_CACHE_HOME", (tmp / "cache").string()},
             {"VANTORELL_DAEMON", VANTORELL_STANDIN},
             // The tests never reach the service's site.
             {"VANTORELL_DISABLE_UPDATES", "1"},
             {"APPIMAGE", std::nullopt}}),
        extra_env(extra),
        state(load_initial_state()) {
    BackgroundOptions options;
    EventsConfig events;
    // With a 50 ms pause, a test that waits for the daemon to come up or go away loses little time
    // between attempts.
    events.retry_sleep = 50ms;
    events.search_path = "/usr/bin:/bin";
    events.keep_running = [r = running] { return r->load(); };
    options.events = events;
    // No ticker is needed, because turn() stops waiting after 100 ms by itself.
    options.ticker = false;
    auto waker = std::make_shared<const zarn::Waker>([w = wake] {
      {
        // The flag changes under the mutex, so a turn can't test it, miss the change and then
        // sleep through the notify.
        std::lock_guard lock(w->mu);
        w->woken = true;
      }
      w->cv.notify_one();
    });
    start_background_services(state, waker, options);
  }

  ~AppHarness() {
    // The events thread is told to end before its daemon is stopped; in the other order it could
    // see the daemon go and start a new one.
    running->store(false);
    if (state.services) stop_daemon(state.services->client);
  }

  void turn() {
    {
      // A timeout isn't a failure: the turn runs either way. The flag is cleared before the
      // controller runs, so a wake during the turn ends the next wait at once, and the inner scope
      // frees the mutex for the waker meanwhile.
      std::unique_lock lock(wake->mu);
      wake->cv.wait_for(lock, 100ms, [&] { return wake->woken; });
      wake->woken = false;
    }
    zarn::TurnEffects r;
    controller_turn(state, r);
    for (auto& u : r.urls) urls.push_back(u.address);
    last_window_request = r.window_request;
  }
  // Turns until the condition holds; generous, since the stand-in starts as a process.
  bool run_until(const std::function<bool(const AppState&)>& done, std::chrono::seconds limit = 20s) {
    // The condition is tested only after a turn, so at least one turn runs even if it already
    // holds. Without any wakes, 20 s at 100 ms each gives about 200 turns.
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      turn();
      if (done(state)) return true;
    }
    return false;
  }
  // Goes past the controller, so the state learns of the effect only through what the daemon
  // reports or a later fetch.
  std::string ask(const std::string& line) { return vantorell_test::ask_socket(tmp / "state/control.sock", line); }
  // Replaces the stand-in's whole fault table.
  void faults(const std::string& table) { ask(R"({"id":"t","op":"fake.fault","faults":)" + table + "}"); }
};

bool in_state(const AppState& s, StatusState want) {
  // Two levels: the phase says whether the daemon is reached, the status inside it whether the
  // computer is paired. Outside the connected phase the pointer is null and the answer is false.
  const Status* st = connected_status(s.phase);
  return st && st->state == want;
}

TEST(AppWithStandin, PairingEndsConnectedWithOneApprovalPageOpened) {
  AppHarness h;
  ASSERT_TRUE(h.run_until([](const AppState& s) { return in_state(s, StatusState::Unpaired); }));
  EXPECT_TRUE(h.state.daemon_is_ours) << "the events thread started the stand-in";
  ASSERT_TRUE(h.run_until([](const AppState& s) { return s.agents.has_value() && s.providers.has_value(); }))
      << "the first status fetches the lists";

  tray_connect_action(h.state);
  // Checked before any turn: 0 is a valid operation number, the one used for pairing, and
  // kNoPendingOp means idle.
  EXPECT_EQ(h.state.pending_op, 0);
  ASSERT_TRUE(h.run_until([&](const AppState&) { return !h.urls.empty(); }));
  EXPECT_EQ(h.state.pending_op, kNoPendingOp) << "the pairing result ends the pending operation";
  ASSERT_TRUE(h.run_until([](const AppState& s) { return in_state(s, StatusState::Pairing); }));
  const Status* pairing = connected_status(h.state.phase);
  ASSERT_TRUE(pairing && pairing->pairing) << "the code the card shows comes from the status";
  EXPECT_EQ(h.urls, std::vector<std::string>{pairing->pairing->verificationUriComplete});

  h.ask(R"({"id":"t","op":"fake.pair","outcome":"paired"})");
  // Waiting for the sessions as well adds turns in which a second opened page would show up in the
  // count below.
  ASSERT_TRUE(h.run_until([](const AppState& s) { return in_state(s, StatusState::Connected) && !s.sessions.empty(); }));
  EXPECT_EQ(h.urls.size(), 1u) << "one page, opened once";
  EXPECT_FALSE(h.state.notice);
  EXPECT_EQ(h.state.pending_op, kNoPendingOp);
  EXPECT_EQ(tray_connect_item(h.state).connect_label, "Disconnect");
}

TEST(AppWithStandin, RefusalsAndSilentClosesLeaveNothingBusy) {
  AppHarness h;
  ASSERT_TRUE(h.run_until([](const AppState& s) { return in_state(s, StatusState::Unpaired); }));

  // A refusal: connecting an unpaired computer.
  h.state.pending_op = static_cast<uint8_t>(Op::Connect);
  queue_op(h.state, Op::Connect);
  ASSERT_TRUE(h.run_until([](const AppState& s) { return s.pending_op == kNoPendingOp; }));
  EXPECT_EQ(h.state.notice, "This computer isn't paired yet.");

  // A reply that changes nothing still ends the switch's wait: the terminal is already off.
  h.state.terminal_busy = true;
  h.state.terminal_commands.push_back(TerminalCommand{TerminalCommand::Set{false}});
  ASSERT_TRUE(h.run_until([](const AppState& s) { return !s.terminal_busy; }));

  // The daemon reads each request and closes without a word.
  h.faults(R"({"pair.start":["close-silent"],"terminal.set":["close-silent"],"browser.setup":["close-silent"],)"
           R"("codingAgents.setup":["close-silent"],"providers.update":["close-silent"]})");
  // Five requests wait at once, each with its own busy mark. The predicate needs all five cleared
  // in the same turn, so one answer can't hide another that is still stuck.
  h.state.pending_op = 0;
  queue_op(h.state, Op::PairStart);
  h.state.terminal_busy = true;
  h.state.terminal_commands.push_back(TerminalCommand{TerminalCommand::Set{true}});
  h.state.browser_setup_busy = true;
  h.state.browser_commands.push_back(BrowserCommand{BrowserCommand::Setup{std::nullopt}});
  h.state.setup_busy = true;
  queue_op(h.state, Op::CodingAgentsSetup);
  h.state.provider_form.saving = true;
  h.state.provider_mutations.push_back(ProviderMutation{ProviderMutation::Remove{"p1"}});
  ASSERT_TRUE(h.run_until([](const AppState& s) {
    return s.pending_op == kNoPendingOp && !s.terminal_busy && !s.browser_setup_busy && !s.setup_busy &&
           !s.provider_form.saving;
  }));
  EXPECT_EQ(h.state.setup_error, kClosedWithoutAnswerText);
  EXPECT_EQ(h.state.provider_form.error, kClosedWithoutAnswerText);
}

TEST(AppWithStandin, SessionsOfTheDaemonBecomeRowsAndFollowItsChanges) {
  TempDir scenario_dir;
  // The folder is declared before the harness and so outlives the daemon that reads the file. The
  // temporary stream closes at the end of its statement, which puts the whole text on disk before
  // the process starts.
  const fs::path scenario = scenario_dir / "scenario.json";
  std::ofstream(scenario) << R"({"status":{"state":"connected","machine":{"machineId":"mch_1","name":"box",)"
                             R"("workspaceId":"wks_1","apiOrigin":"https://eu.vantorell.com","accessMode":"full-access"}},)"
                             R"("sessions":[{"id":"ses one","title":"Write the notes","state":"failed",)"
                             R"("codingAgent":"codex","lastActivityAt":0}]})";
  AppHarness h({{"VANTORELL_FAKE_SCENARIO", scenario.string()}});
  ASSERT_TRUE(h.run_until([](const AppState& s) { return s.sessions.size() == 1 && s.providers.has_value(); }));
  El root = app_view(h.state);
  EXPECT_EQ(vantorell_test::text_of(vantorell_test::by_key(root, "count")), "All (1)");
  // Row keys carry the raw id, space included; only the address encodes it, as ses%20one.
  const El& row = vantorell_test::by_key(root, "session-ses one");
  EXPECT_EQ(vantorell_test::label_of(row), "Write the notes, Failed, Codex");
  // The press only changes the state; the address reaches h.urls through the next turn's effects.
  vantorell_test::press(root, "session-ses one", h.state);
  h.turn();
  EXPECT_EQ(h.urls, std::vector<std::string>{"https://eu.vantorell.com/machines/threads/ses%20one"});

  // The daemon's list changes; choosing the tab again fetches it.
  h.ask(R"({"id":"t","op":"fake.set","scenario":{"sessions":[{"id":"s2","title":"Second","state":"running",)"
        R"("codingAgent":null,"lastActivityAt":0},{"id":"s3","title":"Third","state":"idle","lastActivityAt":0}]}})");
  vantorell_test::press(app_view(h.state), "tab-sessions", h.state);
  ASSERT_TRUE(h.run_until([](const AppState& s) { return s.sessions.size() == 2; }));
  El after = app_view(h.state);
  // The fetched list replaces the old one instead of being merged into it.
  EXPECT_EQ(vantorell_test::find_key(after, "session-ses one"), nullptr);
  // A null codingAgent falls back to the general label "Coding agent".
  EXPECT_EQ(vantorell_test::texts(vantorell_test::by_key(after, "session-s2")),
            (std::vector<std::string>{"Second", "Coding agent", "Running"}));
  EXPECT_NE(vantorell_test::find_key(after, "session-s3"), nullptr);

  vantorell_test::press(after, "tab-agents", h.state);
  ASSERT_TRUE(h.run_until([](const AppState& s) { return s.op_queue.empty(); }));
  El agents = app_view(h.state);
  EXPECT_NE(vantorell_test::find_key(agents, "provider-claude-code"), nullptr) << "the stand-in's own provider";
}

TEST(AppWithStandin, QuitStopsTheDaemonItStartedAndAsksToQuit) {
  AppHarness h;
  ASSERT_TRUE(h.run_until([](const AppState& s) { return in_state(s, StatusState::Unpaired); }));
  pid_t pid = 0;
  {
    // The events thread shares this record, so it is read under its mutex. The pid is copied out
    // and the lock dropped before the next turn.
    std::lock_guard lock(h.state.services->client.shared->started_mutex);
    ASSERT_TRUE(h.state.services->client.shared->started_daemon);
    pid = h.state.services->client.shared->started_daemon->pid;
  }
  h.state.quit_requested = true;
  // One turn must both raise the window's quit request and hold back daemon starts.
  h.turn();
  EXPECT_EQ(h.last_window_request, zarn::kWindowRequestQuit);
  EXPECT_TRUE(h.state.services->client.shared->hold_daemon_start.load());
  EXPECT_TRUE(vantorell_test::process_gone_within(pid));
  // The events thread sees the daemon go and never starts another.
  ASSERT_TRUE(h.run_until([](const AppState& s) { return std::holds_alternative<ConnectionPhase::Problem>(s.phase.v); }));
  // 300 ms spans six of the 50 ms retry pauses, enough for an unwanted restart to show in the
  // phase.
  std::this_thread::sleep_for(300ms);
  h.turn();
  EXPECT_TRUE(std::holds_alternative<ConnectionPhase::Problem>(h.state.phase.v));
}

}  // namespace
}  // namespace vantorell::app_standin_test
