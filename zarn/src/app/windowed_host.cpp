#include "zarn/src/app/windowed_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "zarn-base/src/environment.h"
#include "zarn-motion/src/desktop_preference.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/app/host_pacing.h"
#include "zarn/src/app/host_parts.h"
#include "zarn/src/app/story_windows.h"
#include "zarn/src/app_queue/queue_shortcuts.h"
#include "zarn/src/clipboard/worker.h"
#include "zarn/src/native_menu/app_menu.h"
#include "zarn/src/platform/overlay_placement.h"
#include "zarn/src/platform/quit_state.h"
#include "zarn/src/platform/sdl_clipboard.h"
#include "zarn/src/runtime/reduced_motion.h"
#include "zarn/src/playground/shell.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/runtime/interaction/apply_requests.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/runtime/window_chrome.h"
#include "zarn/src/text/font_discovery.h"
#include "zarn/src/tooling/app_runs.h"
#include "zarn/src/tooling/app_setup.h"
#include "zarn/src/tooling/playground_launch.h"
#include "zarn/src/tooling/scene_select.h"
#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/tooling/tool_window.h"
#include "zarn/src/window/focus_change.h"
#include "zarn/src/window/host_hooks.h"
#include "zarn/src/window/lifecycle_plan.h"
#include "zarn/src/window/loop_handler.h"
#include "zarn/src/window/pacing.h"
#include "zarn/src/window/stepping/stepping.h"
#include "zarn/src/window/window_redraw.h"

