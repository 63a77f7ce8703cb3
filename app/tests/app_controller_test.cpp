// The controller's folding of daemon messages and the steps of its turn, without a daemon.
#include <gtest/gtest.h>

#include "app/src/controller.h"
#include "app/src/daemon/request.h"
#include "app/src/settings.h"
#include "app/tests/app_test_support.h"

namespace vantorell::app_controller_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::connected_state;
using vantorell_test::FakeServices;
using vantorell_test::make_status;
using vantorell_test::status_message;
using vantorell_test::TempDir;
using vantorell_test::turn_at;

// Packs the operations into the byte form that op_queue holds, so a test can compare a whole queue
// in one step, with its order and its repeats.
std::vector<uint8_t> ops(std::initializer_list<Op> list) {
  std::vector<uint8_t> out;
  for (Op op : list) out.push_back(static_cast<uint8_t>(op));
  return out;
}

DaemonMessage notice(bool waiting, std::string text) { return DaemonMessage{DaemonMessage::Notice{waiting, std::move(text)}}; }
DaemonMessage failed(Op op, std::string text) { return DaemonMessage{DaemonMessage::RequestFailed{op, std::move(text)}}; }

// Every row starts from a fresh state, feeds its messages in order and compares the whole queue.
// The first status and a change of state queue the lists again, and a repeat of the same state
// adds nothing. SessionsList is queued only when the status has a machine.
TEST(ControllerStatus, EachStatusDecidesOnItsOwnWhetherTheListsAreFetchedAgain) {
  struct Case {
    const char* name;
    std::vector<DaemonMessage> messages;
    bool providers_unsupported;
    std::vector<uint8_t> want;
  } cases[] = {
      {"first status", {status_message(make_status(StatusState::Connected))}, false,
       ops({Op::SessionsList, Op::AgentsList, Op::ProvidersList})},
      {"first status without a machine", {status_message(make_status(StatusState::Unpaired, false))}, false,
       ops({Op::AgentsList, Op::ProvidersList})},
      {"second status of the same state",
       {status_message(make_status(StatusState::Connected)), status_message(make_status(StatusState::Connected))}, false,
       ops({Op::SessionsList, Op::AgentsList, Op::ProvidersList})},
      {"a change of state with a machine",
       {status_message(make_status(StatusState::Connected)), status_message(make_status(StatusState::Paused))}, false,
       ops({Op::SessionsList, Op::AgentsList, Op::ProvidersList, Op::SessionsList, Op::AgentsList, Op::ProvidersList})},
      {"a change of state without a machine",
       {status_message(make_status(StatusState::Connected)), status_message(make_status(StatusState::Unpaired, false))},
       false, ops({Op::SessionsList, Op::AgentsList, Op::ProvidersList})},
      {"a notice in between makes the next status the first",
       {status_message(make_status(StatusState::Connected)), notice(false, "The Vantorell daemon stopped."),
        status_message(make_status(StatusState::Connected))},
       false, ops({Op::SessionsList, Op::AgentsList, Op::ProvidersList, Op::SessionsList, Op::AgentsList, Op::ProvidersList})},
      {"providers unsupported", {status_message(make_status(StatusState::Connected))}, true,
       ops({Op::SessionsList, Op::AgentsList})},
  };
  for (auto& c : cases) {
    // Nothing takes requests off the queue between the messages of a row, so the fetches add up:
    // Connected and then Paused leaves three requests and three more, six in order, with no
    // merging of equal ones.
    AppState s = new_app_state(0);
    // Set before the messages go in, because the queue is filled while a status is applied. With
    // the flag on, ProvidersList is left out and the other two still go in.
    s.providers_unsupported = c.providers_unsupported;
    for (auto& m : c.messages) apply_daemon_message(s, std::move(m));
    EXPECT_EQ(s.op_queue, c.want) << c.name;
  }
}

