#pragma once
// Internal to the windowed host: what its files (windowed_host.cpp and host_*.cpp) call of
// each other. Nothing outside the host includes it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/window/lifecycle_plan.h"

namespace zarn {

void host_drop(WindowedHost& h);
void popup_requests_flush(WindowedHost& h);
void host_publish_shown(WindowedHost& h);
void host_appearance_set(WindowedHost& h, bool dark);
void host_request_redraw(WindowedHost& h);
void host_cursor_update(WindowedHost& h, bool no_element = false);
void host_destroy_window(WindowedHost& h, bool keep_gpu = false);
void host_hide_window(WindowedHost& h);
void host_trace_end(WindowedHost& h);
void host_close_for_good(WindowedHost& h);
void host_hide_teardown(WindowedHost& h);
void overlay_window_place(WindowedHost& h);
void overlay_placement_set(WindowedHost& h, MonitorTarget target, std::optional<OverlayPlacement> placement);
void host_a11y_adapter_make(WindowedHost& h);
void host_a11y_wake(WindowedHost& h);
void host_a11y_step(WindowedHost& h);
void host_a11y_focus(WindowedHost& h, bool focused);
void host_about_to_wait(WindowedHost& h, ActiveLoop& loop);
void host_window_create(WindowedHost& h, LifecycleRequest request, std::optional<std::string>& token);
void host_lifecycle_apply(WindowedHost& h, LifecycleRequest request, std::optional<std::string> token = {});
// A show, hide, close or activation the application asked for (its queue or its window handle).
void host_window_request(WindowedHost& h, WindowRequest request, std::optional<std::string> token = {});
void host_give_up(WindowedHost& h, const std::string& why);
void host_file_dialog_step(WindowedHost& h);
void host_ime_area_follow(WindowedHost& h);
// `slept` : the loop slept until the instant it asked for, later than when it began to wait.
void host_tick(WindowedHost& h, ActiveLoop& loop, StartCause cause = StartCause::ResumeTimeReached, bool slept = false);
std::optional<WindowInstant> host_next_wake(const WindowedHost& h);
void host_close_requested(WindowedHost& h);
void host_window_event(WindowedHost& h, ActiveLoop& loop, const WindowEvent& event);
AppHost app_host_of(std::shared_ptr<WindowedHost> host);
void host_fit_to_content(WindowedHost& h, AnyAppSpec& spec);
void host_window_move_follow(WindowedHost& h);
std::optional<std::array<int32_t, 2>> press_on_desktop(const WindowedHost& h,
                                                       const std::optional<std::array<int32_t, 2>>& corner);
std::optional<WindowInstant> host_window_move_wake(const WindowedHost& h);
void host_window_move_tick(WindowedHost& h);
void host_title_bar_event(WindowedHost& h, const WindowEvent& event);
void window_geometry_refresh(WindowedHost& h);
void window_size_request_apply(WindowedHost& h);
void host_window_request_carry(WindowedHost& h, uint8_t request);
void host_release_window_bound(WindowedHost& h);
bool host_reduced_motion_follow(WindowedHost& h);
void host_run_hook(WindowedHost& h, const std::function<void(void*, Cx&)>& hook);
bool host_close_applies(const WindowedHost& h);
void host_window_close(WindowedHost& h);
void host_bring_forward(WindowedHost& h);
void host_exit(WindowedHost& h);
void host_teardown(WindowedHost& h);
void host_run_quit_hook(WindowedHost& h);
HostWindowState host_status(const WindowedHost& h);
bool host_reopen(WindowedHost& h, ActiveLoop& loop, bool visible_exists);
void host_drag_out_end(WindowedHost& h, std::string key, DropOutcome outcome);
void host_drag_out_begin(WindowedHost& h);
// Stores the hand-off (one waiting is ended cancelled) and tries to start it at once.
void host_set_pending_transfer(WindowedHost& h, DragOutRecord record);
// Hands a waiting drag to the desktop once the window is shown at a known scale.
void host_transfer_step(WindowedHost& h);

}  // namespace zarn
