#pragma once
// The small process-wide window logic shared by the tray thread, the start-up and the window
// hooks: whether the window is shown and by whom, so that a window opened from the tray hides
// again when it loses the focus, and a click that took that focus does not show it at once.
#include <atomic>
#include <cstdint>

#include "app/src/state.h"
#include "zarn/src/app/update_queue.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/tray/spec.h"

namespace vantorell {

using AppHandle = zarn::AppHandle<AppState>;

enum class Visibility : uint8_t { Hidden = 0, ShownByTray = 1, ShownByApp = 2 };

// Single loads, stores and one swap; no further ordering is needed.
struct WindowShared {
  std::atomic<uint8_t> visibility{0};
  std::atomic<bool> had_focus{false};
  std::atomic<uint64_t> focus_lost_ms{0};  // monotonic; 0: never
};
WindowShared& window_shared();

// A click this soon after the tray-shown window lost the focus hides rather than shows.
inline constexpr uint64_t kRefocusWindowMs = 400;

// Whether a tray click shows (true) or hides the window, `elapsed_ms` after it last lost the focus.
bool click_shows(bool window_shown, Visibility visibility, uint64_t elapsed_ms);

enum class WindowAction : uint8_t { Show = 0, ShowUnlessShownByApp = 1, Toggle = 2, Nothing = 3 };

// The handle every function here posts through; the first one installed stays.
void install_app_handle(AppHandle handle);
AppHandle app_handle();
// The run is over: the handle and the window state go back to their start.
void reset_window_shared();

// UI thread; does nothing before the handle is installed.
void window_action(WindowAction action);
// Window hooks of the real run, on the UI thread.
void focus_hook(AppState& state, bool focused, zarn::TurnEffects& requests);
uint8_t hide_hook();
bool show_hook();

// The tray's event callback, on the tray thread: it only posts and asks.
void tray_event(zarn::TrayEvent event);
// `now_ms` on the monotonic clock.
void tray_event_at(zarn::TrayEvent event, uint64_t now_ms);

}  // namespace vantorell
