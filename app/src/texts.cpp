/*
 * Computes the wording and choices for the window and the tray from the connection phase, the
 * daemon's status and the updater's reports. Nothing here changes the state: each function reads
 * its arguments and returns a value. update_menu_entry draws on most of the others:
 * newer_daemon_copy decides whether a daemon update is on offer, while quit_warning_text and
 * version_line supply detail lines. Headlines and daemon kinds come from tables indexed by enum
 * value, so the order of those tables must follow their enums.
 */
#include "app/src/texts.h"

#include <array>

#include "app/src/daemon/semver.h"
#include "zarn-base/src/unicode_text.h"

namespace vantorell {
namespace {

constexpr const char* kInterruptedText = "Anything Vantorell is running on this computer will be interrupted.";
constexpr const char* kNothingRunningText = "Nothing is running, so nothing will be interrupted.";
constexpr const char* kTerminalDaemonText = "The daemon you started from a terminal keeps running.";
// Indexed without a bounds check by the numeric value of the daemon copy's kind, so a new kind
// needs an entry at the matching position.
constexpr std::array<const char*, 4> kDaemonKindNames = {"updated by the app", "bundled", "npm", "VANTORELL_DAEMON"};

// Strips every leading v, so "vv1.2.0" becomes "1.2.0". The result is a view into the caller's
// text and must not outlive it.
std::string_view drop_leading_v(std::string_view s) {
  while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  return s;
}

// White space goes first, since a v behind a space would not be at the front: " v1.2.0" is parsed
// as "1.2.0". Text that still does not parse gives none, which newer_daemon_copy takes as nothing
// to offer.
std::optional<SemVer> loose_semver(std::string_view text) {
  return parse_semver(drop_leading_v(zarn::trim_white_space(text)));
}

BrowserStep step(std::string title, std::optional<std::string> detail, std::optional<std::string> button,
                 BrowserAction action) {
  BrowserStep s;
  s.title = std::move(title);
  s.detail = std::move(detail);
  s.button_label = std::move(button);
  s.action = action;
  return s;
}

// Only 1 takes the singular; 0 would read "0 commands", but activity_summary leaves zero counts
// out before calling.
std::string noun(uint32_t n, const char* one, const char* many) {
  return n == 1 ? std::string("1 ") + one : std::to_string(n) + " " + many;
}

std::string ready_daemon_text(const std::string& v) {
  return "Daemon " + v + " is ready. The daemon you started from a terminal keeps running its own version.";
}

UpdateMenuEntry check_entry(std::optional<std::string> detail) {
  return {"Check for updates", std::move(detail), UpdateAction{UpdateAction::CheckNow{}}};
}

// Without an action the entry is information only, and the tray shows it disabled.
UpdateMenuEntry downloading_daemon(const std::string& v) { return {"Downloading daemon " + v + "…", {}, {}}; }

// Indexed by the numeric value of StatusState, as is kStateIcons in the tray's view. A new or
// moved state must be changed in both tables.
constexpr std::array<const char*, 7> kHeadlines = {"Not connected", "Waiting for approval", "Connecting…",
                                                   "Connected",     "Disconnected",         "Needs attention",
                                                   "Disconnected"};

}  // namespace

std::string connection_headline(const ConnectionPhase& phase) {
  if (std::holds_alternative<ConnectionPhase::Waiting>(phase.v)) return "Starting…";
  if (const Status* s = connected_status(phase)) return kHeadlines[static_cast<size_t>(s->state)];
  return "Offline";
}

// None means there is no step to show: no status yet, a status without a browser record, or a
// browser that is ready.
std::optional<BrowserStep> browser_card_step(const ConnectionPhase& phase) {
  const Status* status = connected_status(phase);
  if (!status || !status->browser) return std::nullopt;
  const Browser& b = *status->browser;
  using A = BrowserAction;
  switch (b.state) {
    case BrowserState::Unsupported:
      return step("Not available on this computer", b.error.value_or("This computer has no Chrome-family browser."),
                  {}, A::Nothing);
    case BrowserState::Installing: {
      auto s = step("Installing…", {}, {}, A::Nothing);
      // Busy without a button: the user can only wait here, whereas the Waiting step below is busy
      // yet offers the setup again.
      s.busy = true;
      return s;
    }
    case BrowserState::ExtensionMissing: {
      auto s = step("Add the extension to Chrome", {}, "Install in Chrome", A::Setup);
      s.shows_permissions_note = true;
      s.offers_browser_choice = true;
      return s;
    }
    case BrowserState::Unpaired: {
      auto s = step("Zadevid the extension", {}, "Zadevid", A::Setup);
      s.offers_browser_choice = true;
      return s;
    }
    case BrowserState::Waiting: {
      auto s = step("Finish in Chrome…", {}, "Open again", A::Setup);
      s.busy = true;
      return s;
    }
    case BrowserState::Incompatible:
      return step("Update Vantorell to keep using it", {}, "Update", A::Update);
    case BrowserState::Conflict:
      return step("Paired with another program", {}, "Use Vantorell's", A::Setup);
    case BrowserState::Ready:
      return std::nullopt;
    case BrowserState::Failed: {
      // The daemon's own error text is preferred; the fixed sentence stands in only when it sent
      // none.
      auto s = step("Setup didn't finish", b.error.value_or("Setup didn't finish."), "Try again", A::Setup);
      s.is_error = true;
      return s;
    }
    case BrowserState::Unknown:
      return step("Update Vantorell to set it up", {}, "Update", A::Update);
  }
  // Reached only if the state holds a value outside the cases above; the card then shows no step.
  return std::nullopt;
}

// Needs both a connected daemon and a known copy, with versions that parse. With 0.2.0 running and
// a copy of 0.3.0 the answer is "0.3.0"; an equal or older copy gives none.
std::optional<std::string> newer_daemon_copy(const AppState& state) {
  const Status* status = connected_status(state.phase);
  if (!state.daemon_copy || !status) return std::nullopt;
  auto running = loose_semver(status->daemonVersion);
  auto copy = loose_semver(state.daemon_copy->version);
  if (!running || !copy) return std::nullopt;
  // Build metadata makes no copy newer: a hand-over to it would change nothing.
  if (compare_precedence(*copy, *running) > 0) return state.daemon_copy->version;
  return std::nullopt;
}

// Zero counts are skipped and the rest joined as a spoken list. Counts of 2, 1 and 3 give "2
// coding agent turns, 1 command and 3 background tasks are still running and will be interrupted."
// With all three at zero the result is empty.
std::string activity_summary(uint32_t turns, uint32_t runs, uint32_t instructions) {
  std::vector<std::string> parts;
  if (turns) parts.push_back(noun(turns, "coding agent turn", "coding agent turns"));
  if (runs) parts.push_back(noun(runs, "command", "commands"));
  if (instructions) parts.push_back(noun(instructions, "background task", "background tasks"));
  std::string list;
  if (parts.empty()) return list;
  // Joins all parts but the last with commas; the last is added below, after " and " if others
  // precede it.
  for (size_t i = 0; i + 1 < parts.size(); ++i) list += (i ? ", " : "") + parts[i];
  list += parts.size() > 1 ? " and " + parts.back() : parts.back();
  // Summed in 64 bits, because three 32-bit counts could wrap around to 1 and wrongly choose "is".
  uint64_t total = uint64_t{turns} + runs + instructions;
  return list + (total == 1 ? " is" : " are") + " still running and will be interrupted.";
}

std::string quit_warning_text(const ConnectionPhase& phase) {
  if (std::holds_alternative<ConnectionPhase::Waiting>(phase.v)) return kInterruptedText;
  if (std::holds_alternative<ConnectionPhase::Problem>(phase.v)) return kNothingRunningText;
  // The two other phases have returned above, so the phase is Connected and the pointer is not
  // null.
  const Status& s = *connected_status(phase);
  // A status without an activity record leaves it unknown whether work is running, so the text
  // warns rather than promising that nothing will be interrupted.
  if (!s.activity) return kInterruptedText;
  if (s.activity->idle()) return kNothingRunningText;
  return activity_summary(s.activity->turns, s.activity->runs, s.activity->instructions);
}

std::string version_line(const AppState& state) {
  std::string line = "App " + std::string(state.app_version);
  const Status* status = connected_status(state.phase);
  if (!status) return line;
  std::string d(drop_leading_v(status->daemonVersion));
  line += ", daemon " + d;
  // The kind is added only when the texts match exactly. This is stricter than newer_daemon_copy:
  // 1.2.0 and 1.2.0+b differ here although neither orders after the other.
  if (state.daemon_copy && state.daemon_copy->version == d)
    line += std::string(" (") + kDaemonKindNames[static_cast<size_t>(state.daemon_copy->kind)] + ")";
  return line;
}

std::string about_daemon_text(const AppState& state) {
  const Status* status = connected_status(state.phase);
  if (!status) return "not running";
  // The v is dropped only for the comparison; the text shown keeps the version as the daemon
  // reported it.
  if (state.daemon_copy && drop_leading_v(status->daemonVersion) == state.daemon_copy->version)
    return status->daemonVersion + " (" + kDaemonKindNames[static_cast<size_t>(state.daemon_copy->kind)] + ")";
  return status->daemonVersion;
}

// Picks one entry by priority, so the order of the checks is the rule: a staged app update, a
// newer daemon copy for a daemon of ours, work in progress, then the results of the last check.
// None is returned only when updates are off and there is no report.
std::optional<UpdateMenuEntry> update_menu_entry(const AppState& state) {
  if (!state.update && !state.updates_enabled) return std::nullopt;
  auto newer = newer_daemon_copy(state);
  const auto* daemon_downloading =
      state.daemon_update ? std::get_if<DaemonUpdateReport::Downloading>(&state.daemon_update->v) : nullptr;

  if (state.update) {
    if (auto* staged = std::get_if<UpdateStatus::Staged>(&state.update->v)) {
      // The quit warning applies when the app's restart affects the daemon, or when none can be
      // reached. In the Problem phase it says that nothing is running; for a daemon that is not
      // ours the text says that it keeps running.
      bool ours = std::holds_alternative<ConnectionPhase::Problem>(state.phase.v) || state.daemon_is_ours;
      return UpdateMenuEntry{"Restart to update to " + staged->version,
                             ours ? quit_warning_text(state.phase) : kTerminalDaemonText,
                             UpdateAction{UpdateAction::RestartToUpdate{}}};
    }
  }
  // Placed before the app updater's own progress, so this offer stays visible while the app checks
  // or downloads.
  if (newer && state.daemon_is_ours)
    return UpdateMenuEntry{"Update daemon to " + *newer, quit_warning_text(state.phase),
                           UpdateAction{UpdateAction::UpdateDaemon{}}};
  // Updates are enabled but the updater has reported nothing yet; the dereference of the report
  // below relies on this block returning in each case.
  if (!state.update) {
    if (daemon_downloading) return downloading_daemon(daemon_downloading->version);
    if (newer) return check_entry(ready_daemon_text(*newer));
    return check_entry(version_line(state));
  }
  const auto& u = state.update->v;
  if (std::holds_alternative<UpdateStatus::Checking>(u)) return UpdateMenuEntry{"Checking for updates…", {}, {}};
  if (auto* d = std::get_if<UpdateStatus::Downloading>(&u)) return UpdateMenuEntry{"Downloading " + d->version + "…", {}, {}};
  // A daemon download gives way to the app's own check or download, but hides the results of an
  // earlier check that follow.
  if (daemon_downloading) return downloading_daemon(daemon_downloading->version);
  if (auto* m = std::get_if<UpdateStatus::ManualDownload>(&u))
    return UpdateMenuEntry{"Download " + m->version, "This copy can't update itself. Install the new version over it.",
                           UpdateAction{UpdateAction::OpenPage{m->page}}};
  if (std::holds_alternative<UpdateStatus::CheckFailed>(u)) return check_entry("Couldn't check. Trying again later.");
  if (auto* j = std::get_if<UpdateStatus::JustUpdated>(&u)) {
    if (j->daemon_kept)
      return check_entry("Updated to " + j->version + ". The daemon you started from a terminal is still on its own version.");
    return check_entry("Updated to " + j->version + ". " + version_line(state) + ".");
  }
  // Current.
  if (newer) return check_entry(ready_daemon_text(*newer));
  return check_entry("Up to date. " + version_line(state) + ".");
}

}  // namespace vantorell
