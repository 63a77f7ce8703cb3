/*
 * Runs one turn of the application: it folds the daemon's waiting messages into AppState, then
 * acts on what the state has queued. A message may end a busy or pending mark and may queue more
 * work. The later steps empty those queues, so an address or request queued by a message can leave
 * in the same turn. Requests go out on threads, and their answers come back as messages in a later
 * turn.
 */
#include "app/src/controller.h"

#include "app/src/daemon/request.h"
#include "app/src/later_steps.h"
#include "app/src/update_steps.h"
#include "zarn-base/src/child_process.h"
#include "zarn-base/src/wall_clock.h"
#include "zarn/src/el/secure_text.h"
#include "zarn/src/platform/link_open_check.h"

namespace vantorell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDeclinedText = "The connection was declined in Vantorell.";
constexpr const char* kExpiredText = "The code expired. Zadevid again for a new one.";

// Three values: no terminal record (or no status), off, on.
int terminal_enabled(const Status* s) { return s && s->terminal ? s->terminal->enabled : -1; }
int browser_enabled(const Status* s) { return s && s->browser ? s->browser->enabled : -1; }

// The request's own answer arrived: whatever it says, its switch works again.
void clear_busy_for(AppState& state, Op op) {
  // An answer to one of the three browser ops clears both browser marks. Ops without a mark change
  // nothing here; their wait is settled through pending_op by the callers.
  switch (op) {
    case Op::TerminalSet:
    case Op::TerminalEnd: state.terminal_busy = false; break;
    case Op::BrowserSet:
    case Op::BrowserSetup:
    case Op::BrowserCloseTab: state.browser_busy = state.browser_setup_busy = false; break;
    case Op::CodingAgentsSetup: state.setup_busy = false; break;
    case Op::ProvidersUpdate:
      state.provider_in_flight.reset();
      state.provider_form.saving = false;
      break;
    default: break;
  }
}

// The old status is read from state.phase, and m.status is moved into that phase near the end, so
// comparisons of old and new have to come before the assignment. previous_state is a copy for the
// same reason.
void apply_status(AppState& state, DaemonMessage::Status m) {
  const Status* previous = connected_status(state.phase);
  std::optional<StatusState> previous_state = previous ? std::optional(previous->state) : std::nullopt;
  if (state.pending_op == static_cast<uint8_t>(Op::Connect) || state.pending_op == static_cast<uint8_t>(Op::Disconnect))
    state.pending_op = kNoPendingOp;
  if (!m.status.machine) state.sessions.clear();
  // The switch is let go once the reported value differs from the last one: 0 to 1 ends the wait,
  // and so does -1 to 0. A status that still says 0 leaves it busy, unless reply_to below names
  // one of the switch's ops.
  if (state.terminal_busy && terminal_enabled(previous) != terminal_enabled(&m.status)) state.terminal_busy = false;
  if (state.browser_busy && browser_enabled(previous) != browser_enabled(&m.status)) state.browser_busy = false;
  state.browser_setup_busy = false;
  if (m.reply_to) clear_busy_for(state, *m.reply_to);
  // The lists are fetched again when there was no connected status before, or when a status with a
  // machine shows a different state. Repeated equal statuses queue nothing.
  bool refresh = !previous_state || (m.status.machine && m.status.state != *previous_state);
  state.phase = ConnectionPhase{ConnectionPhase::Connected{std::move(m.status)}};
  if (refresh) queue_list_refresh(state);
}

// Ops with a busy mark of their own are settled in the first switch and return without touching
// pending_op. The rest go on to the pending_op check and the notice.
void apply_request_failed(AppState& state, DaemonMessage::RequestFailed m) {
  switch (m.op) {
    case Op::ProvidersUpdate:
      state.provider_in_flight.reset();
      // While the form is saving, the error goes into the form, which keeps what was typed;
      // otherwise it goes to provider_error.
      if (state.provider_form.saving) {
        state.provider_form.saving = false;
        state.provider_form.error = std::move(m.text);
      } else {
        state.provider_error = std::move(m.text);
      }
      return;
    case Op::TerminalSet:
    case Op::TerminalEnd:
    case Op::BrowserSet:
    case Op::BrowserSetup:
    case Op::BrowserCloseTab:
      clear_busy_for(state, m.op);
      state.notice = std::move(m.text);
      return;
    case Op::CodingAgentsSetup:
      state.setup_busy = false;
      state.setup_error = std::move(m.text);
      return;
    default: break;
  }
  // Another op may have become pending since this one was sent, so the wait ends only when it is
  // this op's.
  if (state.pending_op == static_cast<uint8_t>(m.op)) state.pending_op = kNoPendingOp;
  switch (m.op) {
    case Op::SessionsList:
    case Op::AgentsList:
    case Op::ProvidersList: break;
    default: state.notice = std::move(m.text);
  }
}

