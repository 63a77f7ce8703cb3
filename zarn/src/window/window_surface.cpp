/*
 * Turns what a surface offers into a configuration, then keeps the surface, the renderer and the
 * straight-alpha target agreeing on one draw format and size. A choice is first made from the
 * capabilities alone and then cut down to the device's limits. From there the choice held in
 * WindowSurface is the shared state: acquiring replays it when the surface goes out of date, while
 * blend switches and resizes edit it and configure again. Drawing code must take its format from
 * surface_view_format, because the configured format can differ from it.
 */
#include "zarn/src/window/window_surface.h"

#include <algorithm>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/surface.h"
#include "zarn/src/render/renderer.h"

namespace zarn {

using gpu::TextureFormat;

TextureFormat format_without_srgb(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba8UnormSrgb: return TextureFormat::Rgba8Unorm;
    case TextureFormat::Bgra8UnormSrgb: return TextureFormat::Bgra8Unorm;
    case TextureFormat::Bc1RgbaUnormSrgb: return TextureFormat::Bc1RgbaUnorm;
    case TextureFormat::Bc3RgbaUnormSrgb: return TextureFormat::Bc3RgbaUnorm;
    case TextureFormat::Bc7RgbaUnormSrgb: return TextureFormat::Bc7RgbaUnorm;
    case TextureFormat::Etc2Rgb8UnormSrgb: return TextureFormat::Etc2Rgb8Unorm;
    case TextureFormat::Astc4x4UnormSrgb: return TextureFormat::Astc4x4Unorm;
    case TextureFormat::Astc8x8UnormSrgb: return TextureFormat::Astc8x8Unorm;
    default: return f;
  }
}

std::optional<SurfaceChoice> surface_choice_from(const gpu::SurfaceCapabilities& caps, uint32_t width,
                                                 uint32_t height, bool srgb_blend) {
  if (caps.formats.empty()) return std::nullopt;
  SurfaceChoice c;
  auto offered = [&](TextureFormat f) { return std::find(caps.formats.begin(), caps.formats.end(), f) != caps.formats.end(); };
  auto srgb = std::find_if(caps.formats.begin(), caps.formats.end(), gpu::format_is_srgb);
  c.config.format = srgb != caps.formats.end() ? *srgb : caps.formats.front();
  if (srgb_blend && gpu::format_is_srgb(c.config.format)) {
    // With Bgra8UnormSrgb and Bgra8Unorm both offered, the surface itself becomes Bgra8Unorm and
    // needs no view format. With Bgra8UnormSrgb alone, the surface keeps it and Bgra8Unorm becomes
    // the view format, so shader output is stored unencoded either way.
    const TextureFormat twin = format_without_srgb(c.config.format);
    if (offered(twin))
      c.config.format = twin;
    else
      c.view_formats.push_back(twin);
  }
  // The list inside config is the one passed to the driver, while surface_view_format reads the
  // outer one, so the two must stay equal.
  c.config.view_formats = c.view_formats;
  c.config.usage = gpu::kTextureRenderAttachment;
  if (caps.usages & gpu::kTextureCopySrc) c.config.usage |= gpu::kTextureCopySrc;
  // A zero side becomes 1, so the configuration never has an empty extent.
  c.config.width = std::max<uint32_t>(width, 1);
  c.config.height = std::max<uint32_t>(height, 1);
  c.config.present_mode = gpu::PresentMode::Fifo;
  c.config.alpha_mode = caps.alpha_modes.empty() ? gpu::CompositeAlpha::Opaque : caps.alpha_modes.front();
  return c;
}

// Queries the capabilities afresh on each call. The sizes are not yet held to the device's limit,
// so surface_choice_fit_device has to follow before configuring, as in surface_blend_switch.
std::optional<SurfaceChoice> surface_config_choose(const gpu::Surface& surface, const gpu::Adapter& adapter,
                                                   uint32_t width, uint32_t height, bool srgb_blend) {
  const gpu::SurfaceCapabilities caps = gpu::surface_capabilities(surface, adapter);
  std::optional<SurfaceChoice> c = surface_choice_from(caps, width, height, srgb_blend);
  // A CPU device's frames are painted on the CPU and copied in (cpu_frames.h).
  if (c && (caps.usages & gpu::kTextureCopyDst) && adapter &&
      gpu::adapter_info(adapter).device_type == gpu::DeviceType::Cpu)
    c->config.usage |= gpu::kTextureCopyDst;
  return c;
}