// The same status, Paused and without a machine, meets each of three pending operations, so a
// difference in the outcome comes from the operation alone.
TEST(ControllerStatus, ClearsConnectAndDisconnectButNotAPairingAndEmptiesSessionsWithoutAMachine) {
  for (Op op : {Op::Connect, Op::Disconnect, Op::PairStart}) {
    AppState s = connected_state(make_status(StatusState::Connected));
    // One running session is put in first, so that the empty list further down shows the status
    // removed it.
    s.sessions.push_back(Session{"s1", "t", SessionState::Running, {}, 0});
    s.pending_op = static_cast<uint8_t>(op);
    apply_daemon_message(s, status_message(make_status(StatusState::Paused, false)));
    // Op::PairStart has the byte value 0, so a pending_op of 0 means a pairing is under way, not
    // that nothing is. Idle is kNoPendingOp, and testing the field for zero would mix the two up.
    EXPECT_EQ(s.pending_op, op == Op::PairStart ? uint8_t{0} : kNoPendingOp) << op_name(op);
    EXPECT_TRUE(s.sessions.empty());
    ASSERT_TRUE(connected_status(s.phase));
    EXPECT_EQ(connected_status(s.phase)->state, StatusState::Paused);
  }
}

// A switch's busy flag ends with its request's own answer, whatever the status says.
TEST(ControllerStatus, BusyFlagsEndWithTheirOwnReply) {
  // Gives the terminal and the browser the same enabled value, so one argument flips both switches
  // or neither.
  auto with_terminal = [](bool enabled) {
    Status s = make_status(StatusState::Connected);
    s.terminal = Terminal{enabled, false, {}, {}, {}};
    s.browser = Browser{enabled, BrowserState::Ready, {}, {}, {}, {}, {}};
    return s;
  };
  struct Case {
    const char* name;
    // The operation this status answers, or nullopt for a status that came by the events stream
    // and answers no request.
    std::optional<Op> reply_to;
    bool enabled_after;
    bool terminal_busy_after, browser_busy_after;
  } cases[] = {
      {"an events status that changes nothing", std::nullopt, false, true, true},
      {"an events status that flips the switches", std::nullopt, true, false, false},
      {"terminal.set's own reply that changes nothing", Op::TerminalSet, false, false, true},
      {"terminal.end's own reply", Op::TerminalEnd, false, false, true},
      {"browser.set's own reply that changes nothing", Op::BrowserSet, false, true, false},
  };
  for (const Case& c : cases) {
    // Both switches start off, so a row with enabled_after false brings a status that changes
    // neither. There a busy flag ends only if reply_to names an operation of that switch:
    // TerminalSet ends the terminal's and leaves the browser's on.
    AppState s = connected_state(with_terminal(false));
    s.terminal_busy = s.browser_busy = s.browser_setup_busy = true;
    apply_daemon_message(s, status_message(with_terminal(c.enabled_after), c.reply_to));
    EXPECT_EQ(s.terminal_busy, c.terminal_busy_after) << c.name;
    EXPECT_EQ(s.browser_busy, c.browser_busy_after) << c.name;
    // Unlike the two switch flags, the setup flag ends with the status in every row, also where
    // browser_busy stays on.
    EXPECT_FALSE(s.browser_setup_busy) << c.name;
  }
}

