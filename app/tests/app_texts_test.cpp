// The status and update texts that the views, the tray and the controller read.
#include <gtest/gtest.h>

#include "app/src/texts.h"
#include "app/tests/app_test_support.h"

namespace vantorell::app_texts_test {
namespace {

using vantorell_test::connected_state;
using vantorell_test::make_status;

// Checks the texts and menu choices derived from the state: activity summary, quit warning,
// version line, update entry and browser card. States are built by hand and no services run; most
// tests call a function and compare what it returns, while the update action is checked by what it
// leaves in the state. The texts share wording, as the update entry repeats the quit warning and
// the version line. This helper supplies the connected status they start from, with a chosen
// version and an optional activity.
Status running(const char* version, std::optional<Activity> activity = std::nullopt) {
  Status s = make_status(StatusState::Connected);
  s.daemonVersion = version;
  s.activity = activity;
  return s;
}

// The counts are turns, commands and background tasks, in that order. Zero counts are left out,
// and a lone item takes "is": (1, 0, 0) gives "1 coding agent turn is", (2, 1, 0) gives "2 coding
// agent turns and 1 command are".
TEST(ActivitySummary, CountsNounsAndVerb) {
  EXPECT_EQ(activity_summary(1, 0, 0), "1 coding agent turn is still running and will be interrupted.");
  EXPECT_EQ(activity_summary(2, 1, 0), "2 coding agent turns and 1 command are still running and will be interrupted.");
  EXPECT_EQ(activity_summary(1, 2, 3),
            "1 coding agent turn, 2 commands and 3 background tasks are still running and will be interrupted.");
  EXPECT_EQ(activity_summary(0, 0, 1), "1 background task is still running and will be interrupted.");
  // Nothing to count gives an empty text, so a caller needs its own sentence for the idle case.
  EXPECT_EQ(activity_summary(0, 0, 0), "");
}

TEST(QuitWarning, ByPhaseAndActivity) {
  // While the daemon is still being looked for, its activity is unknown, so the warning stays
  // general. A problem phase below counts as nothing running.
  EXPECT_EQ(quit_warning_text(new_app_state(0).phase), "Anything Vantorell is running on this computer will be interrupted.");
  EXPECT_EQ(quit_warning_text(ConnectionPhase{ConnectionPhase::Problem{"x"}}),
            "Nothing is running, so nothing will be interrupted.");
  // A missing activity record isn't the same as zeros: unknown warns in general terms, while three
  // zeros say that nothing is running.
  EXPECT_EQ(quit_warning_text(connected_state(running("1")).phase),
            "Anything Vantorell is running on this computer will be interrupted.");
  EXPECT_EQ(quit_warning_text(connected_state(running("1", Activity{0, 0, 0})).phase),
            "Nothing is running, so nothing will be interrupted.");
  EXPECT_EQ(quit_warning_text(connected_state(running("1", Activity{0, 1, 0})).phase),
            "1 command is still running and will be interrupted.");
}

TEST(DaemonCopyTexts, NewerCopyAndVersionLine) {
  // The copy is offered only if its version is higher: 1.2.4 beats 1.2.3, but 1.2.3-rc.1 is a
  // pre-release below it and build text such as +b2 adds no rank. A version that can't be parsed,
  // like vvnightly, gives no offer.
  struct Case {
    const char* running;
    const char* copy;
    std::optional<std::string> newer;
    std::string line;
  } cases[] = {
      {"v1.2.3", "1.2.4", "1.2.4", "App 0.2.0, daemon 1.2.3"},
      {"v1.2.3", "1.2.3", std::nullopt, "App 0.2.0, daemon 1.2.3 (npm)"},
      {" v1.2.3 ", "v1.2.4", "v1.2.4", "App 0.2.0, daemon  v1.2.3 "},
      {"1.2.3", "1.2.3-rc.1", std::nullopt, "App 0.2.0, daemon 1.2.3"},
      {"1.2.3", "1.2.3+b2", std::nullopt, "App 0.2.0, daemon 1.2.3"},
      {"vvnightly", "1.0.0", std::nullopt, "App 0.2.0, daemon nightly"},
  };
  // Comparing ignores outer spaces and a leading v, but the texts stay closer to the input: the
  // offer keeps "v1.2.4", and " v1.2.3 " is shown whole because it starts with a space. The kind,
  // "(npm)", appears only where copy and daemon have the same version text apart from the v.
  for (const Case& c : cases) {
    AppState s = connected_state(running(c.running));
    s.daemon_copy = DaemonCopy{c.copy, DaemonKind::Npm};
    EXPECT_EQ(newer_daemon_copy(s), c.newer) << c.running << " / " << c.copy;
    EXPECT_EQ(version_line(s), c.line) << c.running << " / " << c.copy;
  }
  AppState waiting = new_app_state(0);
  waiting.daemon_copy = DaemonCopy{"9.9.9", DaemonKind::Managed};
  EXPECT_FALSE(newer_daemon_copy(waiting)) << "only against a running daemon";
  EXPECT_EQ(version_line(waiting), "App 0.2.0");
}

// Several rules end in this same entry and differ only in the detail line, so the cases pass just
// that.
UpdateMenuEntry check(std::string detail) { return {"Check for updates", std::move(detail), UpdateAction{UpdateAction::CheckNow{}}}; }

TEST(UpdateMenuEntryRules, FirstRuleThatAppliesWins) {
  // Zero activity fixes the warning in the restart and update entries to the "Nothing is running"
  // text.
  const Status idle = running("1.2.3", Activity{0, 0, 0});
  auto state = [&](std::optional<UpdateStatus> update, bool ours = true) {
    AppState s = connected_state(idle);
    s.updates_enabled = true;
    s.update = std::move(update);
    s.daemon_is_ours = ours;
    return s;
  };
  const std::string line = "App 0.2.0, daemon 1.2.3";
  const std::string nothing = "Nothing is running, so nothing will be interrupted.";
  // A daemon that the application didn't start isn't restarted for an update, so the newer copy is
  // only mentioned.
  const std::string ready = "Daemon 1.2.4 is ready. The daemon you started from a terminal keeps running its own version.";

  AppState off = state(std::nullopt);
  off.updates_enabled = false;
  EXPECT_FALSE(update_menu_entry(off)) << "updates off and nothing reported: no item at all";

  struct Case {
    const char* name;
    AppState s;
    UpdateMenuEntry want;
  };
  std::vector<Case> cases;
  cases.push_back({"nothing reported yet", state(std::nullopt), check(line)});
  // A staged update offers the restart whoever owns the daemon; ownership changes only the detail,
  // from the quit warning to a note that the daemon keeps running.
  cases.push_back({"staged, our daemon", state(UpdateStatus{UpdateStatus::Staged{"0.3.0"}}),
                   {"Restart to update to 0.3.0", nothing, UpdateAction{UpdateAction::RestartToUpdate{}}}});
  cases.push_back({"staged, a terminal's daemon", state(UpdateStatus{UpdateStatus::Staged{"0.3.0"}}, false),
                   {"Restart to update to 0.3.0", "The daemon you started from a terminal keeps running.",
                    UpdateAction{UpdateAction::RestartToUpdate{}}}});
  // Work in progress has an empty action, so choosing the entry does nothing.
  cases.push_back({"checking", state(UpdateStatus{UpdateStatus::Checking{}}), {"Checking for updates…", {}, {}}});
  cases.push_back({"downloading", state(UpdateStatus{UpdateStatus::Downloading{"0.3.0"}}), {"Downloading 0.3.0…", {}, {}}});
  cases.push_back({"manual", state(UpdateStatus{UpdateStatus::ManualDownload{"0.3.0", "https://vantorell.com/connect"}}),
                   {"Download 0.3.0", "This copy can't update itself. Install the new version over it.",
                    UpdateAction{UpdateAction::OpenPage{"https://vantorell.com/connect"}}}});
  // The stored error, "x" here, isn't shown; the detail is a fixed sentence.
  cases.push_back({"check failed", state(UpdateStatus{UpdateStatus::CheckFailed{"x"}}), check("Couldn't check. Trying again later.")});
  cases.push_back({"just updated", state(UpdateStatus{UpdateStatus::JustUpdated{"0.2.0", false}}),
                   check("Updated to 0.2.0. " + line + ".")});
  // The second field is true when a terminal's daemon kept its own version, and that note then
  // replaces the version line.
  cases.push_back({"just updated, daemon kept", state(UpdateStatus{UpdateStatus::JustUpdated{"0.2.0", true}}),
                   check("Updated to 0.2.0. The daemon you started from a terminal is still on its own version.")});
  cases.push_back({"current", state(UpdateStatus{UpdateStatus::Current{}}), check("Up to date. " + line + ".")});
  {
    // The copy 1.2.4 is newer than the running 1.2.3 and the daemon is ours, so the entry offers
    // to update it.
    AppState s = state(std::nullopt);
    s.daemon_copy = DaemonCopy{"1.2.4", DaemonKind::Managed};
    cases.push_back({"newer copy, our daemon", std::move(s),
                     {"Update daemon to 1.2.4", nothing, UpdateAction{UpdateAction::UpdateDaemon{}}}});
  }
  {
    // The same copy beside a terminal's daemon leaves the action a plain check.
    AppState s = state(std::nullopt, false);
    s.daemon_copy = DaemonCopy{"1.2.4", DaemonKind::Managed};
    cases.push_back({"newer copy, a terminal's daemon", std::move(s), check(ready)});
  }
  {
    // The note about the newer copy wins over "Up to date", which would otherwise be the detail.
    AppState s = state(UpdateStatus{UpdateStatus::Current{}}, false);
    s.daemon_copy = DaemonCopy{"1.2.4", DaemonKind::Managed};
    cases.push_back({"current with a newer copy", std::move(s), check(ready)});
  }
  {
    AppState s = state(std::nullopt);
    s.daemon_update = DaemonUpdateReport{DaemonUpdateReport::Downloading{"1.2.5"}};
    cases.push_back({"daemon downloading", std::move(s), {"Downloading daemon 1.2.5…", {}, {}}});
  }
  {
    // Both reports are present; the running download wins over the failed check.
    AppState s = state(UpdateStatus{UpdateStatus::CheckFailed{"x"}});
    s.daemon_update = DaemonUpdateReport{DaemonUpdateReport::Downloading{"1.2.5"}};
    cases.push_back({"daemon downloading after a failed check", std::move(s), {"Downloading daemon 1.2.5…", {}, {}}});
  }
  for (auto& c : cases) EXPECT_EQ(update_menu_entry(c.s), c.want) << c.name;
}

TEST(UpdateMenuEntryRules, TheActionQueuesTheMatchingAppAction) {
  // With no update reported the entry is a check, which queues action 0. The lists aren't emptied
  // between the calls, so the final comparison covers all four.
  AppState s = connected_state(running("1.2.3"));
  s.updates_enabled = true;
  run_update_menu_action(s);
  EXPECT_EQ(s.app_actions, std::vector<uint8_t>{0});
  // A staged update queues action 1, the restart.
  s.update = UpdateStatus{UpdateStatus::Staged{"0.3.0"}};
  run_update_menu_action(s);
  // A manual download queues no action and only adds its page to the addresses to open.
  s.update = UpdateStatus{UpdateStatus::ManualDownload{"0.3.0", "https://vantorell.com/connect"}};
  run_update_menu_action(s);
  // The checking entry has no action, so both lists stay as they were.
  s.update = UpdateStatus{UpdateStatus::Checking{}};
  run_update_menu_action(s);
  EXPECT_EQ(s.app_actions, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(s.urls_to_open, std::vector<std::string>{"https://vantorell.com/connect"});
}

TEST(BrowserCardSteps, OneStepPerState) {
  struct Case {
    BrowserState state;
    // Text from the daemon's record. For Unsupported it replaces the default detail sentence;
    // without it, Unsupported and Failed use their own.
    std::optional<std::string> error;
    // An empty title marks a state without any step, which is Ready.
    std::optional<std::string> title, detail, button;
    BrowserAction action;
  } cases[] = {
      {BrowserState::Unsupported, {}, "Not available on this computer", "This computer has no Chrome-family browser.", {}, BrowserAction::Nothing},
      {BrowserState::Unsupported, "Snap browsers can't run it.", "Not available on this computer", "Snap browsers can't run it.", {}, BrowserAction::Nothing},
      {BrowserState::Installing, {}, "Installing…", {}, {}, BrowserAction::Nothing},
      {BrowserState::ExtensionMissing, {}, "Add the extension to Chrome", {}, "Install in Chrome", BrowserAction::Setup},
      {BrowserState::Unpaired, {}, "Zadevid the extension", {}, "Zadevid", BrowserAction::Setup},
      {BrowserState::Waiting, {}, "Finish in Chrome…", {}, "Open again", BrowserAction::Setup},
      {BrowserState::Incompatible, {}, "Update Vantorell to keep using it", {}, "Update", BrowserAction::Update},
      {BrowserState::Conflict, {}, "Paired with another program", {}, "Use Vantorell's", BrowserAction::Setup},
      {BrowserState::Ready, {}, {}, {}, {}, BrowserAction::Nothing},
      {BrowserState::Failed, {}, "Setup didn't finish", "Setup didn't finish.", "Try again", BrowserAction::Setup},
      {BrowserState::Unknown, {}, "Update Vantorell to set it up", {}, "Update", BrowserAction::Update},
  };
  for (const Case& c : cases) {
    Status s = make_status(StatusState::Connected);
    s.browser = Browser{false, c.state, {}, {}, {}, {}, c.error};
    auto step = browser_card_step(connected_state(s).phase);
    auto name = std::string(kBrowserStateNames[static_cast<size_t>(c.state)]);
    // Stops the test on a mismatch, so the title is known to be set wherever a step exists below.
    ASSERT_EQ(step.has_value(), c.title.has_value()) << name;
    if (!step) continue;
    EXPECT_EQ(step->title, *c.title) << name;
    EXPECT_EQ(step->detail, c.detail) << name;
    EXPECT_EQ(step->button_label, c.button) << name;
    EXPECT_EQ(step->action, c.action) << name;
    // The flags follow from the state, not from the button: Waiting is busy yet still offers "Open
    // again", while Installing is busy without a button.
    EXPECT_EQ(step->busy, c.state == BrowserState::Installing || c.state == BrowserState::Waiting) << name;
    EXPECT_EQ(step->is_error, c.state == BrowserState::Failed) << name;
    EXPECT_EQ(step->shows_permissions_note, c.state == BrowserState::ExtensionMissing) << name;
    // The choice of browser belongs to the first two steps only; Conflict also runs the setup
    // action but doesn't offer it.
    EXPECT_EQ(step->offers_browser_choice,
              c.state == BrowserState::ExtensionMissing || c.state == BrowserState::Unpaired) << name;
  }
  // Two different reasons for no card: a connected daemon that reports no browser, and no status
  // at all.
  EXPECT_FALSE(browser_card_step(connected_state(make_status(StatusState::Connected)).phase)) << "no browser record";
  EXPECT_FALSE(browser_card_step(new_app_state(0).phase));
}

}  // namespace
}  // namespace vantorell::app_texts_test
