#include "zarn/src/window/window_redraw.h"
#include "zarn/src/window/cpu_frames.h"
#include "zarn/src/window/window_gpu_make.h"
#include "zarn/src/window/start_memory.h"
#include "zarn/src/window/surface_retry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/pick.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/render/image_upload.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/pipeline_warm.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/surfaces.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/text/atlas.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/telemetry/hooks.h"
#include "zarn/src/telemetry/telemetry.h"
#include "zarn/src/runtime/interaction/rebuild_elements.h"

namespace zarn {

namespace {

std::span<const Instance> painted_stream(const Runtime& rt) {
  if (!rt.painting.paint) return {};
  return rt.painting.paint->stream.instances;
}

bool uploads_pending(const Runtime& rt) {
  if (!rt.painting.images) return false;
  for (const ImageAtlasPage& p : rt.painting.images->pages)
    if (p.dirty) return true;
  return false;
}

// The window's size in the runtime: logical size and scale from the native window.
void viewport_follow_window(Runtime& rt, const NativeWindow& w) {
  const LogicalSize l = native_window_logical_size(w);
  if (l.width <= 0 || l.height <= 0) return;
  const float scale = native_window_scale_factor(w);
  if (runtime_set_viewport(rt, l.width / rt.zoom, l.height / rt.zoom, scale * rt.zoom)) {
    rt.base_scale = scale;
    rt.resize_relayout = true;
  }
}

// The redraw's turn; what its handlers asked to be woken for later counts from its time.
bool redraw_turn(WindowDraw& d, Runtime& rt, WindowInstant now) {
  const bool animating = window_frame_tick(d.clock, rt, now, false);
  d.idle.base = WakeBase{true, rt.now};
  return animating;
}

// A failed acquire: the back-off's next attempt, drawing suspended while the surface is
// occluded, and the runtime advanced when its turn has not run.
void acquire_failed(RedrawHost& h, SurfaceFailureCause cause, bool turn_ran, WindowInstant now) {
  WindowDraw& d = *h.draw;
  // A window whose surface can't be had is revealed at once rather than held back.
  first_frame_note(*h.first_frame, first_frame_event::RevealBy{now});
  if (cause == SurfaceFailureCause::Unusable && d.gpu) d.gpu->surface.configured = false;
  backoff_next_delay(*h.backoff, backoff_event::Failed{cause, now});
  if (cause == SurfaceFailureCause::Occluded) {
    d.draw_flags |= kDrawOccludedSurface;
    trace_mark("frame.occluded");
  }
  d.snapshot.reset();
  ++d.stats.counters.skipped_frames;
  frame::surface_stats_set_mode(d.stats, kPacingIdle, 0);
  if (!turn_ran) (void)redraw_turn(d, *h.rt, now);
}

// A frame that isn't drawn still moves the runtime on.
void skipped_frame(RedrawHost& h, WindowInstant now) {
  WindowDraw& d = *h.draw;
  d.snapshot.reset();
  d.visible = false;
  ++d.stats.counters.skipped_frames;
  (void)redraw_turn(d, *h.rt, now);
}

// The host drops the window: nothing of it is touched afterwards.
void give_up(RedrawHost& h, const std::string& why) {
  window_draw_release(*h.draw);
  h.give_up(why);
  h.window = nullptr;
}

void finish(RedrawHost& h) {
  if (h.window) redraw_draw_end(*h.redraw);
}

bool first_frame_awaited(const FirstFrame& ff) {
  return ff.phase == FirstFramePhase::Waiting || (ff.phase == FirstFramePhase::Done && ff.check_at);
}

// A window on the screen whose frames the CPU paints: the driver asks the display server for
// the window's size at each acquire, and the turn runs while the answer is on its way. The
// device's finished work is seen to here, before the ask leaves for a painting thread.
bool acquire_beside_turn_wanted(const WindowDraw& d, const WindowGpu& g, const Runtime& rt) {
  return d.visible && d.presented > 0 && d.cpu && g.surface.surface && g.surface.configured && g.ctx.device &&
         !g.ctx.device_lost->load() && rt.painting.linear_blend == g.surface.srgb_blend && cpu_frames_wanted(g);
}

AcquireOutcome acquire_beside_turn(WindowDraw& d, WindowGpu& g, Runtime& rt, WindowInstant now, bool& animating) {
  gpu::device_poll(g.ctx.device, false);
  gpu::SurfaceTexture first;
  cpu_frames_beside(
      d.cpu.get(), [&] { animating = redraw_turn(d, rt, now); },
      [&] { first = gpu::surface_acquire(g.surface.surface, false); });
  return surface_acquire_from(g.surface, g.ctx, 1, d.stats, now, std::move(first));
}

FrameSnapshot snapshot_of(const Runtime& rt, const WindowSurface& ws, float scale, WindowInstant at) {
  FrameSnapshot s;
  std::span<const Instance> stream = painted_stream(rt);
  s.instances.assign(stream.begin(), stream.end());
  s.width = ws.choice.config.width;
  s.height = ws.choice.config.height;
  s.format = ws.choice.config.format;
  s.srgb_blend = rt.painting.linear_blend;
  s.scale = scale;
  s.clear = frame_clear_color(rt);
  s.at = at;
  return s;
}

}  // namespace

bool window_coming_up(const WindowDraw& d, WindowInstant now) {
  return !d.first_presented || now < instant_add(*d.first_presented, kComingUp);
}

std::optional<WindowInstant> window_next_frame_at(WindowInstant frame_start,
                                                  WindowInstant presented, double refresh_hz) {
  const double hz = std::isfinite(refresh_hz) && refresh_hz > 0 ? refresh_hz : 60.0;
  using Duration = WindowInstant::duration;
  const auto floor = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(0.75 / hz));
  const WindowInstant at = frame_start + floor;
  if (presented >= at) return std::nullopt;
  return at;
}