// A failure is shown in at most one place. The three list fetches fail silently, CodingAgentsSetup
// and ProvidersUpdate have error fields of their own, and the other operations in the table use
// the notice.
TEST(ControllerMessages, FailuresLandWhereTheirOperationSays) {
  struct Case {
    Op op;
    bool notice, setup_error, provider_error;
    bool pending_cleared;
  } cases[] = {
      {Op::SessionsList, false, false, false, false}, {Op::AgentsList, false, false, false, false},
      {Op::ProvidersList, false, false, false, false}, {Op::PairStart, true, false, false, false},
      {Op::Connect, true, false, false, true},         {Op::Disconnect, true, false, false, false},
      {Op::Unpair, true, false, false, false},         {Op::Events, true, false, false, false},
      {Op::TerminalSet, true, false, false, false},    {Op::TerminalEnd, true, false, false, false},
      {Op::BrowserSet, true, false, false, false},     {Op::BrowserSetup, true, false, false, false},
      {Op::BrowserCloseTab, true, false, false, false}, {Op::CodingAgentsSetup, false, true, false, false},
      {Op::ProvidersUpdate, false, false, true, false},
  };
  for (const Case& c : cases) {
    AppState s = new_app_state(0);
    // Connect is the pending operation in every row, so only the failure of Connect itself may
    // clear it. A failed Disconnect shows its notice and leaves the pending Connect alone.
    s.pending_op = static_cast<uint8_t>(Op::Connect);
    // All flags start on, so that each row shows both what its failure ends and what it must leave
    // running.
    s.terminal_busy = s.browser_busy = s.browser_setup_busy = s.setup_busy = true;
    s.provider_in_flight = "p1";
    apply_daemon_message(s, failed(c.op, "no"));
    EXPECT_EQ(s.notice.has_value(), c.notice) << op_name(c.op);
    EXPECT_EQ(s.setup_error.has_value(), c.setup_error) << op_name(c.op);
    EXPECT_EQ(s.provider_error.has_value(), c.provider_error) << op_name(c.op);
    EXPECT_EQ(s.pending_op == kNoPendingOp, c.pending_cleared) << op_name(c.op);
    // The busy flags follow the operation's group, not the single operation: a failed TerminalEnd
    // ends terminal_busy just as TerminalSet does, and a failed BrowserCloseTab ends browser_busy.
    bool terminal = c.op == Op::TerminalSet || c.op == Op::TerminalEnd;
    bool browser = c.op == Op::BrowserSet || c.op == Op::BrowserSetup || c.op == Op::BrowserCloseTab;
    EXPECT_EQ(s.terminal_busy, !terminal) << op_name(c.op);
    EXPECT_EQ(s.browser_busy, !browser) << op_name(c.op);
    EXPECT_EQ(s.setup_busy, c.op != Op::CodingAgentsSetup) << op_name(c.op);
    EXPECT_EQ(s.provider_in_flight.has_value(), c.op != Op::ProvidersUpdate) << op_name(c.op);
  }
}

// The steps share one state and build on each other: a refused save, an accepted one, then answers
// that arrive after the editor has closed. Their order matters.
TEST(ControllerMessages, ProviderAnswersCloseTheEditorOrShowWhyNot) {
  AppState s = new_app_state(0);
  s.overlay = static_cast<uint8_t>(Overlay::ProviderEditor);
  s.provider_form.saving = true;
  s.provider_form.variables.resize(2);
  apply_daemon_message(s, DaemonMessage{DaemonMessage::ProvidersUpdated{"That name is taken.", {}}});
  EXPECT_FALSE(s.provider_form.saving);
  EXPECT_EQ(s.provider_form.error, "That name is taken.");
  EXPECT_EQ(s.overlay, static_cast<uint8_t>(Overlay::ProviderEditor)) << "a refusal keeps the editor open";

  s.provider_form.saving = true;
  // No error text means the save was accepted, and the list that comes with it becomes the
  // providers shown. The refusal above carried a text and an empty list.
  apply_daemon_message(s, DaemonMessage{DaemonMessage::ProvidersUpdated{std::nullopt, {Provider{}}}});
  EXPECT_EQ(s.overlay, 0);
  EXPECT_TRUE(s.provider_form.variables.empty()) << "an accepted save empties the form";
  ASSERT_TRUE(s.providers);
  EXPECT_EQ(s.providers->size(), 1u);

  apply_daemon_message(s, DaemonMessage{DaemonMessage::ProvidersUpdated{"Switch refused.", {}}});
  EXPECT_EQ(s.provider_error, "Switch refused.") << "a change made outside the editor reports above the list";
  apply_daemon_message(s, failed(Op::ProvidersUpdate, "down"));
  EXPECT_EQ(s.provider_error, "down");
  // The overlay is closed by now, so it is the saving flag that sends this failure to the form.
  // The same failure two lines up, without the flag, went to provider_error.
  s.provider_form.saving = true;
  apply_daemon_message(s, failed(Op::ProvidersUpdate, "down again"));
  EXPECT_EQ(s.provider_form.error, "down again");
  EXPECT_FALSE(s.provider_form.saving);
}

