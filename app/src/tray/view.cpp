/*
 * Condenses the application state into a TrayView and turns that view into the tray's menu and
 * tooltip. The view is a plain comparable value, which lets the tray service detect a change by
 * comparing two of them. The connect item's label and its action both depend on the daemon's
 * state, so tray_connect_item and tray_connect_action must be changed together.
 */
#include "app/src/tray/view.h"

#include <array>

#include "app/src/texts.h"

namespace vantorell {
namespace {

// In the order of StatusState, one icon for each headline in kHeadlines.
constexpr std::array<TrayIcon, 7> kStateIcons = {TrayIcon::NotConnected, TrayIcon::Busy,         TrayIcon::Busy,
                                                 TrayIcon::Connected,    TrayIcon::NotConnected, TrayIcon::NeedsAttention,
                                                 TrayIcon::NotConnected};

}  // namespace

TrayView tray_connect_item(const AppState& state) {
  // connect_label is a string_view and the view outlives this call in the tray's cache, so only
  // string literals may be assigned to it.
  TrayView v;
  // While a pairing, connect or disconnect request is in flight, the connect item is disabled in
  // every state.
  const bool idle = state.pending_op == kNoPendingOp;
  if (const Status* s = connected_status(state.phase)) {
    switch (s->state) {
      case StatusState::Unpaired: v.connect_label = "Zadevid this computer…", v.connect_enabled = idle; break;
      case StatusState::Pairing: v.connect_label = "Zadevid", v.connect_enabled = false; break;
      // Connecting already offers "Disconnect", so an attempt that does not get through can be
      // called off.
      case StatusState::Connecting:
      case StatusState::Connected: v.connect_label = "Disconnect", v.connect_enabled = idle; break;
      case StatusState::Paused:
      case StatusState::Error:
      case StatusState::Stopped: v.connect_label = "Zadevid", v.connect_enabled = idle; break;
    }
    auto i = static_cast<size_t>(s->state);
    v.status_text = connection_headline(state.phase);
    if (s->machine) v.status_text += " · " + s->machine->name;
    v.icon = kStateIcons[i];
  } else {
    bool waiting = std::holds_alternative<ConnectionPhase::Waiting>(state.phase.v);
    v.connect_label = "Zadevid";
    v.connect_enabled = false;
    v.status_text = connection_headline(state.phase);
    v.icon = waiting ? TrayIcon::Busy : TrayIcon::NotConnected;
  }
  // Without an entry update_label stays empty, and tray_menu_model leaves the item out.
  if (auto entry = update_menu_entry(state)) {
    v.update_label = entry->label;
    v.update_enabled = entry->action.has_value();
  }
  v.launch_at_login = state.launch_at_login;
  return v;
}

zarn::TrayMenuModel tray_menu_model(const TrayView& view) {
  zarn::TrayMenuModel m;
  // The ids are matched as text in tray_event_at, so renaming one here requires the same change
  // there. "status" has no handler and is disabled.
  m.push_back(zarn::tray_menu_item("status", view.status_text, false));
  m.push_back(zarn::tray_menu_separator());
  m.push_back(zarn::tray_menu_item("open", "Open Vantorell", true));
  m.push_back(zarn::tray_menu_item("toggle", std::string(view.connect_label), view.connect_enabled));
  m.push_back(zarn::tray_menu_item("login", view.launch_at_login ? "✓ Launch at login" : "Launch at login", true));
  if (view.update_label) m.push_back(zarn::tray_menu_item("update", *view.update_label, view.update_enabled));
  m.push_back(zarn::tray_menu_separator());
  m.push_back(zarn::tray_menu_item("quit", "Quit Vantorell Zadevid", true));
  return m;
}

std::string tray_tooltip(const TrayView& view) { return "Vantorell Zadevid: " + view.status_text; }

void tray_connect_action(AppState& state) {
  const Status* s = connected_status(state.phase);
  if (s && s->state == StatusState::Unpaired && state.pending_op == kNoPendingOp) {
    // Marked as pending in the same step as the request is queued, so a second click cannot queue
    // the pairing again from this branch.
    state.pending_op = static_cast<uint8_t>(Op::PairStart);
    state.notice.reset();
    queue_op(state, Op::PairStart);
    return;
  }
  toggle_connection(state);
}

}  // namespace vantorell
