#include "zarn/src/app/tool_runtime.h"

#include <cmath>

#include "zarn/src/image/atlas.h"
#include "zarn/src/render/image_upload.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/runtime/frame/frame_turn.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/window/focus_change.h"

namespace zarn {
namespace {

void publish(ToolRuntime& t, bool shown) {
  if (t.app.publish_shown) t.app.publish_shown(shown);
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

// A point in desktop pixels on the display, as the display's logical coordinates.
motion::Vec2 to_display(const VirtualDisplay& d, WindowPosition p) {
  const float s = d.scale > 0 && std::isfinite(d.scale) ? d.scale : 1;
  return {(float(p.x) - d.origin.x * s) / s + d.origin.x, (float(p.y) - d.origin.y * s) / s + d.origin.y};
}

void place(ToolRuntime& t, const VirtualDisplay& d, WindowPosition p) {
  const motion::Vec2 at = to_display(d, p);
  if (at.x == t.display_position.x && at.y == t.display_position.y) return;
  t.display_position = at;
  // Where the window sits changes what views read of the window's rectangle.
  t.runtime->relayout_needed = true;
}

}  // namespace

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
  return true;
}

ToolEvents tool_pump(ToolRuntime& t, const VirtualDisplay& display) {
  ToolEvents e;
  ToolDrain d = t.app.drain ? t.app.drain() : ToolDrain{};
  if (d.changed) t.runtime->rebuild_needed = true;
  WindowRequests& r = d.requests;
  if (r.move) place(t, display, *r.move);
  if (r.window) {
    const ToolEvents c = tool_window_command(t, *r.window, std::move(r.activation_token));
    e.shown = e.shown || c.shown;
    e.activated = e.activated || c.activated;
  }
  if (r.window_state == WindowStateRequest::BringForward && t.lifecycle == WindowLifecycle::Shown) e.activated = true;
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

void headless_drain(ToolRuntime& t, const VirtualDisplay& display) {
  ToolDrain d = t.app.drain ? t.app.drain() : ToolDrain{};
  if (d.changed) t.runtime->rebuild_needed = true;
  if (d.requests.move) place(t, display, *d.requests.move);
}

bool tool_frame_turn(ToolRuntime& t, double step) { return frame_turn(*t.runtime, 0, step); }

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
  // The blank window colours, sRGB-encoded as the target blends them.
  return t.dark ? Vec4{28 / 255.0f, 28 / 255.0f, 30 / 255.0f, 1} : Vec4{242 / 255.0f, 242 / 255.0f, 247 / 255.0f, 1};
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
  const Vec4 c = tool_clear_colour(t);
  const float clear[4] = {c.x, c.y, c.z, c.w};
  render_frame_clear(r, encoder, target, clear);
}

}  // namespace zarn
