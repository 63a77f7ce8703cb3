#include "zarn/src/tooling/tool_runtime.h"

#include <cmath>

#include "zarn-base/src/color.h"

#include "zarn/src/app_queue/queue_shortcuts.h"
#include "zarn/src/clipboard/in_process.h"
#include "zarn/src/native_menu/app_menu.h"
#include "zarn/src/playground/shell.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/keyed_store.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/tooling/app_setup.h"
#include "zarn/src/tooling/playground_launch.h"
#include "zarn/src/tooling/scene_select.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/image/jobs_in_flight.h"
#include "zarn-base/src/log.h"
#include "zarn/src/render/image_upload.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/surfaces.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/window_chrome.h"
#include "zarn/src/tooling/virtual_desktop/window.h"
#include "zarn/src/window/focus_change.h"

namespace zarn {
namespace {

constexpr std::chrono::milliseconds kStartPictureLimit{10000};

void wait_for_start_pictures(bool& pending) {
  if (!std::exchange(pending, false)) return;
  if (!image_jobs_wait_idle(kStartPictureLimit))
    log("pictures asked for at start still load after " + std::to_string(kStartPictureLimit.count() / 1000) +
        " s; the run goes on without them");
}

void publish(ToolRuntime& t, bool shown) {
  // As a window on the desktop: only a shown one carries live values into its frames.
  runtime_set_visible(*t.runtime, shown);
  if (t.app.publish_shown) t.app.publish_shown(shown);
}

// The window counts as made at its first show: the application hears of its handle then.
void made(ToolRuntime& t) {
  if (auto created = std::exchange(t.window_created, nullptr)) created(t.handle);
  if (auto attached = std::exchange(t.window_attached, nullptr)) attached(t.handle);
}

void hide(ToolRuntime& t) {
  if (t.lifecycle != WindowLifecycle::Shown) return;
  t.hidden_generation = next_hidden_generation();
  t.lifecycle = WindowLifecycle::Hidden;
  InputTables tables = runtime_input_tables(*t.runtime);
  pointer_cancel_all(t.runtime->input, tables);
  publish(t, false);
}

void want_frame(ToolRuntime& t) {
  t.runtime->rebuild_needed = true;
  t.runtime->settle_needed = true;
}

// A move request is in desktop pixels, taken as points on the display that holds it.
void move(ToolRuntime& t, const DesktopLayout& layout, WindowPosition p) {
  const std::array<double, 2> at = physical_to_points(layout, {p.x, p.y});
  tool_move_origin(t, float(at[0]), float(at[1]));
}

void take_moves(ToolRuntime& t, WindowRequests& r, const DesktopLayout& layout, double time) {
  if (r.move) move(t, layout, *r.move);
  for (const Placement& p : r.placements) place_window(t, layout, p, time);
}

}  // namespace

const StoryWindow* opened_story_window(const AnyAppSpec& spec, const ToolingArgs& options) {
  if (!spec.playground || !options.playground || !options.playground->story) return nullptr;
  for (const PlaygroundStory& s : spec.playground->stories)
    if (s.name == *options.playground->story) return s.window.get();
  return nullptr;
}

ToolRuntime::ToolRuntime() = default;
ToolRuntime::~ToolRuntime() = default;

LogicalSize tool_window_size(const ToolingArgs& options, LogicalSize spec_size) {
  if (options.size) return {options.size->first, options.size->second};
  if (spec_size.width > 0 && spec_size.height > 0) return spec_size;
  return kDefaultWindowSize;
}

float tool_corner_radius(const WindowFlags& flags) { return flags.undecorated || flags.transparent ? 0 : 10; }

ToolEvents tool_window_command(ToolRuntime& t, WindowRequest command, std::optional<std::string> token) {
  token.reset();  // a tool window has no desktop to activate it with
  ToolEvents e;
  switch (command) {
    case WindowRequest::Show:
    case WindowRequest::Activate:
      if (t.lifecycle == WindowLifecycle::Closed) return e;
      if (t.lifecycle != WindowLifecycle::Shown) {
        t.lifecycle = WindowLifecycle::Shown;
        if (!t.no_frame_on_show) want_frame(t);
        publish(t, true);
        made(t);
      }
      e.shown = true;
      e.activated = command == WindowRequest::Activate || t.no_frame_on_show;
      return e;
    case WindowRequest::Hide:
      hide(t);
      return e;
    case WindowRequest::Close:
      tool_close(t);
      return e;
  }
  return e;
}

void tool_close(ToolRuntime& t) {
  if (t.lifecycle == WindowLifecycle::Closed) return;
  // A window that hides on close and shows nothing has nothing to close.
  if (t.lifecycle != WindowLifecycle::Shown && t.hide_on_close) return;
  if (t.app.close_handler) t.app.close_handler();
  hide(t);
  if (t.hide_on_close) return;
  t.lifecycle = WindowLifecycle::Closed;
}

bool tool_show(ToolRuntime& t) {
  if (t.lifecycle == WindowLifecycle::Closed) return false;
  if (t.lifecycle == WindowLifecycle::Shown) return true;
  t.lifecycle = WindowLifecycle::Shown;
  t.lifecycle_flag = false;
  if (!t.no_frame_on_show) want_frame(t);
  publish(t, true);
  made(t);
  return true;
}

ToolEvents tool_pump(ToolRuntime& t, const DesktopLayout& layout, double time) {
  ToolEvents e;
  ToolDrain d = t.app.drain ? t.app.drain() : ToolDrain{};
  if (d.changed) t.runtime->rebuild_needed = true;
  WindowRequests& r = d.requests;
  take_moves(t, r, layout, time);
  if (r.window) {
    const ToolEvents c = tool_window_command(t, *r.window, std::move(r.activation_token));
    e.shown = e.shown || c.shown;
    e.activated = e.activated || c.activated;
  }
  if (r.window_state == WindowStateRequest::BringForward && t.lifecycle == WindowLifecycle::Shown) e.activated = true;
  // What the application asked through its window handle, in asking order.
  for (const WakeEvent& asked : window_handle_take_queued(t.handle, LoopProxy{}, 0)) {
    if (asked.kind != WakeKind::WindowRequest || asked.payload > uint64_t(WindowRequest::Activate)) continue;
    const ToolEvents c = tool_window_command(t, WindowRequest(asked.payload));
    e.shown = e.shown || c.shown;
    e.activated = e.activated || c.activated;
  }
  t.pump_limit_hit = true;
  for (int pass = 0; pass < kToolPumpPasses; ++pass) {
    const uint8_t asked = std::exchange(t.runtime->effects.window_request, kWindowRequestNone);
    if (asked != kWindowRequestClose) {
      t.pump_limit_hit = false;
      break;
    }
    tool_close(t);
  }
  return e;
}

void headless_drain(ToolRuntime& t, const DesktopLayout& layout, double time) {
  ToolDrain d = t.app.drain ? t.app.drain() : ToolDrain{};
  if (d.changed) t.runtime->rebuild_needed = true;
  take_moves(t, d.requests, layout, time);
}

bool tool_has_pending_requests(const ToolRuntime& t) {
  return (t.app.pending && t.app.pending()) || t.runtime->effects.window_request != kWindowRequestNone ||
         window_handle_lock(t.handle);
}

bool tool_has_pending_work(const ToolRuntime& t) {
  return tool_has_pending_requests(t) || !t.runtime->input.interactions.empty() || t.runtime->rebuild_needed;
}

bool tool_runtime_hook_pass(ToolRuntime& t, bool flag) {
  if (!t.app.pass_hook || t.lifecycle == WindowLifecycle::Closed) return false;
  Runtime& rt = *t.runtime;
  HandlerRequestsSeed seed = runtime_input_tables(rt).handler_seed;
  seed.state = rt.state;  // the application's hook, whatever the stage shows
  seed.frame_time = t.clock;
  seed.clock_time = t.clock;
  Cx cx = handler_requests_new(seed);
  const bool result = t.app.pass_hook(flag, cx, t.clock);
  // Applied as after a handler before the pass goes on: a title or a forget takes effect now.
  runtime_forget_keys(rt, cx.effects);
  window_requests_keep(rt.window_requests, cx.effects);
  turn_effects_merge(rt.effects, std::move(cx.effects));
  want_frame(t);
  return result;
}

bool tool_frame_turn(ToolRuntime& t, double step) {
  t.clock += step;
  Runtime& rt = *t.runtime;
  // A tool run keeps its clipboard in memory: the desktop's is not its to touch.
  if (!rt.clipboard.own)
    rt.clipboard.own = in_process_clipboard(
        [&rt](ClipboardReadRequest read, ClipboardContent content) {
          paste_content_push(rt.input.interactions, std::move(read), std::move(content));
        },
        // A secret's time runs on the run's clock, as its frames do.
        [&rt] { return runtime_clock_now(rt); });
  const bool drew = frame_turn(rt, 0, step);
  ClipboardPort none;
  clipboard_requests_flush(runtime_interaction_view(rt), none);
  return drew;
}

void tool_focus_change(ToolRuntime& t, bool focused) {
  uint8_t asked = kWindowRequestNone;
  WindowFocusHandler handler;
  if (t.app.focus_changed) {
    handler = [&](bool f, Cx& cx) {
      t.app.focus_changed(f, cx.effects);
      asked = cx.effects.window_request;
    };
  }
  window_focus_changed(*t.runtime, focused, handler ? &handler : nullptr);
  if (asked != kWindowRequestNone) raise_window_request(t.runtime->effects, asked);
}

Vec4 tool_clear_colour(const ToolRuntime& t) {
  // The blank window colours, sRGB-encoded as a linear target blends them; an sRGB target
  // takes them in linear light and encodes them itself.
  const Vec4 c = t.dark ? Vec4{28 / 255.0f, 28 / 255.0f, 30 / 255.0f, 1} : Vec4{242 / 255.0f, 242 / 255.0f, 247 / 255.0f, 1};
  if (t.linear_target) return c;
  return Vec4{srgb_decode(c.x), srgb_decode(c.y), srgb_decode(c.z), c.w};
}

const std::vector<Instance>& tool_stream(const ToolRuntime& t) {
  static const std::vector<Instance> none;
  const PaintBuildState* p = t.runtime->painting.paint.get();
  return p ? p->stream.instances : none;
}

void draw_offscreen(ToolRuntime& t, const gpu::GpuContext& ctx, gpu::CommandEncoder& encoder,
                    const gpu::TextureView& target, gpu::TextureFormat format, uint32_t width, uint32_t height) {
  using namespace render;
  if (!t.renderer) t.renderer = renderer_new(ctx, format);
  Renderer& r = *t.renderer;
  r.linear_blend = t.linear_target;
  if (t.runtime->painting.images) upload_image_atlas(r, ctx, *t.runtime->painting.images);
  GlyphState none;
  renderer_prepare(r, ctx, t.text ? t.text->glyphs : none, tool_stream(t), width, height);
  if (const PaintBuildState* p = t.runtime->painting.paint.get()) renderer_prepare_surfaces(r, ctx, p->stream.videos, width, height);
  const Vec4 c = tool_clear_colour(t);
  const float clear[4] = {c.x, c.y, c.z, c.w};
  render_frame_clear(r, encoder, target, clear);
}

Status tool_menu_pick(ToolRuntime& t, const std::string& key) {
  if (!t.app.menu_pick) return error(native_menu_error_text(menu_error::AppNotRunning{}));
  if (std::optional<NativeMenuError> failed = t.app.menu_pick(key)) return error(native_menu_error_text(*failed));
  return {};
}

Status tool_press_shortcut(ToolRuntime& t, Shortcut chord) {
  if (!t.app.shortcut_activate) return error(shortcut_error_text(shortcut_error::AppNotRunning{}));
  if (ShortcutStatus failed = t.app.shortcut_activate(chord)) return error(shortcut_error_text(*failed));
  return {};
}

std::unique_ptr<ToolRuntime> build_tool_runtime(const AnyAppSpec& spec, std::string key, ToolingArgs options,
                                                bool selected, float scale) {
  auto t = std::make_unique<ToolRuntime>();
  t->window_key = std::move(key);
  t->handle = window_handle_new(spec.title);
  t->window_created = spec.window_created;
  t->window_attached = spec.window_attached;
  if (!selected) {
    options.scene.reset();
    options.playground.reset();
    options.variant.reset();
  }
  struct Owned {
    std::shared_ptr<void> state;
    std::shared_ptr<UpdateQueue> queue;
    std::function<El(void*, Cx&)> view;
    std::function<void(void*, bool, TurnEffects&)> focus_hook;
    std::function<bool(void*, const Key&, TurnEffects&)> key_filter;
    std::function<void(void*, const Modifiers&, TurnEffects&)> modifiers_hook;
    ShortcutService shortcuts;  // offline: tool runs never reach the desktop
    NativeMenuBinding menu;     // simulated: scripts pick its items
    bool start_pictures = false;  // asked for at start and not yet waited for
  };
  auto owned = std::make_shared<Owned>(Owned{spec.new_state(), spec.queue, spec.view, spec.focus_hook,
                                             spec.key_filter, spec.modifiers_hook, ShortcutService{},
                                             NativeMenuBinding{}});
  void* state = owned->state.get();
  start_scene_select(spec.scenes, state, options.scene);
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

  setup.start = spec.start;  // a tool run has no event loop to wake: its waker does nothing
  Runtime& rt = *t->runtime;
  rt.state = any_state_handle(spec, state);
  app_runtime_setup(rt, *t->text, setup);
  rt.request.state = state;
  rt.request.dark = t->dark ? 1 : 0;  // what the views read of the appearance
  t->linear_target = spec.linear_target;
  rt.painting.linear_blend = t->linear_target;
  // A tree dump lists the warnings the builds raised.
  if (selected && options.tree) rt.build.diagnostics.emplace();
  // Headless pictures show a bar only while its list scrolls, unless --scroll-bars says else.
  if (options.scroll_bars) {
    rt.request.scroll_bar_mode = uint8_t(*options.scroll_bars);
    want_frame(*t);
  }
  // Tool pictures show the window's content; its frame and caption buttons are the desktop's.
  rt.request.caption.caption_mode = 2;
  // The window's title as a windowed run starts with it: the accessibility root is named by it.
  window_title_init(rt.window_requests.title, spec.title);
  launch_playground_from_env(rt, spec.playground, spec.scenes, spec.state_type, spec.new_state, spec.title,
                             options.playground, options.variant, false);
  if (owned->view) {
    Owned* o = owned.get();
    const std::type_info* type = spec.state_type;
    // The state drawn: the application's, or a playground scene's own.
    rt.request.root_view = playground_root_view(rt, [o, type](void* state, ViewCx&) {
      void* shown = state ? state : o->state.get();
      Cx cx;
      cx.state = HandlerState{shown, type};
      return o->view(shown, cx);
    });
  }
  if (owned->key_filter) {
    Owned* o = owned.get();
    rt.key_filter = [o](Cx& cx, const Key& key) { return o->key_filter(o->state.get(), key, cx.effects); };
  }
  if (owned->modifiers_hook) {
    Owned* o = owned.get();
    rt.modifiers_report = [o](Cx& cx, const Modifiers& m) { o->modifiers_hook(o->state.get(), m, cx.effects); };
  }

  ToolApp& app = t->app;
  // Pictures the start asked for are in before the first frame: a tool's picture doesn't
  // depend on the machine's speed. They are waited for at the first look at the queue, so
  // that they decode while the run sets up its device.
  owned->start_pictures = static_cast<bool>(spec.start);
  app.drain = [o = owned.get()] {
    wait_for_start_pictures(o->start_pictures);
    std::vector<UpdateQueue::Update> updates;
    ToolDrain d;
    if (o->queue) {
      std::lock_guard lock(o->queue->request_mutex);
      updates = std::exchange(o->queue->updates, {});
      d.requests = std::exchange(o->queue->requests, {});
    }
    for (auto& update : updates) d.changed = update(o->state.get()) || d.changed;
    native_menu_sync(o->menu);
    return d;
  };
  app.pending = [o = owned.get()] {
    wait_for_start_pictures(o->start_pictures);
    return o->queue && has_pending(*o->queue);
  };
  app.publish_shown = [o = owned.get()](bool shown) {
    if (o->queue) o->queue->window_shown.store(shown ? 1 : 0, std::memory_order_relaxed);
  };
  if (spec.pass_hook) {
    app.pass_hook = [o = owned.get(), hook = spec.pass_hook](bool flag, Cx& cx, double clock) {
      return hook(o->state.get(), flag, cx, clock);
    };
  }
  if (spec.reopen_hook) {
    app.reopen = [o = owned.get(), hook = spec.reopen_hook](bool visible_exists) {
      return hook(o->state.get(), visible_exists);
    };
  }
  if (owned->focus_hook) {
    app.focus_changed = [o = owned.get()](bool focused, TurnEffects& effects) {
      o->focus_hook(o->state.get(), focused, effects);
    };
  }
  if (owned->queue) {
    // A tool run has no event loop to wake.
    owned->shortcuts = shortcuts_install(owned->queue, std::make_shared<const Waker>([] {}), true, false);
    app.shortcut_activate = [o = owned.get()](Shortcut chord) { return shortcut_activate_chord(*o->shortcuts.shared, chord); };
    owned->menu = native_menu_set(owned->queue, NativeMenuMode::Simulated);
    app.menu_pick = [o = owned.get()](const std::string& key) { return native_menu_pick(o->queue->native_menu, key); };
  }
  if (spec.on_ready) {
    app.on_ready = [o = owned.get(), hook = spec.on_ready](const std::string& key) { hook(o->state.get(), key); };
  }
  if (spec.frame_callback) {
    app.frame_callback = [o = owned.get(), hook = spec.frame_callback](const FrameTimes& r) { hook(o->state.get(), r); };
  }
  app.owner = owned;
  t->frame_hook = spec.frame_hook;
  t->traffic_light_position = spec.traffic_light_position;
  t->traffic_lights_over_content = spec.traffic_lights_over_content;
  // The story the run opens may declare its window: it stands in for the application's own.
  if (const StoryWindow* w = opened_story_window(spec, options)) {
    if (!t->traffic_light_position && !t->traffic_lights_over_content) {
      t->traffic_light_position = w->traffic_light_position;
      t->traffic_lights_over_content = w->traffic_lights_over_content;
    }
    if (!t->frame_hook) t->frame_hook = w->frame_hook;
    if (!app.pass_hook && w->pass_hook) app.pass_hook = w->pass_hook;
    if (!app.frame_callback && w->frame_callback) app.frame_callback = w->frame_callback;
  }
  // The buttons' room reaches the views, as the desktop that draws them would leave it.
  runtime_traffic_lights_set(rt, t->traffic_light_position, t->traffic_lights_over_content,
                             spec.window_flags.undecorated);
  t->min_size = spec.min_size;
  t->max_size = spec.max_size;
  t->options = std::move(options);

  // The application's own window opens hidden until it asks to be shown.
  const bool shown = spec.open_at_start && spec.window_flags.visible_at_creation;
  if (shown) t->lifecycle = WindowLifecycle::Shown;
  runtime_set_visible(*t->runtime, shown);
  app.publish_shown(shown);
  if (shown) made(*t);
  return t;
}

}  // namespace zarn