TEST(ControllerMessages, PairingOutcomes) {
  struct Case {
    ControlEvent event;
    std::optional<std::string> notice;
  } cases[] = {
      {ControlEvent{ControlEvent::Paired{}}, std::nullopt},
      {ControlEvent{ControlEvent::Denied{}}, "The connection was declined in Vantorell."},
      {ControlEvent{ControlEvent::Expired{}}, "The code expired. Zadevid again for a new one."},
      {ControlEvent{ControlEvent::Failed{"The service broke."}}, "The service broke."},
  };
  for (auto& c : cases) {
    AppState s = new_app_state(0);
    // 0 is the byte of Op::PairStart, so a pairing is pending here.
    s.pending_op = 0;
    // An old notice stands in every row, so the Paired row shows that success removes it, and the
    // others show that the new text replaces it.
    s.notice = "old";
    apply_daemon_message(s, DaemonMessage{DaemonMessage::RequestEvent{c.event, Op::PairStart}});
    EXPECT_EQ(s.pending_op, kNoPendingOp);
    EXPECT_EQ(s.notice, c.notice);
    EXPECT_TRUE(std::holds_alternative<ConnectionPhase::Waiting>(s.phase.v)) << "the phase comes from statuses only";
  }
}

TEST(ControllerMessages, UpdateReports) {
  AppState s = new_app_state(0);
  // A failed daemon update is in place first, so the copy report has something to clear. The two
  // kinds of report land in separate fields: App in update, Copy in daemon_copy.
  s.daemon_update = DaemonUpdateReport{DaemonUpdateReport::Failed{"x"}};
  apply_daemon_message(s, DaemonMessage{DaemonMessage::Update{UpdateReport{UpdateReport::App{UpdateStatus{UpdateStatus::Current{}}}}}});
  EXPECT_EQ(s.update, UpdateStatus{UpdateStatus::Current{}});
  apply_daemon_message(s, DaemonMessage{DaemonMessage::Update{UpdateReport{UpdateReport::Copy{DaemonCopy{"1.2.4", DaemonKind::Npm}}}}});
  EXPECT_EQ(s.daemon_copy, (DaemonCopy{"1.2.4", DaemonKind::Npm}));
  EXPECT_FALSE(s.daemon_update) << "a fresh copy report ends the copy's update";
}

// Gives each test a state with services attached. Members are destroyed in reverse order, so the
// services go first, while the state and the folder they were built with still exist; keep this
// order of declaration.
struct TurnFixture : ::testing::Test {
  TempDir tmp;
  // 6,000,000 ms is the exact start of minute 100, which the tests on whole minutes count from.
  AppState state = new_app_state(60'000 * 100);
  std::optional<FakeServices> services;
  void SetUp() override { services.emplace(state, tmp / "state"); }
};

TEST_F(TurnFixture, APairingOpensItsPageInTheSameTurn) {
  state.pending_op = 0;
  services->send(DaemonMessage{DaemonMessage::Pairing{Pairing{"ABCD", "https://app.vantorell.com/machines/connect",
                                                              "https://app.vantorell.com/machines/connect?code=ABCD", 0}}});
  // Queued before the turn, next to the page that the pairing message adds during it. One address
  // that is refused must not hold back the others, and the queue is empty afterwards either way.
  state.urls_to_open.push_back("javascript:alert(1)");
  zarn::TurnEffects r;
  EXPECT_TRUE(turn_at(state, r, services->start, state.clock_ms));
  EXPECT_EQ(state.pending_op, kNoPendingOp);
  ASSERT_EQ(r.urls.size(), 1u) << "the rejected address is dropped, the approval page still opens";
  EXPECT_EQ(r.urls[0].address, "https://app.vantorell.com/machines/connect?code=ABCD");
  EXPECT_TRUE(state.urls_to_open.empty());
}

// The waiting notice is applied first and clears the pending pairing, and the request queued
// before the turn is still sent. Clearing pending_op does not take requests off op_queue.
TEST_F(TurnFixture, MessagesComeBeforeTheRequestsOfTheSameTurn) {
  state.pending_op = 0;
  queue_op(state, Op::PairStart);
  services->send(notice(true, "Starting Vantorell…"));
  zarn::TurnEffects r;
  turn_at(state, r, services->start, state.clock_ms);
  EXPECT_EQ(state.pending_op, kNoPendingOp);
  EXPECT_TRUE(state.op_queue.empty()) << "the pair.start still goes out";
  // Nobody serves the socket: the request's failure comes back.
  auto reply = state.services->messages.receive_for(10s);
  ASSERT_TRUE(reply);
  // get_if gives null when the message is of another kind, so the check after it must come before
  // f is used.
  auto* f = std::get_if<DaemonMessage::RequestFailed>(&reply->v);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->op, Op::PairStart);
  // rfind with position 0 matches only at the start of the text, which makes this a prefix test.
  // What follows the prefix is the cause of the failure and is not compared.
  EXPECT_EQ(f->text.rfind("Couldn't reach the daemon: ", 0), 0u) << f->text;
}

