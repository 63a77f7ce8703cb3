/*
 * Turns menu and window choices into work queued on the AppState. The functions carry nothing out
 * themselves: they add to the op queue, urls_to_open or app_actions, for other code to act on.
 * What they queue depends on the last known daemon status, which is null when connected_status has
 * none to give.
 */
#include "app/src/state.h"

#include "app/src/texts.h"
#include "app/src/web_links.h"

namespace vantorell {

AppState new_app_state(uint64_t clock_ms) {
  AppState s;
  s.clock_ms = clock_ms;
  return s;
}

void toggle_connection(AppState& state) {
  const Status* status = connected_status(state.phase);
  // A pending op blocks a second click, so two quick clicks queue one Connect rather than a
  // Connect and a Disconnect.
  if (!status || state.pending_op != kNoPendingOp) return;
  switch (status->state) {
    case StatusState::Paused:
    case StatusState::Error:
    case StatusState::Stopped:
      // Set along with the queued op: this mark is what the check at the top tests on the next
      // click.
      state.pending_op = static_cast<uint8_t>(Op::Connect);
      state.notice.reset();
      queue_op(state, Op::Connect);
      break;
    case StatusState::Connecting:
    case StatusState::Connected:
      state.pending_op = static_cast<uint8_t>(Op::Disconnect);
      queue_op(state, Op::Disconnect);
      break;
    // Without a finished pairing there is no connection to switch, so nothing is queued.
    case StatusState::Unpaired:
    case StatusState::Pairing:
      break;
  }
}

void open_machines_page(AppState& state) {
  const Status* status = connected_status(state.phase);
  // While pairing, the page to open is the one that completes it, and the machines page is left
  // for later.
  if (status && status->pairing) {
    state.urls_to_open.push_back(status->pairing->verificationUriComplete);
    return;
  }
  // The origin comes from the daemon: only a plain https origin may lead the browser.
  state.urls_to_open.push_back(
      machine_web_origin(status && status->machine ? std::string_view(status->machine->apiOrigin) : "") + "/machines");
}

void run_update_menu_action(AppState& state) {
  auto entry = update_menu_entry(state);
  // Both may be missing: no entry at all, or an entry that shows text and has nothing to run.
  if (!entry || !entry->action) return;
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        // The last branch takes the remaining alternatives and needs a page member, so a new
        // action without one fails to compile until it gets its own branch.
        if constexpr (std::is_same_v<A, UpdateAction::CheckNow>)
          state.app_actions.push_back(static_cast<uint8_t>(AppAction::CheckNow));
        else if constexpr (std::is_same_v<A, UpdateAction::RestartToUpdate>)
          state.app_actions.push_back(static_cast<uint8_t>(AppAction::RestartToUpdate));
        else if constexpr (std::is_same_v<A, UpdateAction::UpdateDaemon>)
          state.app_actions.push_back(static_cast<uint8_t>(AppAction::HandOverDaemon));
        else
          state.urls_to_open.push_back(a.page);
      },
      entry->action->v);
}

void queue_list_refresh(AppState& state) {
  const Status* status = connected_status(state.phase);
  // Sessions are asked for once a machine is known. With no status, just the agents list is
  // queued, plus the providers list unless it is marked unsupported.
  if (status && status->machine) queue_op(state, Op::SessionsList);
  queue_op(state, Op::AgentsList);
  if (!state.providers_unsupported) queue_op(state, Op::ProvidersList);
}

}  // namespace vantorell