bool window_frame_idle(const Runtime& rt, bool animating) {
  if (animating || rt.rebuild_needed || rt.relayout_needed || rt.run_again) return false;
  if (!rt.input.interactions.empty() || !rt.deferred_interactions.empty()) return false;
  const LiveLatch& live = rt.live_latch;
  if (live.mode == 2 || (live.mode == 3 && live.present)) return false;
  // Changed and not parked.
  if ((live.mode == 1 || live.mode == 3) && live.changed && live.changed->state.load() == kNotifierChanged) return false;
  return true;
}

namespace {

// The window's runtime as the frame clock's tick sees it: the turn's instant is the runtime's
// frame instant, and the window keeps no list of the turn's records.
struct TickedRuntime {
  Runtime& rt;
  bool realtime;
  Instant& last_tick;
  std::pair<bool, double> frame_turn(double rest, double step) { return {zarn::frame_turn(rt, rest, step), rest + step}; }
  std::vector<uint64_t> take_turn_records() { return {}; }
};

}  // namespace

bool window_frame_tick(frame::FrameClock& clock, Runtime& rt, WindowInstant now, bool busy) {
  TickedRuntime ticked{rt, rt.animating, rt.frame_instant};
  return frame::frame_clock_tick(clock, ticked, now, busy).first;
}

std::array<float, 4> frame_clear_color(const Runtime& rt) {
  const std::vector<ElementRecord>& els = rt.build.elements;
  size_t source = 0;
  if (!els.empty() && els[0].key() && *els[0].key() == "zarn-frame") source = 1;
  if (source >= els.size()) return {0, 0, 0, 1};
  const Color c = els[source].visual.background;
  if (!rt.painting.linear_blend) return {c.r, c.g, c.b, 1};
  return {srgb_encode(c.r), srgb_encode(c.g), srgb_encode(c.b), 1};
}

bool window_draws_transparent(const WindowGpu& g) {
  const gpu::CompositeAlpha a = g.surface.choice.config.alpha_mode;
  return a == gpu::CompositeAlpha::PreMultiplied || a == gpu::CompositeAlpha::PostMultiplied;
}

bool frame_snapshot_matches(const Runtime& rt, const WindowSurface& ws, float scale, bool animating,
                            const FrameSnapshot& s) {
  if (animating || !rt.input.interactions.empty()) return false;
  if (!rt.input.pointer.pointer_position && s.at) {
    if (std::optional<WindowInstant> next = next_frame_deadline(rt); next && *next <= *s.at) return false;
  }
  if (s.invalid) return false;
  if (s.width != ws.choice.config.width || s.height != ws.choice.config.height ||
      s.format != ws.choice.config.format || s.srgb_blend != rt.painting.linear_blend || s.scale != scale ||
      s.clear != frame_clear_color(rt))
    return false;
  if (uploads_pending(rt)) return false;
  // A video's new frame changes no record.
  if (rt.painting.paint && rt.painting.paint->video_changed) return false;
  std::span<const Instance> stream = painted_stream(rt);
  return s.instances.size() == stream.size() &&
         (stream.empty() || std::memcmp(s.instances.data(), stream.data(), stream.size() * sizeof(Instance)) == 0);
}