// The clock in milliseconds stays the same throughout, and only the steady time moves: 14.9 s
// after the last refresh changes nothing, 15.0 s refreshes and becomes the new starting point.
TEST_F(TurnFixture, PeriodicRefreshAfterFifteenWholeSeconds) {
  zarn::TurnEffects r;
  turn_at(state, r, services->start + 14900ms, state.clock_ms);
  EXPECT_EQ(state.services->last_refresh, services->start);
  turn_at(state, r, services->start + 15000ms, state.clock_ms);
  EXPECT_EQ(state.services->last_refresh, services->start + 15000ms);
  // A clock before the last refresh measures nothing.
  turn_at(state, r, services->start, state.clock_ms);
  EXPECT_EQ(state.services->last_refresh, services->start + 15000ms);
}

TEST_F(TurnFixture, ChangedOnlyForMessagesActionsLoginChangesAndNewMinutes) {
  zarn::TurnEffects r;
  queue_op(state, Op::AgentsList);
  state.auto_update = false;
  state.settings_dirty = true;
  // The clock starts on a whole minute, so this is 6,059,999 ms, the last millisecond of minute
  // 100. The turn does its work, but the minute shown is still the same.
  EXPECT_FALSE(turn_at(state, r, services->start, state.clock_ms + 59'999 - state.clock_ms % 60'000))
      << "sending requests and saving the setting change nothing on screen";
  // The turn itself writes the file, and the text is compared whole, so a change of indentation or
  // a newline at the end would fail here too.
  EXPECT_EQ(vantorell_test::read_file(tmp / "state/connect-settings.json"), "{\n  \"autoUpdate\": false\n}");
  // The turn before stored its time in clock_ms, so one more millisecond gives 6,060,000, the
  // start of minute 101. No message or action is needed for the screen to change.
  EXPECT_TRUE(turn_at(state, r, services->start, state.clock_ms + 1)) << "a new minute";
  state.app_actions.push_back(0);
  // The time is the one just used, so the action alone makes this turn report a change.
  EXPECT_TRUE(turn_at(state, r, services->start, state.clock_ms));
  EXPECT_TRUE(state.app_actions.empty());
}

// What needs services stays put for a later turn: the queued request and the wish to open the log.
// What only needs the turn's effects, the page and the quit, is handed over at once.
TEST(ControllerTurn, WithoutServicesRequestsWaitButPagesOpenAndQuitStillQuits) {
  AppState s = new_app_state(0);
  queue_op(s, Op::AgentsList);
  s.open_log_requested = true;
  s.settings_dirty = true;
  s.quit_requested = true;
  s.urls_to_open.push_back("https://app.vantorell.com/machines");
  zarn::TurnEffects r;
  vantorell::controller_turn(s, r);
  EXPECT_EQ(s.op_queue, ops({Op::AgentsList}));
  EXPECT_TRUE(s.open_log_requested);
  EXPECT_FALSE(s.settings_dirty) << "cleared without writing";
  EXPECT_FALSE(s.quit_requested);
  EXPECT_EQ(r.window_request, zarn::kWindowRequestQuit);
  ASSERT_EQ(r.urls.size(), 1u);
}

TEST(ControllerTurn, QuitNeverLowersARestart) {
  AppState s = new_app_state(0);
  s.quit_requested = true;
  zarn::TurnEffects r;
  // A restart is already asked for in the effects when the turn adds its quit. The stronger
  // request must survive, or the program would end without coming back.
  r.window_request = zarn::kWindowRequestRestart;
  vantorell::controller_turn(s, r);
  EXPECT_EQ(r.window_request, zarn::kWindowRequestRestart);
}

}  // namespace
}  // namespace vantorell::app_controller_test
