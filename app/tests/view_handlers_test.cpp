/*
 * Calls the view's handlers directly on an AppState, with no element tree, and checks what they
 * leave behind in it. A handler records its work as entries in the state's operation, terminal,
 * browser, address or app action lists, and may also set a pending or busy mark, clear the notice
 * or change the overlay. Several tests press twice in a row, because the mark set by the first
 * press is what must stop the second. Nothing in these tests clears those marks between presses.
 */
#include <gtest/gtest.h>

#include "app/src/view/handlers.h"
#include "app/src/web_links.h"
#include "app/tests/app_test_support.h"

namespace vantorell_test::view_handlers_test {
namespace {

using namespace vantorell;

// The queue and pending_op hold plain uint8_t values, so the enum is converted once here for the
// comparisons below.
constexpr uint8_t kPair = static_cast<uint8_t>(Op::PairStart);
constexpr uint8_t kConnect = static_cast<uint8_t>(Op::Connect);
constexpr uint8_t kDisconnect = static_cast<uint8_t>(Op::Disconnect);
constexpr uint8_t kUnpair = static_cast<uint8_t>(Op::Unpair);

// Gives writable access to the status inside the phase. It throws std::bad_variant_access when the
// phase isn't Connected, so use it on states from connected_state.
Status& status_of(AppState& s) { return std::get<ConnectionPhase::Connected>(s.phase.v).status; }

TEST(ConnectionHandlers, ZadevidStartsPairingOnceAndClearsTheNotice) {
  AppState s = connected_state(make_status(StatusState::Unpaired, false));
  s.notice = "The code expired. Zadevid again for a new one.";
  connect_computer_pressed(s);
  // The first press has set pending_op to kPair, so this one is ignored and the queue keeps a
  // single entry.
  connect_computer_pressed(s);
  EXPECT_EQ(s.op_queue, std::vector<uint8_t>{kPair});
  EXPECT_EQ(s.pending_op, kPair);
  EXPECT_FALSE(s.notice);

  AppState busy = connected_state(make_status(StatusState::Unpaired, false));
  busy.pending_op = kConnect;
  busy.notice = "kept";
  connect_computer_pressed(busy);
  EXPECT_TRUE(busy.op_queue.empty());
  // An ignored press has no side effects at all: the notice is cleared only when pairing really
  // starts.
  EXPECT_EQ(busy.notice, "kept");
}

// Connecting and Connected are turned off, while Paused, Error and Stopped are turned on. Unpaired
// and Pairing have nothing to switch. The notice goes away only when kConnect is queued;
// disconnecting keeps it.
TEST(ConnectionHandlers, SwitchFollowsTheDaemonState) {
  struct Case {
    StatusState state;
    std::vector<uint8_t> queued;
    bool notice_kept;
  };
  const Case cases[] = {
      {StatusState::Unpaired, {}, true},      {StatusState::Pairing, {}, true},
      {StatusState::Connecting, {kDisconnect}, true}, {StatusState::Connected, {kDisconnect}, true},
      {StatusState::Paused, {kConnect}, false},       {StatusState::Error, {kConnect}, false},
      {StatusState::Stopped, {kConnect}, false},
  };
  for (const Case& c : cases) {
    AppState s = connected_state(make_status(c.state));
    s.notice = "note";
    connection_switch_toggled(s);
    EXPECT_EQ(s.op_queue, c.queued) << kStatusStateNames[static_cast<size_t>(c.state)];
    EXPECT_EQ(s.notice.has_value(), c.notice_kept) << kStatusStateNames[static_cast<size_t>(c.state)];
    if (!c.queued.empty()) {
      // An accepted press must also mark the operation as pending, or a second press could queue
      // it again.
      EXPECT_EQ(s.pending_op, c.queued[0]);
    }
  }
  // Connected alone would queue kDisconnect, as in the table above, so the empty queue here comes
  // from the pending pairing.
  AppState pairing_under_way = connected_state(make_status(StatusState::Connected));
  pairing_under_way.pending_op = kPair;
  connection_switch_toggled(pairing_under_way);
  EXPECT_TRUE(pairing_under_way.op_queue.empty());

  // There is no status in this phase, so the handler has to check the phase before it looks at the
  // daemon state.
  AppState waiting = new_app_state(0);
  connection_switch_toggled(waiting);
  EXPECT_TRUE(waiting.op_queue.empty());
}

// While pairing, the address that already carries the code wins over the plain one. Without
// pairing data the machines page is opened, and it must be reachable even when the daemon can't be
// asked for anything.
TEST(ConnectionHandlers, WebPageOpensApprovalThenMachinesThenTheDefault) {
  AppState pairing = connected_state(make_status(StatusState::Pairing));
  status_of(pairing).pairing = Pairing{"AB-CD", "https://app.vantorell.com/machines/connect",
                                       "https://app.vantorell.com/machines/connect?code=AB-CD", 0};
  web_page_pressed(pairing);
  EXPECT_EQ(pairing.urls_to_open, std::vector<std::string>{"https://app.vantorell.com/machines/connect?code=AB-CD"});

  AppState connected = connected_state(make_status(StatusState::Connected));
  web_page_pressed(connected);
  EXPECT_EQ(connected.urls_to_open, std::vector<std::string>{"https://app.vantorell.com/machines"});

  AppState offline = new_app_state(0);
  offline.phase = ConnectionPhase{ConnectionPhase::Problem{"down"}};
  web_page_pressed(offline);
  EXPECT_EQ(offline.urls_to_open, std::vector<std::string>{std::string(kWebAppOrigin) + "/machines"});
}

// Unpairing skips the pending check that the other connection handlers make. It also leaves
// pending_op at kConnect, so the queue and pending_op can name different operations at the same
// time.
TEST(ConnectionHandlers, UnpairIsQueuedWhateverIsPendingAndClosesTheDialog) {
  AppState s = connected_state(make_status(StatusState::Connected));
  s.pending_op = kConnect;
  s.notice = "kept";
  s.overlay = static_cast<uint8_t>(Overlay::ConfirmUnpair);
  unpair_confirmed(s);
  EXPECT_EQ(s.op_queue, std::vector<uint8_t>{kUnpair});
  EXPECT_EQ(s.pending_op, kConnect);
  EXPECT_EQ(s.notice, "kept");
  EXPECT_EQ(s.overlay, 0);

  s.overlay = static_cast<uint8_t>(Overlay::ProfileMenu);
  overlay_closed(s);
  EXPECT_EQ(s.overlay, 0);
  // The one entry is the unpair from above; closing an overlay adds nothing to the queue.
  EXPECT_EQ(s.op_queue.size(), 1u);
}

TEST(TerminalHandlers, SwitchGuardsAndEndsQueueEveryPress) {
  // Connected, but the status has no terminal part, so there is no setting to invert and the press
  // must not mark the terminal busy.
  AppState none = connected_state(make_status(StatusState::Connected));
  terminal_switch_toggled(none);
  EXPECT_TRUE(none.terminal_commands.empty());
  EXPECT_FALSE(none.terminal_busy);

  AppState s = connected_state(make_status(StatusState::Connected));
  status_of(s).terminal = Terminal{};
  status_of(s).terminal->enabled = true;
  s.notice = "old";
  terminal_switch_toggled(s);
  terminal_switch_toggled(s);
  ASSERT_EQ(s.terminal_commands.size(), 1u);
  // The command carries the wanted value, the opposite of the reported one: enabled is true, so
  // false is sent.
  EXPECT_EQ(s.terminal_commands[0], TerminalCommand{TerminalCommand::Set{false}});
  EXPECT_TRUE(s.terminal_busy);
  EXPECT_FALSE(s.notice);

  // terminal_busy is still set from the switch, yet both ends are queued. The busy mark guards the
  // switch only, which is why the list grows from one to three.
  terminal_end_pressed(s, "t-1");
  terminal_end_pressed(s, "t-2");
  ASSERT_EQ(s.terminal_commands.size(), 3u);
  EXPECT_EQ(s.terminal_commands[1], TerminalCommand{TerminalCommand::End{"t-1"}});
  EXPECT_EQ(s.terminal_commands[2], TerminalCommand{TerminalCommand::End{"t-2"}});
}

// Makes a connected state whose browser part has the given state and list, with the other Browser
// fields at their defaults.
AppState with_browser(BrowserState state, std::vector<InstalledBrowser> installed = {}) {
  AppState s = connected_state(make_status(StatusState::Connected));
  Browser b;
  b.state = state;
  b.installed = std::move(installed);
  status_of(s).browser = std::move(b);
  return s;
}

TEST(BrowserHandlers, SwitchActsOnlyWhenReadyAndIdle) {
  AppState waiting = with_browser(BrowserState::Waiting);
  browser_switch_toggled(waiting);
  EXPECT_TRUE(waiting.browser_commands.empty());
  EXPECT_FALSE(waiting.browser_busy);

  AppState ready = with_browser(BrowserState::Ready);
  browser_switch_toggled(ready);
  // Dropped because the first press set browser_busy. Without that the command list would hold two
  // entries.
  browser_switch_toggled(ready);
  ASSERT_EQ(ready.browser_commands.size(), 1u);
  EXPECT_EQ(ready.browser_commands[0], BrowserCommand{BrowserCommand::Set{true}});
  EXPECT_TRUE(ready.browser_busy);
}

// A remembered choice counts only if it is still installed. After it comes the first browser with
// the extension, then the first in the list. In the first row "Gone" isn't installed, so B wins by
// its extension; in the second the choice A beats B. An empty list gives no name, whatever was
// chosen.
TEST(BrowserHandlers, SetUpPicksTheBrowserByChoiceExtensionThenOrder) {
  struct Case {
    std::vector<InstalledBrowser> installed;
    std::optional<std::string> choice;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{{"A", false}, {"B", true}}, "Gone", "B"},
      {{{"A", false}, {"B", true}}, "A", "A"},
      {{{"A", false}, {"B", false}}, std::nullopt, "A"},
      {{}, "A", std::nullopt},
  };
  for (const Case& c : cases) {
    AppState s = with_browser(BrowserState::ExtensionMissing, c.installed);
    s.chosen_browser = c.choice;
    s.notice = "old";
    browser_step_pressed(s);
    // Ignored because browser_setup_busy is already set, so one Setup command remains.
    browser_step_pressed(s);
    ASSERT_EQ(s.browser_commands.size(), 1u);
    EXPECT_EQ(s.browser_commands[0], BrowserCommand{BrowserCommand::Setup{c.expected}});
    EXPECT_TRUE(s.browser_setup_busy);
    EXPECT_FALSE(s.notice);
  }
}

TEST(BrowserHandlers, UpdateStepRunsTheUpdateItemOrOpensTheDownloadPage) {
  AppState no_update = with_browser(BrowserState::Incompatible);
  browser_step_pressed(no_update);
  // With no update at hand the step falls back to the download page. That is no set-up, so the
  // busy mark stays off and the step can be pressed again.
  EXPECT_EQ(no_update.urls_to_open, std::vector<std::string>{std::string(kSiteOrigin) + "/connect"});
  EXPECT_TRUE(no_update.browser_commands.empty());
  EXPECT_FALSE(no_update.browser_setup_busy);

  AppState staged = with_browser(BrowserState::Unknown);
  staged.update = UpdateStatus{UpdateStatus::Staged{"0.3.0"}};
  browser_step_pressed(staged);
  // A staged update turns the same step into a restart, and the download page must then stay
  // closed.
  EXPECT_EQ(staged.app_actions, std::vector<uint8_t>{static_cast<uint8_t>(AppAction::RestartToUpdate)});
  EXPECT_TRUE(staged.urls_to_open.empty());

  // Set-up is already running in this state, so the step has nothing to start.
  AppState installing = with_browser(BrowserState::Installing);
  browser_step_pressed(installing);
  EXPECT_TRUE(installing.browser_commands.empty());
  EXPECT_TRUE(installing.urls_to_open.empty());
}

TEST(BrowserHandlers, PickerOpensClosesAndPickingOnlyRemembersTheChoice) {
  AppState s = with_browser(BrowserState::Unpaired, {{"A", false}, {"B", false}});
  s.overlay = static_cast<uint8_t>(Overlay::MoreMenu);
  browser_picker_toggled(s);
  // The overlay is a single value, so opening the picker replaces the more menu instead of
  // stacking on it.
  EXPECT_EQ(s.overlay, static_cast<uint8_t>(Overlay::BrowserPicker));
  browser_picked(s, "B");
  EXPECT_EQ(s.overlay, 0);
  EXPECT_EQ(s.chosen_browser, "B");
  // Picking stores the name and closes the picker; the set-up itself waits for
  // browser_step_pressed.
  EXPECT_TRUE(s.browser_commands.empty());
  browser_picker_toggled(s);
  browser_picker_toggled(s);
  // Two toggles in a row open and close the picker, ending at 0, which means no overlay.
  EXPECT_EQ(s.overlay, 0);

  browser_tab_close_pressed(s, "17");
  EXPECT_EQ(s.browser_commands, std::vector<BrowserCommand>{BrowserCommand{BrowserCommand::CloseTab{"17"}}});
}

}  // namespace
}  // namespace vantorell_test::view_handlers_test