// Unlike a failed request, an event ends the pending wait whatever its op. Events other than
// Denied, Expired and Failed remove the notice, so an old error doesn't linger.
void apply_request_event(AppState& state, const DaemonMessage::RequestEvent& m) {
  state.pending_op = kNoPendingOp;
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ControlEvent::Denied>)
          state.notice = kDeclinedText;
        else if constexpr (std::is_same_v<E, ControlEvent::Expired>)
          state.notice = kExpiredText;
        else if constexpr (std::is_same_v<E, ControlEvent::Failed>)
          state.notice = std::move(e.message);
        else
          state.notice.reset();
      },
      m.event.v);
  if (m.op != Op::PairStart) clear_busy_for(state, m.op);
}

void apply_providers_updated(AppState& state, DaemonMessage::ProvidersUpdated m) {
  state.providers = std::move(m.providers);
  state.provider_in_flight.reset();
  if (state.provider_form.saving) {
    state.provider_form.saving = false;
    // An accepted change closes the overlay and starts a blank form. A refused one leaves both in
    // place with the reason, so the typed values can be corrected.
    if (!m.refused) {
      state.overlay = static_cast<uint8_t>(Overlay::None);
      state.provider_form = new_provider_form();
    } else {
      state.provider_form.error = std::move(m.refused);
    }
  } else {
    // Assigned even when empty, which removes the error of an earlier change.
    state.provider_error = std::move(m.refused);
  }
}

void apply_update(AppState& state, UpdateReport report) {
  std::visit(
      [&](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, UpdateReport::App>) {
          state.update = std::move(r.status);
        } else if constexpr (std::is_same_v<R, UpdateReport::Copy>) {
          state.daemon_copy = std::move(r.copy);
          state.daemon_update.reset();
        } else {
          state.daemon_update = std::move(r.report);
        }
      },
      report.v);
}

// The values typed into the editor may be secrets: once the request line is made, the copies
// the queue held are zeroed before they are let go of.
void wipe_provider_values(ProviderMutation& m) {
  std::visit(
      [](auto& v) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, ProviderMutation::Remove>)
          for (EnvironmentEntry& e : v.settings.environment)
            if (e.value) zarn::wipe_string(*e.value);
      },
      m.v);
}

// Needs state.services, which the caller checks. Queues are swapped for empty ones before they are
// walked, so an entry is sent once. Requests run on separate threads, so the order here doesn't
// fix the order of the answers.
void send_requests(AppState& state) {
  Services& sv = *state.services;
  for (uint8_t code : std::exchange(state.op_queue, {}))
    if (auto op = op_from_code(code)) spawn_request_thread(sv.client, *op, encode_request_line("1", *op));
  for (auto& m : std::exchange(state.provider_mutations, {})) {
    spawn_request_thread(sv.client, Op::ProvidersUpdate, encode_provider_update(m));
    // Has to come after encode_provider_update, which reads the values that are zeroed here.
    wipe_provider_values(m);
  }
  for (auto& c : std::exchange(state.terminal_commands, {})) {
    Op op = std::holds_alternative<TerminalCommand::Set>(c.v) ? Op::TerminalSet : Op::TerminalEnd;
    spawn_request_thread(sv.client, op, encode_terminal_command(c));
  }
  for (auto& c : std::exchange(state.browser_commands, {})) {
    Op op = std::holds_alternative<BrowserCommand::Set>(c.v)     ? Op::BrowserSet
            : std::holds_alternative<BrowserCommand::Setup>(c.v) ? Op::BrowserSetup
                                                                  : Op::BrowserCloseTab;
    spawn_request_thread(sv.client, op, encode_browser_command(c));
  }
  // The flag is reset first, so opening is tried once; without xdg-open nothing happens and the
  // wish isn't kept for later.
  if (std::exchange(state.open_log_requested, false)) {
    if (auto opener = zarn::find_program("xdg-open", zarn::process_search_path()))
      (void)zarn::spawn_detached(zarn::ChildCommand{*opener, {(sv.state_dir / "daemon.log").string()}, {}}, -1, -1);
  }
}

}  // namespace

// Wall time gives the minute and may jump when the system time is set; the steady clock times the
// periodic refresh, which must not jump with it.
TurnClock turn_clock_now() { return TurnClock{zarn::wall_clock_ms(), Clock::now()}; }

