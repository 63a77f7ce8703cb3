/*
 * Runs an application's window without a desktop: it tracks whether the window is shown, hidden or
 * closed, applies what the application asks for, and draws into a texture the caller supplies.
 * Requests come in through tool_pump, which drains the application first and then takes the close
 * requests left in the runtime's effects. Time moves only as tool_frame_turn adds its step to the
 * clock, which the pass hook reads as well. Drawing builds no frame of its own: it uses the paint
 * the runtime already holds. The application's callbacks are optional, and each is tested before
 * it is called.
 */
#include "zarn/src/app/tool_runtime.h"

#include <cmath>

#include "zarn/src/clipboard/in_process.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/render/image_upload.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/surfaces.h"
#include "zarn/src/runtime/frame/frame_turn.h"
#include "zarn/src/runtime/input/handler_requests.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/tooling/virtual_desktop/window.h"
#include "zarn/src/window/focus_change.h"

namespace zarn {
namespace {

void publish(ToolRuntime& t, bool shown) {
  if (t.app.publish_shown) t.app.publish_shown(shown);
}

// Does nothing unless the window is shown, so a repeated hide neither takes a new generation nor
// publishes twice. The state changes before the callback runs, which therefore finds the window
// already hidden.
void hide(ToolRuntime& t) {
  if (t.lifecycle != WindowLifecycle::Shown) return;
  t.hidden_generation = next_hidden_generation();
  t.lifecycle = WindowLifecycle::Hidden;
  InputTables tables = runtime_input_tables(*t.runtime);
  pointer_cancel_all(t.runtime->input, tables);
  publish(t, false);
}

// Only marks the work; a later frame turn carries it out.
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

// The run's own size wins, then the application's if both sides are positive, then the default. A
// spec of 800 by 0 gives the default size, not a window 800 wide.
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
      // Closed is final: neither a show nor an activation reopens the window, and the caller gets
      // empty events.
      if (t.lifecycle == WindowLifecycle::Closed) return e;
      if (t.lifecycle != WindowLifecycle::Shown) {
        t.lifecycle = WindowLifecycle::Shown;
        if (!t.no_frame_on_show) want_frame(t);
        publish(t, true);
      }
      // Reported even when the window was already shown, while publishing and the frame request
      // happen only on the change.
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

// The close handler runs while a shown window still counts as shown. With hide_on_close the window
// ends up hidden and can be shown again; otherwise it ends up closed for good.
void tool_close(ToolRuntime& t) {
  if (t.lifecycle == WindowLifecycle::Closed) return;
  // A window that hides on close and shows nothing has nothing to close.
  if (t.lifecycle != WindowLifecycle::Shown && t.hide_on_close) return;
  if (t.app.close_handler) t.app.close_handler();
  // Must come before the state becomes Closed: hide acts only on a shown window, so the other
  // order would skip cancelling the pointers and publishing the change.
  hide(t);
  if (t.hide_on_close) return;
  t.lifecycle = WindowLifecycle::Closed;
}

// Returns whether the window is shown afterwards, so an already shown window gives true and only a
// closed one gives false.
bool tool_show(ToolRuntime& t) {
  if (t.lifecycle == WindowLifecycle::Closed) return false;
  if (t.lifecycle == WindowLifecycle::Shown) return true;
  t.lifecycle = WindowLifecycle::Shown;
  t.lifecycle_flag = false;
  if (!t.no_frame_on_show) want_frame(t);
  publish(t, true);
  return true;
}

ToolEvents tool_pump(ToolRuntime& t, const DesktopLayout& layout, double time) {
  ToolEvents e;
  ToolDrain d = t.app.drain ? t.app.drain() : ToolDrain{};
  if (d.changed) t.runtime->rebuild_needed = true;
  WindowRequests& r = d.requests;
  // Moves go before the window command, so a window moved and shown by the same drain is already
  // in place when its show is published.
  take_moves(t, r, layout, time);
  if (r.window) {
    const ToolEvents c = tool_window_command(t, *r.window, std::move(r.activation_token));
    e.shown = e.shown || c.shown;
    e.activated = e.activated || c.activated;
  }
  // Tested after the command: a drain that shows the window and brings it forward activates it,
  // one that hides it does not.
  if (r.window_state == WindowStateRequest::BringForward && t.lifecycle == WindowLifecycle::Shown) e.activated = true;
  // Assumed hit until a pass finds no close request. Each pass takes the request out of the
  // effects, so the flag stays true only if every allowed pass found a close.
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

// Takes only the change mark and the moves from the drain; its show, hide and close requests are
// not acted on.
void headless_drain(ToolRuntime& t, const DesktopLayout& layout, double time) {
  ToolDrain d = t.app.drain ? t.app.drain() : ToolDrain{};
  if (d.changed) t.runtime->rebuild_needed = true;
  take_moves(t, d.requests, layout, time);
}

// Looks without taking anything, so it can be asked repeatedly between pumps.
bool tool_has_pending_requests(const ToolRuntime& t) {
  return (t.app.pending && t.app.pending()) || t.runtime->effects.window_request != kWindowRequestNone;
}

bool tool_has_pending_work(const ToolRuntime& t) {
  return tool_has_pending_requests(t) || !t.runtime->input.interactions.empty() || t.runtime->rebuild_needed;
}

// Runs for a hidden window too. False means either that no hook ran or that the hook itself
// returned false.
bool tool_runtime_hook_pass(ToolRuntime& t, bool flag) {
  if (!t.app.pass_hook || t.lifecycle == WindowLifecycle::Closed) return false;
  Runtime& rt = *t.runtime;
  HandlerRequestsSeed seed = runtime_input_tables(rt).handler_seed;
  seed.state = rt.state;  // the application's hook, whatever the stage shows
  seed.frame_time = t.clock;
  seed.clock_time = t.clock;
  Cx cx = handler_requests_new(seed);
  const bool result = t.app.pass_hook(flag, cx, t.clock);
  // The hook writes its requests to a temporary context, so they must be merged into the runtime's
  // effects or they would be lost with it.
  turn_effects_merge(rt.effects, std::move(cx.effects));
  want_frame(t);
  return result;
}

bool tool_frame_turn(ToolRuntime& t, double step) {
  t.clock += step;
  Runtime& rt = *t.runtime;
  // A tool run keeps its clipboard in memory: the desktop's is not its to touch.
  if (!rt.clipboard.own)
    rt.clipboard.own = in_process_clipboard([&rt](ClipboardReadRequest read, ClipboardContent content) {
      // Holds the runtime by reference from inside that same runtime, which must therefore stay at
      // its address.
      paste_content_push(rt, std::move(read), std::move(content));
    });
  const bool drew = frame_turn(rt, 0, step);
  // The flush follows the turn, to carry out the clipboard work it left, and gets an empty port,
  // so no desktop clipboard is passed in.
  ClipboardPort none;
  clipboard_requests_flush(rt, none);
  return drew;
}

void tool_focus_change(ToolRuntime& t, bool focused) {
  uint8_t asked = kWindowRequestNone;
  WindowFocusHandler handler;
  if (t.app.focus_changed) {
    // Captures locals by reference, so it is valid only during the call below.
    handler = [&](bool f, Cx& cx) {
      t.app.focus_changed(f, cx.effects);
      asked = cx.effects.window_request;
    };
  }
  window_focus_changed(*t.runtime, focused, handler ? &handler : nullptr);
  // Raised on the runtime once the focus change is done, where the next tool_pump finds it.
  if (asked != kWindowRequestNone) raise_window_request(t.runtime->effects, asked);
}

Vec4 tool_clear_colour(const ToolRuntime& t) {
  // The blank window colours, sRGB-encoded as the target blends them.
  return t.dark ? Vec4{28 / 255.0f, 28 / 255.0f, 30 / 255.0f, 1} : Vec4{242 / 255.0f, 242 / 255.0f, 247 / 255.0f, 1};
}

// Returns a reference, not a copy: either to the runtime's current paint or, before there is one,
// to a shared empty list.
const std::vector<Instance>& tool_stream(const ToolRuntime& t) {
  static const std::vector<Instance> none;
  const PaintBuildState* p = t.runtime->painting.paint.get();
  return p ? p->stream.instances : none;
}

void draw_offscreen(ToolRuntime& t, const gpu::GpuContext& ctx, gpu::CommandEncoder& encoder,
                    const gpu::TextureView& target, gpu::TextureFormat format, uint32_t width, uint32_t height) {
  using namespace render;
  // The renderer is made once, for the first call's context and format, and reused, so later calls
  // must pass matching ones.
  if (!t.renderer) t.renderer = renderer_new(ctx, format);
  Renderer& r = *t.renderer;
  r.linear_blend = t.linear_target;
  if (t.runtime->painting.images) upload_image_atlas(r, ctx, *t.runtime->painting.images);
  GlyphState none;
  renderer_prepare(r, ctx, t.text ? t.text->glyphs : none, tool_stream(t), width, height);
  // Without paint the instance list is empty and this step is skipped, which leaves a frame of
  // just the clear colour.
  if (const PaintBuildState* p = t.runtime->painting.paint.get()) renderer_prepare_surfaces(r, ctx, p->stream.videos, width, height);
  const Vec4 c = tool_clear_colour(t);
  const float clear[4] = {c.x, c.y, c.z, c.w};
  render_frame_clear(r, encoder, target, clear);
}

Status tool_menu_pick(ToolRuntime& t, const std::string& key) {
  if (!t.app.menu_pick) return error(native_menu_error_text(menu_error::AppNotRunning{}));
  // The callback returns a value only on failure; an empty result means the pick went through.
  if (std::optional<NativeMenuError> failed = t.app.menu_pick(key)) return error(native_menu_error_text(*failed));
  return {};
}

// Follows the same pattern as tool_menu_pick: no callback means the application isn't running, and
// a returned value is the error.
Status tool_press_shortcut(ToolRuntime& t, Shortcut chord) {
  if (!t.app.shortcut_activate) return error(shortcut_error_text(shortcut_error::AppNotRunning{}));
  if (ShortcutStatus failed = t.app.shortcut_activate(chord)) return error(shortcut_error_text(*failed));
  return {};
}

}  // namespace zarn
