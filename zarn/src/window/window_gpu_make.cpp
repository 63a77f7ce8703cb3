#include "zarn/src/window/window_gpu_make.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "zarn-base/src/log.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn/src/gpu/pick.h"
#include "zarn/src/window/cpu_frames.h"

namespace zarn {
namespace {

bool gpu_log_wanted() {
  const char* v = std::getenv(gpu::kGpuLogVar);
  return v && std::string_view(v) != "0";
}

}  // namespace

Result<WindowGpu> window_gpu_make(const NativeWindow& window, bool srgb_blend, std::string_view refused,
                                  std::optional<WindowGpu> kept, bool transparent) {
  trace_mark("gpu.begin");
  Result<gpu::Instance> instance = gpu::shared_gpu_instance();
  if (!instance) return error(instance.error());
  Result<gpu::Surface> surface = gpu::create_surface(*instance, window.window);
  if (!surface) return error(surface.error());
  WindowGpu g;
  if (kept && kept->renderer && gpu::surface_supported(kept->ctx, *surface, 0, 0, transparent)) {
    g.ctx = std::move(kept->ctx);
    g.renderer = std::move(kept->renderer);
    g.carried = true;
  } else {
    Result<gpu::GpuContext> ctx = gpu::pick_gpu_adapter(*instance, *surface, 0, 0, transparent);
    if (!ctx) return error(ctx.error());
    if (gpu_log_wanted()) log("a surface draws with " + gpu_adapter_describe(ctx->adapter));
    g.ctx = *ctx;
  }
  const PhysicalSize size = native_window_inner_size(window);
  std::optional<SurfaceChoice> choice = surface_config_choose(*surface, g.ctx.adapter, size.width, size.height, srgb_blend);
  if (!choice) return error("the GPU adapter can't present to this window");
  surface_choice_fit_device(*choice, g.ctx.device);
  if (transparent)
    if (std::optional<gpu::CompositeAlpha> alpha = gpu::surface_alpha_mode(*surface, g.ctx.adapter))
      choice->config.alpha_mode = *alpha;
  if (g.renderer) {
    render::renderer_set_format(*g.renderer, g.ctx, surface_view_format(*choice));
  } else {
    trace_mark("renderer.begin");
    // On a CPU device each kind it draws compiles and shades through a pipeline of its own: a
    // frame draws in a third of the time one pipeline for all of them takes, for some more
    // resident memory. Where the CPU painter paints the frames, they start at the first frame
    // it can't paint.
    const gpu::TextureFormat format = surface_view_format(*choice);
    g.renderer = cpu_frames_wanted(g.ctx, *choice, srgb_blend) ? render::renderer_new_held(g.ctx, format)
                                                               : render::renderer_new_ahead(g.ctx, format);
    trace_mark("renderer.ready");
  }
  g.renderer->linear_blend = srgb_blend;
  if (Status s = gpu::surface_configure(*surface, g.ctx.device, choice->config); !s)
    return error(std::string(refused) + s.error());
  trace_mark("gpu.surface");
  g.surface.surface = *surface;
  g.surface.choice = *choice;
  g.surface.configured = true;
  g.surface.srgb_blend = srgb_blend;
  straight_alpha_prepare(g.surface, g.ctx, transparent);
  return g;
}

}  // namespace zarn
