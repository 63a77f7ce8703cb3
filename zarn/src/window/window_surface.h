#pragma once
// A window's GPU surface: the configuration chosen for the window's size and the runtime's
// blending, the switch when that blending changes, the resize, and the texture of each frame
// with every failed acquire counted in the window's statistics. UI thread only.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/frame/surface_stats.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/surface.h"
#include "zarn/src/render/straight_alpha.h"
#include "zarn/src/window/backoff.h"

namespace zarn {

namespace render {
struct Renderer;
}

// The same format without its sRGB encoding; formats without an sRGB form are their own.
gpu::TextureFormat format_without_srgb(gpu::TextureFormat f);

struct SurfaceChoice {
  gpu::SurfaceConfiguration config;
  std::vector<gpu::TextureFormat> view_formats;  // empty, or the one format the view is drawn in
};

// The choice over what a surface offers: the first sRGB format (else the first offered); with
// `srgb_blend` (colours blend as stored) its twin without sRGB when offered, else the sRGB
// format with the twin as its view format. Vertical sync, the first alpha mode offered,
// copy-source use when offered. None when the surface offers no format for the adapter.
std::optional<SurfaceChoice> surface_choice_from(const gpu::SurfaceCapabilities& caps, uint32_t width,
                                                 uint32_t height, bool srgb_blend);
std::optional<SurfaceChoice> surface_config_choose(const gpu::Surface& surface, const gpu::Adapter& adapter,
                                                   uint32_t width, uint32_t height, bool srgb_blend);

// Each side within the device's largest image; a device that can't view swapchain images in
// another format draws in the surface's own.
void surface_choice_fit_device(SurfaceChoice& choice, const gpu::Device& device);

// The format frames are drawn in: the view format when there is one.
gpu::TextureFormat surface_view_format(const SurfaceChoice& choice);

struct WindowSurface {
  gpu::Surface surface;
  SurfaceChoice choice;
  bool configured = false;
  bool srgb_blend = false;  // the blending the configuration was chosen for
  // Where frames are drawn before their conversion to straight alpha: only for a transparent
  // window whose compositor takes straight alpha.
  std::optional<render::StraightAlpha> straight;
};

// Builds the straight-alpha target for a transparent window whose surface composites
// post-multiplied alpha, in the format frames are drawn in; clears it for every other window.
void straight_alpha_prepare(WindowSurface& ws, const gpu::GpuContext& ctx, bool transparent);

using AcquireOutcome = std::variant<gpu::Texture, SurfaceFailureCause>;

// The frame's texture. An outdated or lost surface is configured again and, while `retries`
// last, asked again; every failure is counted and every attempt records the frame's time.
AcquireOutcome surface_acquire(WindowSurface& ws, const gpu::GpuContext& ctx, int retries,
                               frame::SurfaceStats& stats, frame::Instant now);
// The same from the driver's answer to a first ask made already (`gpu::surface_acquire`).
AcquireOutcome surface_acquire_from(WindowSurface& ws, const gpu::GpuContext& ctx, int retries,
                                    frame::SurfaceStats& stats, frame::Instant now, gpu::SurfaceTexture first);

// Configures again for a new blending; false when no configuration fits or the surface refused.
bool surface_blend_switch(WindowSurface& ws, const gpu::GpuContext& ctx, render::Renderer& renderer,
                          bool srgb_blend);

// Follows a new inner size (each side at least 1 and at most the device's largest image), the
// straight-alpha target with it; true when the size changed. A refused configuration leaves the
// surface unconfigured.
bool window_surface_resize(WindowSurface& ws, const gpu::GpuContext* ctx, uint32_t width, uint32_t height);

// "<interface> <backend> on <adapter>", the GPU log's description of an adapter.
std::string gpu_adapter_describe(const gpu::Adapter& adapter);

}  // namespace zarn