void apply_daemon_message(AppState& state, DaemonMessage message) {
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, DaemonMessage::Status>) {
          apply_status(state, std::move(m));
        } else if constexpr (std::is_same_v<M, DaemonMessage::Notice>) {
          // A notice replaces the connected phase, so the next status counts as a first one again
          // and refreshes the lists.
          state.pending_op = kNoPendingOp;
          if (m.waiting)
            state.phase = ConnectionPhase{ConnectionPhase::Waiting{std::move(m.text)}};
          else
            state.phase = ConnectionPhase{ConnectionPhase::Problem{std::move(m.text)}};
        } else if constexpr (std::is_same_v<M, DaemonMessage::Sessions>) {
          state.sessions = std::move(m.sessions);
        } else if constexpr (std::is_same_v<M, DaemonMessage::Agents>) {
          state.agents = std::move(m.agents);
        } else if constexpr (std::is_same_v<M, DaemonMessage::Providers>) {
          state.providers = std::move(m.providers);
        } else if constexpr (std::is_same_v<M, DaemonMessage::ProvidersUpdated>) {
          apply_providers_updated(state, std::move(m));
        } else if constexpr (std::is_same_v<M, DaemonMessage::ProvidersUnsupported>) {
          state.providers_unsupported = true;
        } else if constexpr (std::is_same_v<M, DaemonMessage::SetupResults>) {
          state.setup_busy = false;
          state.setup_results = std::move(m.results);
        } else if constexpr (std::is_same_v<M, DaemonMessage::Pairing>) {
          state.pending_op = kNoPendingOp;
          state.urls_to_open.push_back(m.pairing.verificationUriComplete);
        } else if constexpr (std::is_same_v<M, DaemonMessage::RequestEvent>) {
          apply_request_event(state, m);
        } else if constexpr (std::is_same_v<M, DaemonMessage::RequestFailed>) {
          apply_request_failed(state, std::move(m));
        } else {
          apply_update(state, std::move(m.report));
        }
      },
      message.v);
}

bool controller_turn(AppState& state, zarn::TurnEffects& requests) {
  return controller_turn_at(state, requests, turn_clock_now());
}

bool controller_turn_at(AppState& state, zarn::TurnEffects& requests, const TurnClock& clock) {
  bool changed = false;

  // 1. Messages, all of those waiting now, in arrival order.
  if (state.services) {
    for (DaemonMessage& m : state.services->messages.drain()) {
      apply_daemon_message(state, std::move(m));
      changed = true;
    }
  }

  // 2. Clock.
  bool minute_changed = clock.wall_ms / 60000 != state.clock_ms / 60000;
  // Stored after the comparison above, which needs the last turn's value. Going from 119,999 ms to
  // 120,000 ms moves from minute 1 to 2 and counts as a change.
  state.clock_ms = clock.wall_ms;

  // 3. Periodic refresh, once at least 15 whole seconds have passed.
  if (state.services && clock.now >= state.services->last_refresh &&
      std::chrono::duration_cast<std::chrono::seconds>(clock.now - state.services->last_refresh).count() > 14) {
    // The cast drops fractions: 14.9 seconds count as 14 and wait, 15.0 pass. Counting restarts
    // from now, so a long gap causes one refresh and not several. This runs before step 5, so what
    // it queues can leave this turn.
    state.services->last_refresh = clock.now;
    queue_list_refresh(state);
  }

  // 4. Pages to open; an address the check refuses is dropped.
  for (std::string& url : std::exchange(state.urls_to_open, {}))
    if (auto ok = zarn::link_open_check(url)) requests.urls.push_back(zarn::UrlRequest{std::move(*ok), false});

  // 5. Requests.
  if (state.services) send_requests(state);

  // 6 and 7. Launch at login and the settings file.
  bool login_handled = launch_at_login_step(state);
  // The login step has a statement of its own above, so it runs even when changed is already true.
  // A new minute alone also rebuilds the view.
  changed = changed || login_handled || (!login_handled && minute_changed);
  settings_step(state);

  // 8. Whether the running daemon is the one this application started.
  if (state.services) state.daemon_is_ours = state.services->client.shared->daemon_is_ours.load();

  // 9 to 11. App actions, the automatic restart into an update, the automatic hand-over.
  if (update_steps(state, requests)) changed = true;

  // 12 and 13. Quit and the tray.
  quit_step(state, requests);
  tray_step(state);
  return changed;
}

}  // namespace vantorell
