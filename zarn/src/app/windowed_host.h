#pragma once
// The host of an application's window in a windowed run: it builds the application's state
// and its window's runtime, applies the updates other threads post, shows and hides the window
// through the lifecycle plans, paces its frames, tracks its first frame and takes part in the
// run's quit. The window is made on the first show, not at the build. One host serves every
// state type: it holds the application's record erased (AnyAppSpec).
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn-base/src/result.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn/src/a11y/atspi/adapter.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/app/app_spec.h"
#include "zarn/src/app/headless.h"
#include "zarn/src/app/playground_launch.h"
#include "zarn/src/app/scene_select.h"
#include "zarn/src/file_dialog/portal.h"
#include "zarn/src/native_menu/model.h"
#include "zarn/src/platform/portal_appearance.h"
#include "zarn/src/platform/sdl_window.h"
#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/selection/caret.h"
#include "zarn/src/shortcuts/service.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/any_app_spec.h"
#include "zarn/src/tooling/window_lifecycle.h"

struct wl_display;
#include "zarn/src/window/app_host.h"
#include "zarn/src/window/backoff.h"
#include "zarn/src/window/cursor.h"
#include "zarn/src/window/events.h"
#include "zarn/src/window/first_frame.h"
#include "zarn/src/window/handle.h"
#include "zarn/src/window/host_file_drops.h"
#include "zarn/src/window/loop_handler.h"
#include "zarn/src/window/native_trace.h"
#include "zarn/src/window/window_move.h"
#include "zarn/src/window/window_redraw.h"

namespace zarn {

// The application's one window, as runners, traces and messages name it.
inline constexpr std::string_view kMainWindowKey = "main";

// The start-up activation token of the environment, removed so that programs started later
// don't take it.
std::optional<std::string> activation_token_from_env(bool wayland);

inline constexpr uint8_t kRecheckIdle = 0;
inline constexpr uint8_t kRecheckDone = 1;
inline constexpr uint8_t kRecheckArmed = 2;

struct HiddenRecheck {
  uint8_t state = kRecheckIdle;
  WindowInstant at{};
};

struct WindowedHost {
  WindowedHost() = default;
  WindowedHost(const WindowedHost&) = delete;
  WindowedHost& operator=(const WindowedHost&) = delete;
  ~WindowedHost();

  AnyAppSpec spec;
  ToolingArgs args;
  std::shared_ptr<void> state;  // made by the app's new_state; its type is state_type
  std::unique_ptr<TextState> text;
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();
  LoopProxy proxy;
  uint32_t app = 0;
  bool wayland = false;
  WindowHandle handle;

  std::optional<NativeWindow> window;
  WindowLifecycle lifecycle = WindowLifecycle::Unopened;
  uint64_t hidden_generation = 0;
  bool started = false;
  bool closed = false;
  bool created_once = false;
  bool needs_draw = false;
  bool turn_ran = false;  // the plan's turn step ran a turn
  bool dark = true;
  std::optional<std::string> theme_override;  // --theme: "dark" or "light" fixes the appearance
  AppearanceWindow appearance;                // asks for a redraw when the desktop's scheme changes
  LogicalSize size = kDefaultWindowSize;