namespace {

// Each side within the device's largest image: a window the window system made larger than
// that shows the part that fits instead of failing its surface.
uint32_t side_fit(const gpu::Device& device, uint32_t side) {
  side = std::max<uint32_t>(side, 1);
  // Without a device there is no upper bound to apply; window_surface_resize relies on this when
  // it is called without a context.
  if (!device) return side;
  return std::min(side, std::max<uint32_t>(gpu::device_limits(device).max_texture_dimension_2d, 1));
}

}  // namespace

void surface_choice_fit_device(SurfaceChoice& choice, const gpu::Device& device) {
  choice.config.width = side_fit(device, choice.config.width);
  choice.config.height = side_fit(device, choice.config.height);
  if (choice.view_formats.empty() || gpu::surface_view_formats_supported(device)) return;
  // Both lists go together, which makes surface_view_format fall back to config.format.
  choice.view_formats.clear();
  choice.config.view_formats.clear();
}

TextureFormat surface_view_format(const SurfaceChoice& choice) {
  return choice.view_formats.empty() ? choice.config.format : choice.view_formats.front();
}

namespace {

void count_failure(frame::SurfaceStats& stats, SurfaceFailureCause cause) {
  switch (cause) {
    case SurfaceFailureCause::Occluded: ++stats.counters.acquire_occluded; break;
    case SurfaceFailureCause::Timeout: ++stats.counters.acquire_timeout; break;
    // These share a counter, so a surface that could not be asked at all also shows up as outdated
    // in the statistics.
    case SurfaceFailureCause::Outdated:
    case SurfaceFailureCause::Unusable: ++stats.counters.acquire_outdated; break;
  }
}

SurfaceFailureCause failure_of(gpu::AcquireStatus s) {
  switch (s) {
    case gpu::AcquireStatus::Occluded: return SurfaceFailureCause::Occluded;
    case gpu::AcquireStatus::Outdated:
    case gpu::AcquireStatus::Lost: return SurfaceFailureCause::Outdated;
    // Success or Suboptimal without a texture ends up here too, since surface_acquire_from accepts
    // a frame only when both the status and the texture are good.
    default: return SurfaceFailureCause::Timeout;
  }
}

}  // namespace

AcquireOutcome surface_acquire(WindowSurface& ws, const gpu::GpuContext& ctx, int retries,
                               frame::SurfaceStats& stats, frame::Instant now) {
  auto failed = [&](SurfaceFailureCause cause) -> AcquireOutcome {
    count_failure(stats, cause);
    (void)frame::surface_stats_record_frame(stats, now);
    return cause;
  };
  // Checked before the driver is asked: a refused resize clears `configured`, and on a lost device
  // configuring again could not help.
  if (!ws.surface || !ws.configured || !ctx.device || ctx.device_lost->load()) return failed(SurfaceFailureCause::Unusable);
  return surface_acquire_from(ws, ctx, retries, stats, now, gpu::surface_acquire(ws.surface));
}

AcquireOutcome surface_acquire_from(WindowSurface& ws, const gpu::GpuContext& ctx, int retries,
                                    frame::SurfaceStats& stats, frame::Instant now, gpu::SurfaceTexture st) {
  auto failed = [&](SurfaceFailureCause cause) -> AcquireOutcome {
    count_failure(stats, cause);
    (void)frame::surface_stats_record_frame(stats, now);
    return cause;
  };
  // The first pass uses the answer passed in; each later pass asks the surface again after it was
  // configured.
  for (;; st = gpu::surface_acquire(ws.surface)) {
    if (st.texture && (st.status == gpu::AcquireStatus::Success || st.status == gpu::AcquireStatus::Suboptimal))
      return st.texture;
    const SurfaceFailureCause cause = failure_of(st.status);
    // Configuring again is kept for outdated and lost surfaces. An occluded or timed-out one ends
    // the attempt at once, however many retries remain.
    if (cause != SurfaceFailureCause::Outdated) return failed(cause);
    // Counted here, so the returns below hand back their cause directly; going through failed()
    // would count the same attempt twice.
    count_failure(stats, cause);
    (void)frame::surface_stats_record_frame(stats, now);
    if (Status s = gpu::surface_configure(ws.surface, ctx.device, ws.choice.config); !s) {
      log("a surface refused its configuration: " + s.error());
      return SurfaceFailureCause::Unusable;
    }
    // Tested after configuring, so even the last failure leaves a fresh configuration for the next
    // frame. With retries = 1 and a surface that stays outdated, there are two answers, two counts
    // and two configurations before this returns.
    if (retries-- <= 0) return SurfaceFailureCause::Outdated;
  }
}