void window_draw_release(WindowDraw& d) {
  d.snapshot.reset();
  if (d.gpu && d.gpu->ctx.device) gpu::device_poll(d.gpu->ctx.device, true);
  d.gpu.reset();
  d.cpu.reset();
}

std::optional<WindowGpu> window_draw_keep(WindowDraw& d) {
  d.snapshot.reset();
  if (!d.gpu) return std::nullopt;
  if (d.gpu->ctx.device) gpu::device_poll(d.gpu->ctx.device, true);
  std::optional<WindowGpu> kept = std::move(d.gpu);
  d.gpu.reset();
  kept->surface = WindowSurface{};
  return kept;
}

void window_atlases_reset(Runtime& rt, TextState& text) {
  atlas_reset_shelves(text.glyphs.atlas);
  if (rt.painting.images) image_atlas_mark_all_dirty(*rt.painting.images);
}

bool surface_replace(RedrawHost& h, WindowInstant now) {
  if (!h.window) return false;
  WindowDraw& d = *h.draw;
  if (d.surface_replacements >= kMaxSurfaceReplacements) {
    give_up(h, "the window's GPU surface was replaced " + std::to_string(kMaxSurfaceReplacements) +
                   " times without a frame reaching the screen");
    return false;
  }
  ++d.surface_replacements;
  const bool transparent = d.gpu && window_draws_transparent(*d.gpu);
  window_draw_release(d);
  window_atlases_reset(*h.rt, *h.text);

  const bool srgb_blend = h.rt->painting.linear_blend;
  auto attempt = [&]() -> Result<WindowGpu> {
    Result<WindowGpu> g =
        window_gpu_make(*h.window, srgb_blend, "the new GPU surface refused its configuration: ", std::nullopt, transparent);
    if (g && !h.window->window) return error("the window closed while it made a new surface");
    return g;
  };
  Result<WindowGpu> made = attempt();
  if (made) {
    d.gpu = std::move(*made);
    backoff_next_delay(*h.backoff, backoff_event::Clear{});
    return true;
  }
  if (std::optional<WindowInstant> retry = surface_retry_at(d.surface_replacements, now)) {
    log("could not replace the window's GPU surface, trying again: " + made.error());
    backoff_next_delay(*h.backoff, backoff_event::RetryAt{*retry});
  } else {
    give_up(h, "the window's GPU surface could not be replaced: " + made.error());
  }
  return false;
}

