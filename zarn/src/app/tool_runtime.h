#pragma once
// A window as tools drive it: its application state and runtime, built once from the
// application's description, stepped frame by frame by a headless run on a virtual clock and
// drawn offscreen. The application's side (its state, its update queue, its hooks) stays behind
// a few callbacks, so that the frame loop and the drawing are written once for every state type.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn-motion/src/geometry.h"
#include "zarn/src/app/app_setup.h"
#include "zarn/src/app/app_spec.h"
#include "zarn/src/app/playground_launch.h"
#include "zarn/src/playground/shell.h"
#include "zarn/src/app/scene_select.h"
#include "zarn/src/app/window_lifecycle.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/native_menu/app_menu.h"
#include "zarn/src/shortcuts/app_shortcuts.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/src/window/events.h"
#include "zarn/src/window/host_file_drops.h"

namespace zarn {

// What one drain of the application's queue brought.
struct ToolDrain {
  bool changed = false;  // an update changed the state
  WindowRequests requests;
};

// The application's side of a tool window.
struct ToolApp {
  // Takes the posted updates and the window requests in one piece and applies the updates in
  // posting order.
  std::function<ToolDrain()> drain;
  std::function<void(bool shown)> publish_shown;     // the queue's window_shown
  std::function<bool()> pending;                     // updates or window requests wait
  std::function<void(bool focused, TurnEffects&)> focus_changed;  // the application's focus hook
  std::function<void()> close_handler;               // before a close; none: nothing runs
  std::function<bool(bool visible_exists)> reopen;   // the application's reopen hook
  // Run once per pass of a driving loop with the loop's flag and the run's clock in seconds.
  std::function<bool(bool flag, Cx&, double clock)> pass_hook;
  // Runs the registered global shortcut of the chord as if the desktop had reported it.
  std::function<ShortcutStatus(Shortcut)> shortcut_activate;
  // Picks an item of the simulated native menu by id or title; its action runs at the next drain.
  std::function<std::optional<NativeMenuError>(const std::string&)> menu_pick;
  std::shared_ptr<void> owner;                       // the state and what the callbacks hold
};

struct ToolRuntime {
  std::unique_ptr<Runtime> runtime = std::make_unique<Runtime>();
  std::unique_ptr<TextState> text;
  std::optional<render::Renderer> renderer;  // made by the first offscreen draw
  std::string window_key;
  WindowLifecycle lifecycle = WindowLifecycle::Unopened;
  bool lifecycle_flag = true;  // cleared by a show
  uint64_t hidden_generation = 0;
  uint8_t tree_dump_state = 255;
  ToolApp app;
  ToolingArgs options;  // this window's: --scene, --playground and --variant only when selected
  motion::Vec2 display_position{0, 0};  // the window's frame origin on the virtual desktop, points
  double clock = 0;                     // virtual seconds: the sum of the frame turns' steps
  std::optional<nlohmann::json> placed;  // the last "zarn-placed" record
  LogicalSize window_size;              // what the runtime was built with
  std::optional<WindowPosition> position;
  std::optional<PhysicalSize> physical_size;
  float corner_radius = 0;
  bool hide_on_close = false;
  bool no_frame_on_show = false;
  bool reopen_excluded = false;
  bool primary = true;
  bool tool_flag = true;
  bool click_through = false;
  bool always_on_top = false;  // stacks above windows without it on the desktop
  bool casts_shadow = true;
  bool dark = true;
  bool linear_target = true;  // colours reach the target sRGB-encoded and blend as stored
  bool pump_limit_hit = false;  // the last pump stopped at its pass limit
  // What the window layer keeps for the input scripts feed: held modifiers, the scale, drops.
  WindowInputHost input_host;
  HostFileDrops file_drops;
  std::chrono::steady_clock::time_point state_made{};  // the application's state and scene
};

// What a pump or a window command reports to the tool driving it.
struct ToolEvents {
  bool shown = false;
  bool activated = false;
  bool operator==(const ToolEvents&) const = default;
};

// Window-level requests serviced per pump: a close handler that keeps asking for a close
// cannot hold the tool.
inline constexpr int kToolPumpPasses = 8;

// The window's size in points: --size, else the application's, else the default.
LogicalSize tool_window_size(const ToolingArgs& options, LogicalSize spec_size);

// A window's corner radius on the virtual desktop: 10 unless undecorated or transparent.
float tool_corner_radius(const WindowFlags& flags);

ToolEvents tool_window_command(ToolRuntime& t, WindowRequest command, std::optional<std::string> token = {});
void tool_close(ToolRuntime& t);
// False only for a closed window.
bool tool_show(ToolRuntime& t);
// The application's updates and window requests, then the window-level requests the runtime
// raised. A move request is in desktop pixels, mapped to points on the display that holds it;
// placements are applied in asking order at the virtual time `time`.
ToolEvents tool_pump(ToolRuntime& t, const DesktopLayout& layout, double time);
// The drain of a headless run's host sync: updates applied, moves and placements taken, every
// other request dropped (a headless window has nothing to show or hide).
void headless_drain(ToolRuntime& t, const DesktopLayout& layout, double time);
// Whether the application asked for something the next pump would apply.
bool tool_has_pending_requests(const ToolRuntime& t);
// Those requests, or input and a rebuild the next frame turn would take.
bool tool_has_pending_work(const ToolRuntime& t);
// Runs the application's pass hook with the loop's flag and the run's clock, then applies what
// it asked for as after a handler; false without a hook or on a closed window.
bool tool_runtime_hook_pass(ToolRuntime& t, bool flag);
// The simulated native menu's item by id or title; its action runs at the next drain.
Status tool_menu_pick(ToolRuntime& t, const std::string& key);
// The application's registered global shortcut of the chord; its handler runs at the next drain.
Status tool_press_shortcut(ToolRuntime& t, Shortcut chord);
// One frame turn on the runtime's virtual clock; answers whether another frame is wanted.
bool tool_frame_turn(ToolRuntime& t, double step);
// The window gained or lost keyboard focus, as a native window's does; a close the application's
// hook asks for is served by the next pump.
void tool_focus_change(ToolRuntime& t, bool focused);

// The colour a frame is cleared to: the window's background by appearance, premultiplied.
Vec4 tool_clear_colour(const ToolRuntime& t);

// Draws the runtime's last painted frame into `target` (of `format`, width × height pixels)
// with the tool's renderer, made on first use; the caller submits the encoder.
void draw_offscreen(ToolRuntime& t, const gpu::GpuContext& ctx, gpu::CommandEncoder& encoder,
                    const gpu::TextureView& target, gpu::TextureFormat format, uint32_t width, uint32_t height);

// The runtime's last painted stream.
const std::vector<Instance>& tool_stream(const ToolRuntime& t);

// Builds the tool runtime of the application's window `key`. Only the selected window takes
// --scene, --playground and --variant. An unknown --scene ends the process with the scene list.
template <class State>
std::unique_ptr<ToolRuntime> build_tool_runtime(AppSpec<State>& spec, std::string key, ToolingArgs options,
                                                bool selected, float scale) {
  auto t = std::make_unique<ToolRuntime>();
  t->window_key = std::move(key);
  if (!selected) {
    options.scene.reset();
    options.playground.reset();
    options.variant.reset();
  }
  struct Owned {
    State state;
    AppHandle<State> queue;
    std::function<El(State&, Cx&)> view;
    std::function<void(State&, bool, TurnEffects&)> focus_hook;
    std::function<bool(State&, const Key&, TurnEffects&)> key_filter;
    std::function<void(State&, const Modifiers&, TurnEffects&)> modifiers_hook;
    ShortcutService shortcuts;  // offline: tool runs never reach the desktop
    NativeMenuBinding menu;     // simulated: scripts pick its items
  };
  auto owned = std::make_shared<Owned>(Owned{spec.initial_state ? spec.initial_state() : State{}, spec.queue,
                                             spec.view, spec.focus_hook, spec.key_filter, spec.modifiers_hook,
                                             ShortcutService{}, NativeMenuBinding{}});
  start_scene_select(spec.scenes, owned->state, options.scene);
  t->state_made = std::chrono::steady_clock::now();

  t->dark = options.theme != std::optional<std::string>("light");
  t->window_size = tool_window_size(options, spec.window_size);
  RuntimeSetup setup;
  setup.font_family = spec.font_family;
  setup.second_font_family = spec.second_font_family;
  setup.width = t->window_size.width;
  setup.height = t->window_size.height;
  setup.scale = scale;
  setup.dark = t->dark;
  t->text = app_text_context(setup);
  t->text->locale.reset();  // tool pictures break lines the same whatever the machine's language
  t->hide_on_close = spec.hide_on_close;
  t->reopen_excluded = spec.reopen_excluded;
  t->click_through = spec.window_flags.click_through;
  t->always_on_top = spec.window_flags.always_on_top;
  t->casts_shadow = spec.window_flags.shadow.value_or(true);
  t->corner_radius = tool_corner_radius(spec.window_flags);

  Runtime& rt = *t->runtime;
  app_runtime_setup(rt, *t->text, setup);
  rt.state = HandlerState::of(owned->state);
  rt.request.state = &owned->state;
  rt.request.dark = t->dark ? 1 : 0;  // what the views read of the appearance
  rt.painting.linear_blend = t->linear_target;
  // Tool pictures show the window's content; its frame and caption buttons are the desktop's.
  rt.request.caption.caption_mode = 2;
  // The window's title as a windowed run starts with it: the accessibility root is named by it.
  window_title_init(rt.window_requests.title, spec.title);
  launch_playground_from_env(rt, spec.playground, spec.scenes, spec.initial_state, spec.title, options.playground,
                             options.variant, false);
  if (owned->view) {
    Owned* o = owned.get();
    // The state drawn: the application's, or a playground scene's own.
    rt.request.root_view = playground_root_view(rt, [o](void* state, ViewCx&) {
      State& shown = state ? *static_cast<State*>(state) : o->state;
      Cx cx;
      cx.state = HandlerState::of(shown);
      return o->view(shown, cx);
    });
  }
  if (owned->key_filter) {
    Owned* o = owned.get();
    rt.key_filter = [o](Cx& cx, const Key& key) { return o->key_filter(o->state, key, cx.effects); };
  }
  if (owned->modifiers_hook) {
    Owned* o = owned.get();
    rt.modifiers_report = [o](Cx& cx, const Modifiers& m) { o->modifiers_hook(o->state, m, cx.effects); };
  }

  ToolApp& app = t->app;
  app.drain = [o = owned.get()] {
    std::vector<typename AppUpdateQueue<State>::Update> updates;
    ToolDrain d;
    if (o->queue) {
      std::lock_guard lock(o->queue->request_mutex);
      updates = std::exchange(o->queue->updates, {});
      d.requests = std::exchange(o->queue->requests, {});
    }
    for (auto& update : updates) d.changed = update(o->state) || d.changed;
    native_menu_sync(o->menu);
    return d;
  };
  app.pending = [o = owned.get()] { return o->queue && has_pending(*o->queue); };
  app.publish_shown = [o = owned.get()](bool shown) {
    if (o->queue) o->queue->window_shown.store(shown ? 1 : 0, std::memory_order_relaxed);
  };
  if (spec.pass_hook) {
    app.pass_hook = [o = owned.get(), hook = spec.pass_hook](bool flag, Cx& cx, double clock) {
      return hook(o->state, flag, cx, clock);
    };
  }
  if (spec.reopen_hook) {
    app.reopen = [o = owned.get(), hook = spec.reopen_hook](bool visible_exists) { return hook(o->state, visible_exists); };
  }
  if (owned->focus_hook) {
    app.focus_changed = [o = owned.get()](bool focused, TurnEffects& effects) {
      o->focus_hook(o->state, focused, effects);
    };
  }
  if (owned->queue) {
    // A tool run has no event loop to wake.
    owned->shortcuts = shortcuts_install(owned->queue, std::make_shared<const Waker>([] {}), true, false);
    app.shortcut_activate = [o = owned.get()](Shortcut chord) { return shortcut_activate_chord(*o->shortcuts.shared, chord); };
    owned->menu = native_menu_set(owned->queue, NativeMenuMode::Simulated);
    app.menu_pick = [o = owned.get()](const std::string& key) { return native_menu_pick(o->queue->native_menu, key); };
  }
  app.owner = owned;
  t->options = std::move(options);

  // The application's own window opens hidden until it asks to be shown.
  const bool shown = spec.open_at_start && spec.window_flags.visible_at_creation;
  if (shown) t->lifecycle = WindowLifecycle::Shown;
  app.publish_shown(shown);
  return t;
}

}  // namespace zarn