bool surface_blend_switch(WindowSurface& ws, const gpu::GpuContext& ctx, render::Renderer& renderer, bool srgb_blend) {
  std::optional<SurfaceChoice> next =
      surface_config_choose(ws.surface, ctx.adapter, ws.choice.config.width, ws.choice.config.height, srgb_blend);
  if (!next) return false;
  surface_choice_fit_device(*next, ctx.device);
  // Both fields are compared because a switch may change just one: with only Bgra8UnormSrgb
  // offered, the format stays and the view format appears or goes. When neither changes, the
  // driver call is skipped, but the renderer below still learns the new blending.
  if (next->config.format != ws.choice.config.format || next->view_formats != ws.choice.view_formats) {
    ws.choice = *next;
    if (Status s = gpu::surface_configure(ws.surface, ctx.device, ws.choice.config); !s) {
      log("could not reconfigure a surface for a blend switch: " + s.error());
      return false;
    }
  }
  ws.srgb_blend = srgb_blend;
  // The conversion draws into the surface's new view format.
  if (ws.straight && ws.straight->format != surface_view_format(ws.choice))
    ws.straight = render::build_straight_alpha_pipeline(ctx, surface_view_format(ws.choice), ws.choice.config.width,
                                                        ws.choice.config.height);
  render::renderer_set_format(renderer, ctx, surface_view_format(ws.choice));
  renderer.linear_blend = srgb_blend;
  return true;
}

bool window_surface_resize(WindowSurface& ws, const gpu::GpuContext* ctx, uint32_t width, uint32_t height) {
  const gpu::Device none;
  const gpu::Device& device = ctx ? ctx->device : none;
  const uint32_t w = side_fit(device, width), h = side_fit(device, height);
  // Compares the fitted sizes, not the requested ones. With a limit of 8192, going from 9000 to
  // 9500 wide stays at 8192 and configures nothing.
  if (w == ws.choice.config.width && h == ws.choice.config.height) return false;
  ws.choice.config.width = w;
  ws.choice.config.height = h;
  if (ctx && ctx->device && ws.surface) {
    if (Status s = gpu::surface_configure(ws.surface, ctx->device, ws.choice.config); !s) {
      log("a window's surface refused its new size: " + s.error());
      // From here surface_acquire answers Unusable without asking the driver.
      ws.configured = false;
    }
  }
  // The intermediate target must match the surface's size, so it gets the same fitted sides.
  if (ctx && ctx->device && ws.straight) render::straight_alpha_resize(*ws.straight, *ctx, w, h);
  return true;
}

void straight_alpha_prepare(WindowSurface& ws, const gpu::GpuContext& ctx, bool transparent) {
  // The target is dropped as well as built here, so calling this again after the transparency
  // changes leaves no stale one behind.
  if (!transparent || ws.choice.config.alpha_mode != gpu::CompositeAlpha::PostMultiplied) {
    ws.straight.reset();
    return;
  }
  ws.straight = render::build_straight_alpha_pipeline(ctx, surface_view_format(ws.choice), ws.choice.config.width,
                                                      ws.choice.config.height);
}

std::string gpu_adapter_describe(const gpu::Adapter& adapter) {
  const gpu::AdapterInfo& info = gpu::adapter_info(adapter);
  return std::string(gpu::kInterfaceName) + " " + gpu::backend_name(info.backend) + " on " + info.name;
}

}  // namespace zarn