void window_redraw(RedrawHost& h, WindowInstant now) {
  WindowDraw& d = *h.draw;
  Runtime& rt = *h.rt;
  // Nothing but redraws since the last one began: unless the pacing asked for it, nothing caused
  // this one (many of them mean the surface spins).
  const bool provoked = d.stats.activity != 0 || d.pacing_redraw;
  d.next_frame_at.reset();
  if (h.window) {
    d.redraw_awaited_since.reset();
    d.stats.activity = 0;
    redraw_draw_start(*h.redraw);
  }
  const bool pacing_only = std::exchange(d.pacing_redraw, false);
  if (rt.accent_colors != kAccentColors) {
    rt.accent_colors = kAccentColors;
    rt.rebuild_needed = true;
  }

  if (!h.window || !h.shown || d.draw_flags != 0 || native_window_minimized(*h.window)) {
    skipped_frame(h, now);
    return finish(h);
  }
  if (h.backoff->retry_at && *h.backoff->retry_at > now && !first_frame_awaited(*h.first_frame)) return finish(h);

  const bool usable = d.gpu && d.gpu->surface.surface && d.gpu->renderer && !d.gpu->ctx.device_lost->load() &&
                      d.gpu->surface.configured;
  if (!usable && !surface_replace(h, now)) return finish(h);
  if (!h.window || !d.gpu) return finish(h);  // given up
  WindowGpu& g = *d.gpu;

  ++d.stats.counters.redraws;
  if (!provoked) ++d.stats.counters.unpaced_redraws;
  (void)frame::surface_stats_record_frame(d.stats, now);
  backoff_next_delay(*h.backoff, backoff_event::Clear{});
  if (rt.painting.linear_blend != g.surface.srgb_blend && !surface_blend_switch(g.surface, g.ctx, *g.renderer, rt.painting.linear_blend)) {
    g.surface.configured = false;
    return finish(h);
  }

  viewport_follow_window(rt, *h.window);
  const PhysicalSize inner = native_window_inner_size(*h.window);
  if (inner.width > 0 && inner.height > 0) (void)window_surface_resize(g.surface, &g.ctx, inner.width, inner.height);
  const float scale = native_window_scale_factor(*h.window);

  if (d.presented == 0) runtime_first_draw(rt);
  bool turn_ran = false;
  bool animating = false;
  WindowInstant frame_start = now;
  if (pacing_only && d.snapshot && d.visible && !h.trace && !rt.input.pointer.pointer_position) {
    animating = redraw_turn(d, rt, now);
    turn_ran = true;
    if (frame_snapshot_matches(rt, g.surface, scale, animating, *d.snapshot)) {
      frame::surface_stats_set_mode(d.stats, kPacingIdle, 0);
      return finish(h);
    }
  }

  AcquireOutcome acquired = AcquireOutcome{SurfaceFailureCause::Unusable};
  if (!turn_ran && !h.trace && acquire_beside_turn_wanted(d, g, rt)) {
    acquired = acquire_beside_turn(d, g, rt, now, animating);
    turn_ran = true;
  } else {
    acquired = surface_acquire(g.surface, g.ctx, 1, d.stats, now);
  }
  if (const auto* cause = std::get_if<SurfaceFailureCause>(&acquired)) {
    acquire_failed(h, *cause, turn_ran, now);
    return finish(h);
  }
  gpu::Texture texture = std::get<gpu::Texture>(acquired);

  if (!d.visible && inner.width > 0 && inner.height > 0) {
    d.visible = true;
    // The first draw follows the turn that built the tree for showing, and whatever changed
    // since has marked itself: building again would only repeat that picture. A window coming
    // back from skipped frames builds again.
    if (d.presented > 0 || rt.commit_count() == 0) rt.rebuild_needed = true;
  }
  if (h.trace)
    native_trace_redraw(*h.trace, frame_start, rt.request.viewport_w, rt.request.viewport_h, scale,
                        native_window_refresh_rate(*h.window));
  trace_mark("frame.first.build");
  // Draws queued now would hold back the painted frame's copy on the device's one queue.
  const bool paint = cpu_frames_wanted(g);
  if (d.presented == 0 && !paint) render::renderer_warm_first_draws(*g.renderer, g.ctx);
  if (!turn_ran) animating = redraw_turn(d, rt, frame_start);
  frame_started_marks_note(d.start_marks, rt, frame_start);
  if (rt.painting.linear_blend != g.surface.srgb_blend) {
    texture = nullptr;
    if (!surface_blend_switch(g.surface, g.ctx, *g.renderer, rt.painting.linear_blend)) {
      g.surface.configured = false;
      return finish(h);
    }
    acquired = surface_acquire(g.surface, g.ctx, 1, d.stats, now);
    if (const auto* cause = std::get_if<SurfaceFailureCause>(&acquired)) {
      acquire_failed(h, *cause, true, now);
      return finish(h);
    }
    texture = std::get<gpu::Texture>(acquired);
  }
  backoff_next_delay(*h.backoff, backoff_event::Acquired{});

  render::Renderer& r = *g.renderer;
  const std::array<float, 4> clear =
      window_draws_transparent(g) ? std::array<float, 4>{0, 0, 0, 0} : frame_clear_color(rt);
  const bool painted = paint && cpu_frame_draw(d.cpu, g, rt, *h.text, texture, clear);
  if (!painted) {
    cpu_frames_hand_to_device(d.cpu.get(), rt);
    gpu::TextureViewDescriptor view_desc;
    view_desc.format = surface_view_format(g.surface.choice);
    gpu::TextureView view = gpu::create_view(texture, view_desc);
    if (rt.painting.images) render::upload_image_atlas(r, g.ctx, *rt.painting.images);
    const uint32_t w = g.surface.choice.config.width, hgt = g.surface.choice.config.height;
    render::renderer_prepare(r, g.ctx, h.text->glyphs, painted_stream(rt), w, hgt);
    if (rt.painting.paint) render::renderer_prepare_surfaces(r, g.ctx, rt.painting.paint->stream.videos, w, hgt);
    gpu::CommandEncoder enc = gpu::create_command_encoder(g.ctx.device, "frame");
    // A compositor that takes straight alpha gets the frame converted from premultiplied.
    const std::optional<render::StraightAlpha>& straight = g.surface.straight;
    render::render_frame_clear(r, enc, straight ? straight->target.view : view, clear.data());
    if (straight) render::encode_straight_alpha_pass(*straight, enc, view);
    render::gpu_submit_frame(r, g.ctx, enc);
  }
  trace_mark("frame.first.encoded");
  const WindowInstant submitted = std::chrono::steady_clock::now();

  gpu::surface_present(g.surface.surface);
  frame_started_marks_flush(d.start_marks, rt, std::chrono::steady_clock::now());
  first_frame_presented_mark();
  window_memory_presented(now);
  d.surface_replacements = 0;
  if (++d.presented == 1) d.first_presented = now;
  // Once the device has drawn, what a first pop-up or fading layer needs is made aside.
  if (!painted && ++d.device_presented == 1) render::renderer_warm_after_first_frame(r, g.ctx);
  if (h.first_frame->phase != FirstFramePhase::Done) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    gpu::queue_on_submitted_work_done(g.ctx.device, [done](bool) { done->store(true); });
    gpu::device_poll(g.ctx.device, false);
    if (done->load()) {
      first_frame_note(*h.first_frame, first_frame_event::Presented{});
      trace_mark("frame.first.gpu_done");
      // The first frame is on the screen: the window is revealed now, and a window no launcher
      // holds back stops waiting.
      first_frame_note(*h.first_frame, first_frame_event::RevealBy{now});
      if (!h.first_frame->held) (void)first_frame_note(*h.first_frame, first_frame_event::Finish{});
    } else {
      // The next frame looks again.
      animating = true;
    }
  }
  ++d.stats.counters.presents;
  (void)frame::surface_stats_record_frame(d.stats, now);
  if (telemetry_on())
    if (std::optional<FrameSample> sample = perf_present(rt.telemetry, monotonic_now()))
      interaction_targets_rebuild(rt.telemetry, rebuild_elements_of(rt.build.elements), *sample);
  if (h.observer) {
    const double build_ms = std::chrono::duration<double, std::milli>(submitted - frame_start).count();
    frame_observer_notify(*h.observer, rt, kFrameObserverPresented, std::chrono::steady_clock::now(),
                          FrameObserverData{build_ms, d.presented});
  }
  if (h.trace && native_trace_presented(*h.trace, std::chrono::steady_clock::now())) {
    h.frames_done = true;
    return finish(h);
  }

  // A counted run draws on until its frames are in, whatever the view does.
  const bool counted = h.trace && h.trace->frame_limit;
  if (!window_frame_idle(rt, animating) || counted) {
    d.snapshot.reset();
    d.snapshot_settled = false;
    // The host asks for a paced successor when its instant comes; a counted run and a window
    // still waiting for its first frame draw on at once.
    if (!counted && h.first_frame->phase == FirstFramePhase::Done) {
      const double hz = native_window_refresh_rate(*h.window);
      d.next_frame_at = window_next_frame_at(now, std::chrono::steady_clock::now(), hz);
    }
    if (!d.next_frame_at)
      window_request_redraw(*h.redraw, now, [&] { native_window_request_redraw(*h.window); });
    frame::surface_stats_set_mode(d.stats, kPacingVsync, 0);
    window_memory_frame(now, false);
  } else {
    d.snapshot = snapshot_of(rt, g.surface, scale, now);
    d.snapshot_settled = true;
    frame::surface_stats_set_mode(d.stats, kPacingIdle, 0);
    // The first time there is nothing to draw after the device drew: what a first pop-up
    // draws compiles now, before the start-up's spare memory goes back.
    if (d.device_presented > 0 && !std::exchange(d.warm_drawn, true)) {
      render::renderer_warm_draws(r, g.ctx);
      trace_mark("frame.idle.warm_drawn");
    }
    window_memory_frame(now, true);
    // Freed now, while pages go back at once: an animation's spare copy buffers, not at the
    // next frame's submission.
    if (painted) gpu::device_poll(g.ctx.device, true);
    cpu_frames_rest(d.cpu.get(), now);
  }
  finish(h);
}

}  // namespace zarn
