#include "app/src/view/handlers.h"

#include "app/src/texts.h"
#include "app/src/web_links.h"

namespace vantorell {
namespace {

constexpr uint8_t overlay_code(Overlay o) { return static_cast<uint8_t>(o); }

// Out of line: g++ 12 sees the queued command's variant as maybe uninitialised when inlined.
template <class Command>
[[gnu::noinline]] void push_command(std::vector<Command>& queue, const Command& command) {
  queue.push_back(command);
}

void toggle_overlay(AppState& state, Overlay o) {
  state.overlay = state.overlay == overlay_code(o) ? overlay_code(Overlay::None) : overlay_code(o);
}

}  // namespace

void connect_computer_pressed(AppState& state) {
  if (state.pending_op != kNoPendingOp) return;
  state.pending_op = static_cast<uint8_t>(Op::PairStart);
  state.notice.reset();
  queue_op(state, Op::PairStart);
}

void connection_switch_toggled(AppState& state) { toggle_connection(state); }

void web_page_pressed(AppState& state) { open_machines_page(state); }

void unpair_confirmed(AppState& state) {
  state.overlay = overlay_code(Overlay::None);
  queue_op(state, Op::Unpair);
}

void overlay_closed(AppState& state) { state.overlay = overlay_code(Overlay::None); }

void terminal_switch_toggled(AppState& state) {
  const Status* status = connected_status(state.phase);
  if (!status || !status->terminal || state.terminal_busy) return;
  state.terminal_busy = true;
  state.notice.reset();
  push_command(state.terminal_commands, TerminalCommand{TerminalCommand::Set{!status->terminal->enabled}});
}

void terminal_end_pressed(AppState& state, const std::string& terminal_session_id) {
  push_command(state.terminal_commands, TerminalCommand{TerminalCommand::End{terminal_session_id}});
}

void browser_switch_toggled(AppState& state) {
  const Status* status = connected_status(state.phase);
  if (!status || !status->browser || status->browser->state != BrowserState::Ready || state.browser_busy) return;
  state.browser_busy = true;
  state.notice.reset();
  push_command(state.browser_commands, BrowserCommand{BrowserCommand::Set{!status->browser->enabled}});
}

const InstalledBrowser* browser_to_set_up(const Browser& browser, const std::optional<std::string>& choice) {
  if (choice)
    for (const InstalledBrowser& b : browser.installed)
      if (b.name == *choice) return &b;
  for (const InstalledBrowser& b : browser.installed)
    if (b.hasExtension) return &b;
  return browser.installed.empty() ? nullptr : &browser.installed.front();
}

void browser_step_pressed(AppState& state) {
  const auto step = browser_card_step(state.phase);
  if (!step) return;
  switch (step->action) {
    case BrowserAction::Setup: {
      if (state.browser_setup_busy) return;
      state.browser_setup_busy = true;
      state.notice.reset();
      const Status* status = connected_status(state.phase);
      const InstalledBrowser* chosen =
          status && status->browser ? browser_to_set_up(*status->browser, state.chosen_browser) : nullptr;
      push_command(state.browser_commands,
                   BrowserCommand{BrowserCommand::Setup{chosen ? std::optional(chosen->name) : std::nullopt}});
      return;
    }
    case BrowserAction::Update: {
      const auto entry = update_menu_entry(state);
      if (entry && entry->action)
        run_update_menu_action(state);
      else
        state.urls_to_open.push_back(std::string(kSiteOrigin) + "/connect");
      return;
    }
    case BrowserAction::Nothing: return;
  }
}

void browser_picker_toggled(AppState& state) { toggle_overlay(state, Overlay::BrowserPicker); }

void browser_picked(AppState& state, const std::string& name) {
  state.chosen_browser = name;
  state.overlay = overlay_code(Overlay::None);
}

void browser_tab_close_pressed(AppState& state, const std::string& tab) {
  push_command(state.browser_commands, BrowserCommand{BrowserCommand::CloseTab{tab}});
}

}  // namespace vantorell