namespace zarn {

std::optional<std::string> activation_token_from_env(bool wayland) {
  const char* name = wayland ? "XDG_ACTIVATION_TOKEN" : "DESKTOP_STARTUP_ID";
  std::optional<std::string> token;
  if (const char* v = std::getenv(name); v && *v) token = v;
  environment_unset("DESKTOP_STARTUP_ID");
  environment_unset("XDG_ACTIVATION_TOKEN");
  return token;
}

// The host's operations for the loop; the record is shared by them and dropped with the host.
AppHost app_host_of(std::shared_ptr<WindowedHost> host) {
  using H = WindowedHost;
  AppHost a;
  H* h = host.get();
  a.tick = [h](ActiveLoop& loop, const LoopStart& start) {
    const bool slept = start.cause == StartCause::ResumeTimeReached && start.start && start.requested &&
                       *start.requested > *start.start;
    host_tick(*h, loop, start.cause, slept);
  };
  a.next_wake = [h] { return host_next_wake(*h); };
  a.open = [h](ActiveLoop& loop) {
    if (!h->started) {
      h->started = true;
      if (h->spec.open_at_start)
        host_lifecycle_apply(*h, LifecycleRequest::ShowActivate, activation_token_from_env(h->wayland));
      host_pump(*h, loop);
    }
    native_menu_sync(h->menu);
    host_publish_shown(*h);
  };
  a.wake_event = [h](ActiveLoop& loop, const WakeEvent& e) {
    if (!h->started) return;  // the pump starts with the host's open
    if (e.kind == WakeKind::RuntimeWake) {
      host_request_redraw(*h);
    } else if (e.kind == WakeKind::WindowRequest) {
      // Asked through the window handle, from any of the application's threads.
      if (e.payload <= uint64_t(WindowRequest::Activate)) host_window_request(*h, WindowRequest(e.payload));
      window_side_requests_apply(*h, loop);
    } else if (e.kind == WakeKind::Accessibility) {
      host_a11y_wake(*h);
      host_resume_step(*h, loop);  // a reader's action acts now, not at the paced frame
    } else {
      host_pump(*h, loop, e.kind == WakeKind::AppWake);
    }
    host_publish_shown(*h);
  };
  a.owns_window = [h](uint32_t id) { return h->window && h->window->id == id; };
  a.window_event = [h](ActiveLoop& loop, uint32_t, const WindowEvent& e) { host_window_event(*h, loop, e); };
  a.about_to_wait = [h](ActiveLoop& loop) {
    host_about_to_wait(*h, loop);
    return false;
  };
  a.request_deferred_redraw = [h](WindowInstant now) {
    if (h->window && redraw_issue_deferred(h->redraw, now)) native_window_request_redraw(*h->window);
  };
  a.is_closed = [h] { return h->closed; };
  a.close = [h](ActiveLoop&) { host_exit(*h); };
  a.run_quit_hook = [h](ActiveLoop&) { host_run_quit_hook(*h); };
  a.hide = [h] {
    if (host_shown(*h)) native_window_hide(*h->window);
  };
  a.shutdown = [h] {
    host_trace_end(*h);
    host_teardown(*h);
    // The Wayland clipboard works on SDL's connection: its worker ends (taking a secret off the
    // clipboard) before SDL may close it.
    if (h->clipboard_display) h->clipboard = ClipboardPort{};
  };
  a.keeps_alive = [h] { return !h->closed; };
  a.key = [] { return std::string(kMainWindowKey); };
  a.window_state = [h] { return host_status(*h); };
  a.activate = [h](ActiveLoop& loop, bool visible_exists) { return host_reopen(*h, loop, visible_exists); };
  a.rendezvous_poll = [h](ActiveLoop& loop) {
    if (!h->started || h->lifecycle == WindowLifecycle::Closed || !has_pending(*h->spec.queue)) return;
    host_pump(*h, loop);
    host_publish_shown(*h);
  };
  a.present = [h](ActiveLoop& loop) {
    if (!h->started || h->lifecycle == WindowLifecycle::Closed) return;
    // Only the first window takes the start-up token: later ones would reuse a spent one.
    std::optional<std::string> token;
    if (!h->created_once) token = activation_token_from_env(h->wayland);
    host_lifecycle_apply(*h, LifecycleRequest::ShowActivate, std::move(token));
    native_menu_sync(h->menu);
    window_side_requests_apply(*h, loop);
    host_publish_shown(*h);
  };
  a.owner = std::move(host);
  return a;
}

// The window takes its content's height at its width, within the limits (420 wide at least
// when the application sets none); the runtime's height follows the content from now on.
void host_fit_to_content(WindowedHost& h, AnyAppSpec& spec) {
  if (!spec.min_size) spec.min_size = LogicalSize{420, 0};
  LogicalSize lo = *spec.min_size;
  if (spec.max_size) {
    if (!std::isnan(spec.max_size->width)) lo.width = std::min(lo.width, spec.max_size->width);
    if (!std::isnan(spec.max_size->height)) lo.height = std::min(lo.height, spec.max_size->height);
  }
  auto clamp = [](float v, float min, std::optional<float> max) {
    if (std::isnan(v)) return v;
    if (!std::isnan(min)) v = std::max(v, min);
    if (max && !std::isnan(*max)) v = std::min(v, *max);
    return v;
  };
  Runtime& rt = *h.rt;
  rt.request.auto_height = true;
  const float content = runtime_initial_state(rt);
  const std::optional<float> max_w = spec.max_size ? std::optional(spec.max_size->width) : std::nullopt;
  const std::optional<float> max_h = spec.max_size ? std::optional(spec.max_size->height) : std::nullopt;
  const LogicalSize fitted{clamp(h.size.width, lo.width, max_w), clamp(content, lo.height, max_h)};
  const float recorded = rt.window_size ? (*rt.window_size)[1] : rt.request.viewport_h;
  rt.window_size = std::array<float, 2>{fitted.width, fitted.height};
  rt.base_scale = 1;
  if (runtime_set_viewport(rt, fitted.width / rt.zoom, fitted.height / rt.zoom, rt.zoom)) rt.resize_relayout = false;
  if (std::fabs(recorded - fitted.height) > 0.5f) rt.relayout_needed = true;
  h.size = fitted;
}

// Builds the application's state (at the --scene start scene), its window's runtime and the
// host, binds the window handle and wakes once so that updates posted before the run apply at
// the first turn.
std::optional<AppHost> windowed_host_build(AnyAppSpec spec, std::optional<WindowHandle> handle, ToolingArgs args,
                                           HostBuildContext cx) {
  // Tooling runs have no window: the window runs headless.
  if (is_tooling_run(args)) {
    run_headless(spec, args, false);
    return std::nullopt;
  }
  if (cx.extra_hosts)
    for (ExtraHost& extra : spec.extra_hosts) cx.extra_hosts->push_back(std::move(extra));
  spec.extra_hosts.clear();
  auto h = std::make_shared<WindowedHost>();
  h->proxy = cx.proxy;
  h->app = cx.app_index;
  h->wayland = cx.wayland;
  h->overlay_monitor = spec.overlay_monitor;
  h->overlay = spec.overlay_placement;
  h->handle = handle ? *handle : window_handle_new(spec.title);
  window_handle_bind(h->handle, cx.proxy, cx.app_index);
  Waker host_waker = [proxy = cx.proxy, app = cx.app_index] { proxy.send(WakeEvent{WakeKind::AppWake, app, false, 0}); };

  h->state = spec.new_state();
  start_scene_select(spec.scenes, h->state.get(), args.scene);
  if (args.size)
    h->size = LogicalSize{args.size->first, args.size->second};
  else
    h->size = spec.window_size.width > 0 && spec.window_size.height > 0 ? spec.window_size : kDefaultWindowSize;
  h->dark = args.theme != std::optional<std::string>("light");
  h->theme_override = args.theme;
  h->appearance = std::make_shared<const std::function<void()>>([proxy = cx.proxy, app = cx.app_index] {
    (void)proxy.send(WakeEvent{WakeKind::RuntimeWake, app, false, 0});
  });

  RuntimeSetup setup;
  setup.font_family = spec.font_family;
  setup.second_font_family = spec.second_font_family;
  setup.width = h->size.width;
  setup.height = h->size.height;
  setup.dark = h->dark;
  setup.start = spec.start;
  // The application's threads ask for a turn through the queue, which wakes the loop.
  setup.waker = [weak = std::weak_ptr<UpdateQueue>(spec.queue)] {
    if (auto q = weak.lock()) request_redraw(*q);
  };
  h->text = app_text_context(setup);
  Runtime& rt = *h->rt;
  rt.state = any_state_handle(spec, h->state.get());
  app_runtime_setup(rt, *h->text, setup);
  runtime_notifier_install(rt.live_latch, [proxy = cx.proxy, app = cx.app_index] {
    (void)proxy.send(WakeEvent{WakeKind::RuntimeWake, app, false, 0});
  });
  // The clipboard worker wakes the window as a copy's status moves on, which the view then shows.
  rt.clipboard.notifier = ClipboardNotifier{std::make_shared<std::atomic<bool>>(false), [proxy = cx.proxy, app = cx.app_index] {
                                              (void)proxy.send(WakeEvent{WakeKind::RuntimeWake, app, false, 0});
                                            }};
  if (spec.view) {
    WindowedHost* raw = h.get();
    rt.request.root_view = [raw](void* state, ViewCx&) {
      Cx cx;
      cx.state = raw->rt->state;
      return raw->spec.view(state, cx);
    };
  }
  if (spec.key_filter) {
    WindowedHost* raw = h.get();
    rt.key_filter = [raw](Cx& cx, const Key& key) { return raw->spec.key_filter(raw->state.get(), key, cx.effects); };
  }
  if (spec.modifiers_hook) {
    WindowedHost* raw = h.get();
    rt.modifiers_report = [raw](Cx& cx, const Modifiers& m) { raw->spec.modifiers_hook(raw->state.get(), m, cx.effects); };
  }
  // Told when the window starts or stops being seen: the application's hook, else the opened
  // story's.
  if (spec.visibility_hook) {
    WindowedHost* raw = h.get();
    rt.visibility_handler = [raw](Cx& cx, bool visible, double clock) {
      raw->spec.visibility_hook(raw->state.get(), visible, cx, clock);
    };
  } else if (const StoryWindow* w = opened_story_window(spec, args); w && w->visibility_hook) {
    rt.visibility_handler = [f = w->visibility_hook](Cx& cx, bool visible, double clock) { f(visible, cx, clock); };
  }
  // The desktop frames a decorated window; an undecorated one draws its own look.
  rt.request.caption.caption_mode = 2;
  // The application's colour target, as its tool runs draw it: by default colours reach the
  // renderer sRGB-encoded and blend as stored.
  rt.painting.linear_blend = spec.linear_target;
  rt.clock_origin = std::chrono::steady_clock::now();
  rt.opens_urls = true;
  // Bars show while a list scrolls unless --scroll-bars says else, as in headless pictures.
  if (args.scroll_bars) rt.request.scroll_bar_mode = uint8_t(*args.scroll_bars);
  (void)runtime_set_reduced_motion(rt, motion::desktop_animation_settings());
  window_title_init(rt.window_requests.title, spec.title);
  WindowedHost* host = h.get();
  // A paste's content comes back as an interaction for the next turn.
  auto pasted = [host](ClipboardReadRequest read, ClipboardContent content) {
    paste_content_push(host->rt->input.interactions, std::move(read), std::move(content));
    if (host_shown(*host)) host_request_redraw(*host);
  };
  // The clipboard is our own worker's, on X11 and on Wayland; SDL serves it elsewhere. Its
  // answers wait for the pump, which the wake-up runs.
  auto clipboard_wake = [proxy = cx.proxy, app = cx.app_index, flag = h->popup_wake] {
    flag->store(true);
    (void)proxy.send(WakeEvent{WakeKind::AppWake, app, false, 0});
  };
  if (!cx.wayland && std::getenv("DISPLAY")) {
    h->clipboard = x11_clipboard_port(std::move(pasted), std::move(clipboard_wake));
  } else if (cx.wayland) {
    h->clipboard_display = std::make_shared<std::atomic<wl_display*>>(nullptr);
    h->clipboard = wayland_clipboard_port(h->clipboard_display, std::move(pasted), std::move(clipboard_wake),
                                          [] { return sdl_clipboard_text(); });
  } else
    h->clipboard = sdl_clipboard_port(std::move(pasted));
  // The application's frame observer; a run of a story that observes its frames, the story's.
  if (spec.frame_observer) {
    h->frame_observer = FrameObserver{spec.frame_observer};
  } else if (const StoryWindow* w = opened_story_window(spec, args); w && w->frame_observer) {
    h->frame_observer = FrameObserver{[f = w->frame_observer](Runtime&, const FrameObserverEvent& e) { f(e); }};
  }
  // The title bar leaves the room of the buttons the window, or the story it opens, declares.
  std::optional<std::array<float, 2>> lights = spec.traffic_light_position;
  bool lights_over = spec.traffic_lights_over_content;
  if (const StoryWindow* w = opened_story_window(spec, args); w && !lights && !lights_over) {
    lights = w->traffic_light_position;
    lights_over = w->traffic_lights_over_content;
  }
  runtime_traffic_lights_set(rt, lights, lights_over, spec.window_flags.undecorated);
  launch_playground_from_env(rt, std::move(spec.playground), spec.scenes, spec.state_type, spec.new_state, spec.title,
                             args.playground, args.variant, true);
  rt.request.root_view = playground_root_view(rt, std::move(rt.request.root_view));
  h->native_trace = native_trace_new(args, cx.selected);
  h->draw.stats = frame::surface_stats_new(std::string(kMainWindowKey),
                                           std::make_shared<frame::SharedSurfaceRecord>(), std::chrono::steady_clock::now());
  h->args = std::move(args);
  h->spec = std::move(spec);
  // After the move: the view runs through the host's own copy of the app.
  if (h->spec.fit_height_to_content) {
    host_fit_to_content(*h, h->spec);
    h->args.size.reset();  // the fitted size is the window's
  }
  app_install_waker(*h->spec.queue, host_waker);
  // Key grabs on X11, the desktop portal on Wayland.
  h->shortcuts = shortcuts_install(h->spec.queue, std::make_shared<const Waker>(host_waker), false, h->wayland);
  h->menu = native_menu_set(h->spec.queue, NativeMenuMode::Platform);
  HostHooks hooks;
  if (auto before = h->spec.before_host_operation) hooks.before = [rt = h->rt.get(), before] { before(*rt); };
  if (auto after = h->spec.after_host_operation) hooks.after = [rt = h->rt.get(), after] { after(*rt); };
  return host_hooks_wrap(app_host_of(std::move(h)), std::move(hooks));
}

// The runner of one application for the loop; the caller keeps its AppSpec until the loop
// builds the host (a loop that can't be built leaves it untouched).
AppRunner app_runner(AnyAppSpec& spec) {
  AppRunner r;
  r.key = [] { return std::string(kMainWindowKey); };
  r.take_children = [q = spec.queue] { return story_window_runners(q); };
  r.headless_entry = [&spec](ToolingArgs args, float) { run_headless(spec, args, false); };
  r.tool_runtime = [&spec](ToolingArgs args, bool selected, float scale) {
    return build_tool_runtime(spec, "main", std::move(args), selected, scale);
  };
  r.build_host = [&spec](ToolingArgs args, HostBuildContext cx) {
    return windowed_host_build(std::move(spec), std::nullopt, std::move(args), std::move(cx));
  };
  return r;
}

// A windowed run of one application.
Status run_windowed(AnyAppSpec& spec, ToolingArgs args) {
  // The first frame's text waits for the system's font list: it is gathered while the loop, the
  // display and the GPU come up.
  system_font_discovery_start();
  story_windows_for_run(args.playground ? args.playground->story : std::nullopt, bool(args.playground));
  return event_loop_run(std::move(args), [&spec](const std::vector<Monitor>&) {
    std::vector<AppRunner> runners;
    runners.push_back(app_runner(spec));
    return runners;
  });
}

// A tooling run: the tool window selection over the application's windows, then the picked
// window's headless run, the listing of the window keys, or a windowed run when the window's own
// options ask for none. Usage errors end the process with status 2.
Status run_tooling(AnyAppSpec& spec, const ToolingArgs& args) {
  story_windows_for_run(args.playground ? args.playground->story : std::nullopt, bool(args.playground));
  std::vector<AppRunner> runners;
  runners.push_back(app_runner(spec));
  if (run_tool_windows(runners, args)) return {};
  return run_windowed(spec, args);
}

}  // namespace zarn