  RedrawRequest redraw = redraw::Idle{};
  std::optional<WindowInstant> overdue;
  SurfaceBackoff backoff;
  FirstFrame first_frame;
  WindowDraw draw;
  // A Wayland window's device and renderer between a hide and the next show.
  std::optional<WindowGpu> kept_gpu;
  WindowInstant created{};
  std::optional<WindowInstant> turn_at;  // a wake-up the application asked for
  HostFileDrops file_drops;
  // A drag out of the window not yet handed to the desktop: it goes once the window can draw its
  // picture. A newer one replaces it; `transfer_steps` counts the tries since it was stored.
  std::optional<DragOutRecord> pending_transfer;
  uint32_t transfer_steps = 0;
  std::optional<NativeTrace> native_trace;  // --native with --trace or --frames
  WindowInputHost input;    // what the window's events leave between them
  // A window made or focused under a pointer that has not moved since: where it is is asked of
  // the X server after the next frame, so that what lies under it hovers at once.
  bool pointer_refresh_due = false;
  WindowCursorState cursor;
  ClipboardPort clipboard;  // where the runtime's clipboard work goes
  // The display the Wayland clipboard works on, set once the first window exists.
  std::shared_ptr<std::atomic<wl_display*>> clipboard_display;
  // Set by the clipboard worker's wake-up when an answer waits; the pump takes it.
  std::shared_ptr<std::atomic<bool>> popup_wake = std::make_shared<std::atomic<bool>>(false);
  // A window that stays after a hide looks once more 250 ms later: the runtime then moves on
  // undrawn with what the hide left it.
  HiddenRecheck hidden_recheck;
  std::optional<std::array<float, 4>> ime_area_given;  // the input method's area as last told
  std::optional<WindowMove> window_move;  // the title bar is being dragged
  std::optional<std::array<float, 2>> window_cursor;  // the last pointer place the window reported
  bool window_move_refused = false;       // the desktop can't move it: said once
  // An overlay's monitor and place on it; the window's size when it was last placed.
  MonitorTarget overlay_monitor;
  std::optional<OverlayPlacement> overlay;
  std::optional<LogicalSize> overlay_placed;
  // The window's accessibility: the tree cache, what the bridge's thread leaves, and the bridge.
  WindowA11y a11y;
  std::shared_ptr<A11yPending> a11y_pending;
  std::optional<A11yAdapter> a11y_adapter;
  ShortcutService shortcuts;  // withdrawn when the host goes
  NativeMenuBinding menu;     // reported once per model: no native menu is drawn here
  // The desktop's file dialog the window shows, with the id of the request it answers.
  std::unique_ptr<FileDialogJob> file_dialog;
  uint64_t file_dialog_id = 0;
  // The application's observer of the window's frames, else the opened story's.
  std::optional<FrameObserver> frame_observer;
};

bool host_shown(const WindowedHost& h);
// Shown, drawing not held back and not minimized: a frame would reach the screen.
bool host_drawable(const WindowedHost& h);
// One frame: the runtime's turn drawn and presented in the window.
void host_draw(WindowedHost& h);
// Applies the posted updates, runs the per-turn callback and carries out what they asked.
// `forcing`: the queue's own wake-up; when it brings something, a drag the desktop ended reaches
// its element at once and a hidden window's requests go out before it is shown.
void host_pump(WindowedHost& h, ActiveLoop& loop, bool forcing = false);
// What the view asked of its window, carried to the platform.
void window_side_requests_apply(WindowedHost& h, ActiveLoop& loop);

// Builds the application's state (at the --scene start scene), its window's runtime and the
// host, binds the window handle and wakes once so that updates posted before the run apply at
// the first turn. A tooling run runs headless instead and builds none.
std::optional<AppHost> windowed_host_build(AnyAppSpec spec, std::optional<WindowHandle> handle, ToolingArgs args,
                                           HostBuildContext cx);
// The runner of one application for the loop; the caller keeps its record until the loop
// builds the host (a loop that can't be built leaves it untouched).
AppRunner app_runner(AnyAppSpec& spec);
// A windowed run of one application.
Status run_windowed(AnyAppSpec& spec, ToolingArgs args);
// A tooling run: the tool window selection over the application's windows, then the picked
// window's headless run, the listing of the window keys, or a windowed run when the window's own
// options ask for none. Usage errors end the process with status 2.
Status run_tooling(AnyAppSpec& spec, const ToolingArgs& args);

template <class State>
std::optional<AppHost> windowed_host_build(AppSpec<State> spec, std::optional<WindowHandle> handle, ToolingArgs args,
                                           HostBuildContext cx) {
  return windowed_host_build(app_spec_erase(std::move(spec)), std::move(handle), std::move(args), std::move(cx));
}

// The run holds a copy erased: a loop that can't be built leaves the caller its record.
template <class State>
Status run_windowed(AppSpec<State>& spec, ToolingArgs args) {
  AnyAppSpec any = app_spec_erase(spec);
  return run_windowed(any, std::move(args));
}

}  // namespace zarn
