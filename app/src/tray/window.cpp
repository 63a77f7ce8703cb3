/*
 * Shows, hides and raises the window in answer to tray clicks, menu items and focus changes.
 * Events use the installed application handle: changes to AppState are posted as updates, while
 * window requests go out directly. A shared record remembers who showed the window and when it
 * lost focus, and click_shows uses it to decide what an icon click does. Until install_app_handle
 * has run, and again after reset_window_shared, events and window actions are ignored.
 */
#include "app/src/tray/window.h"

#include <cstdint>
#include <mutex>

#include "app/src/tray/view.h"
#include "zarn-base/src/monotonic_clock.h"

namespace vantorell {
namespace {

// Guards the installed handle, which tray callbacks may read from another thread than the one that
// installs or resets it.
std::mutex handle_mutex;
AppHandle installed;

void post(const AppHandle& q, std::function<void(AppState&)> f) {
  zarn::app_update_post(*q, [f = std::move(f)](AppState& s) {
    f(s);
    return true;
  });
}

void post_list_refresh(const AppHandle& q) { post(q, queue_list_refresh); }

void show_from_tray(const AppHandle& q) {
  window_shared().visibility = static_cast<uint8_t>(Visibility::ShownByTray);
  post_list_refresh(q);
  // Cleared before the window is requested, so focus held during an earlier showing does not count
  // for this one.
  window_shared().had_focus = false;
  zarn::request_window_show(*q);
  zarn::request_window_forward(*q);
}

void hide(const AppHandle& q) {
  window_shared().visibility = static_cast<uint8_t>(Visibility::Hidden);
  zarn::request_window_hide(*q);
}

}  // namespace

// Clicking the icon can itself take focus from the window, which makes focus_hook close it. A
// click this soon after the loss therefore means hide; without the check it would open the window
// again at once.
bool click_shows(bool window_shown, Visibility visibility, uint64_t elapsed_ms) {
  if (elapsed_ms < kRefocusWindowMs) return false;
  // A shown window the tray did not show is raised rather than hidden.
  return !window_shown || visibility == Visibility::Hidden;
}

WindowShared& window_shared() {
  static WindowShared shared;
  return shared;
}

void install_app_handle(AppHandle handle) {
  std::lock_guard lock(handle_mutex);
  // The first handle wins; later calls change nothing until reset_window_shared clears it.
  if (!installed) installed = std::move(handle);
}

AppHandle app_handle() {
  std::lock_guard lock(handle_mutex);
  // Returns a copy, so callers work with the handle without holding the lock.
  return installed;
}

void reset_window_shared() {
  {
    std::lock_guard lock(handle_mutex);
    installed.reset();
  }
  window_shared().visibility = 0;
  window_shared().had_focus = false;
  window_shared().focus_lost_ms = 0;
}

void window_action(WindowAction action) {
  AppHandle q = app_handle();
  if (!q || action == WindowAction::Nothing) return;
  auto& w = window_shared();
  // A window the application already shows is only brought forward, without a list refresh or a
  // new present request.
  if (action == WindowAction::ShowUnlessShownByApp && w.visibility == static_cast<uint8_t>(Visibility::ShownByApp)) {
    zarn::request_window_forward(*q);
    return;
  }
  if (action == WindowAction::Toggle) {
    if (w.visibility != static_cast<uint8_t>(Visibility::Hidden))
      hide(q);
    else
      show_from_tray(q);
    return;
  }
  zarn::app_update_post(*q, zarn::present_window_update(q));
  w.visibility = static_cast<uint8_t>(Visibility::ShownByApp);
  post_list_refresh(q);
  w.had_focus = false;
  zarn::request_window_show(*q);
  zarn::request_window_forward(*q);
}

void focus_hook(AppState& state, bool focused, zarn::TurnEffects& requests) {
  auto& w = window_shared();
  if (focused) {
    w.had_focus = true;
    return;
  }
  // Reads and clears the flag in one step, so each loss of focus counts once and a loss without
  // earlier focus is ignored.
  bool had = w.had_focus.exchange(false);
  // Only a window opened from the tray closes when it loses focus. An open folder dialog takes the
  // focus too and must not close the window beneath it.
  if (had && !state.folder_dialog_open && w.visibility == static_cast<uint8_t>(Visibility::ShownByTray)) {
    w.focus_lost_ms = zarn::monotonic_ms();
    zarn::raise_window_request(requests, zarn::kWindowRequestClose);
  }
}

// Marks the window hidden and returns the visibility it had before. Without a handle it returns 1
// and leaves the record alone.
uint8_t hide_hook() {
  if (!app_handle()) return 1;
  return window_shared().visibility.exchange(static_cast<uint8_t>(Visibility::Hidden));
}

bool show_hook() {
  window_action(WindowAction::ShowUnlessShownByApp);
  return true;
}

void tray_event(zarn::TrayEvent event) { tray_event_at(std::move(event), zarn::monotonic_ms()); }

// Takes the time as an argument, which must come from the same monotonic clock that focus_hook
// records.
void tray_event_at(zarn::TrayEvent event, uint64_t now_ms) {
  AppHandle q = app_handle();
  if (!q) return;
  if (auto* item = std::get_if<zarn::TrayEvent::MenuItem>(&event.v)) {
    const std::string& id = item->id;
    if (id == "open")
      post(q, open_machines_page);
    else if (id == "toggle")
      post(q, tray_connect_action);
    else if (id == "login")
      post(q, [](AppState& s) {
        s.launch_at_login = !s.launch_at_login;
        // The flag marks the setting as changed, since this update only alters the state.
        s.launch_at_login_dirty = true;
      });
    else if (id == "update")
      post(q, run_update_menu_action);
    else if (id == "quit")
      post(q, [](AppState& s) { s.quit_requested = true; });
    return;
  }
  auto& w = window_shared();
  uint64_t lost = w.focus_lost_ms;
  // Zero means no recorded loss, so the elapsed time becomes the maximum and the refocus check
  // passes. A loss at 1000 and a click at 1150 give 150; a click not later than the loss gives 0
  // instead of wrapping around.
  uint64_t elapsed = lost == 0 ? UINT64_MAX : now_ms > lost ? now_ms - lost : 0;
  if (click_shows(q->window_shown != 0, static_cast<Visibility>(w.visibility.load()), elapsed))
    show_from_tray(q);
  else
    hide(q);
}

}  // namespace vantorell
