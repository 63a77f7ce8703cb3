#include "zarn/src/window/cpu_first_frame.h"

#include <algorithm>
#include <span>
#include <utility>
#include <variant>

#include "zarn-base/src/parallelism.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/cpu_boot/fill.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/render/cpu_frame_inputs.h"

namespace zarn {

namespace {

// Painting threads: a few, as the device's own threads are making pipelines beside them.
constexpr uint32_t kMaxPaintThreads = 4;

}  // namespace

bool cpu_first_frame_wanted(const WindowGpu& g) {
  if (!g.ctx.adapter || !g.ctx.device || !g.renderer) return false;
  if (gpu::adapter_info(g.ctx.adapter).device_type != gpu::DeviceType::Cpu) return false;
  const gpu::SurfaceConfiguration& c = g.surface.choice.config;
  const gpu::TextureFormat view = surface_view_format(g.surface.choice);
  const bool bytes = c.format == gpu::TextureFormat::Bgra8Unorm || c.format == gpu::TextureFormat::Rgba8Unorm;
  // The painter blends as the renderer does only with colours stored as they arrive.
  return bytes && view == c.format && (c.usage & gpu::kTextureCopyDst) && g.renderer->linear_blend;
}

bool cpu_first_frame_draw(WindowGpu& g, const Runtime& rt, TextState& text, const gpu::Texture& texture,
                          const std::array<float, 4>& clear) {
  const uint32_t width = g.surface.choice.config.width, height = g.surface.choice.config.height;
  if (width == 0 || height == 0) return false;
  CpuFrameInputs in;
  cpu_frame_inputs(in, rt, text, Vec4{clear[0], clear[1], clear[2], clear[3]}, width, height, true);
  // Asked before the glyphs are filled: a refused frame leaves them to the device's own fill.
  if (cpu_boot::needs_gpu(in.frame)) return false;

  const uint32_t threads = std::clamp(available_parallelism().value_or(1), 1u, kMaxPaintThreads);
  cpu_boot::CpuPainter painter = cpu_boot::start_painting_pool(threads);
  // The fills' coverage lands in the atlas's own pages, whose rows the device's next upload
  // carries: both draws sample the same texels.
  (void)cpu_boot::cpu_atlas_fill(*painter.workers, text.glyphs.atlas);
  cpu_frame_inputs(in, rt, text, Vec4{clear[0], clear[1], clear[2], clear[3]}, width, height, true);
  // The device's rounding of half floats: a CPU device truncates.
  in.frame.settings.layer_rounding = 0;

  const uint32_t pitch = (width * 4 + 255) / 256 * 256;
  const uint64_t size = uint64_t{pitch} * height;
  gpu::Buffer up = gpu::create_buffer(
      g.ctx.device, gpu::BufferDescriptor{"first frame", size, gpu::kBufferMapWrite | gpu::kBufferCopySrc, true});
  uint8_t* bytes = gpu::buffer_mapped_range(up);
  if (!bytes || gpu::buffer_size(up) < size) return false;
  const cpu_boot::PaintOutcome out =
      cpu_boot::cpu_paint_frame(painter, in.frame, {bytes, size_t(size), pitch, width, height});
  if (std::holds_alternative<cpu_boot::NeedsGpu>(out)) {
    gpu::buffer_unmap(up);
    return false;
  }
  if (g.surface.choice.config.format == gpu::TextureFormat::Rgba8Unorm) {
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = bytes + size_t{y} * pitch;
      for (uint32_t x = 0; x < width; ++x) std::swap(row[x * 4], row[x * 4 + 2]);
    }
  }
  gpu::buffer_unmap(up);
  gpu::CommandEncoder enc = gpu::create_command_encoder(g.ctx.device, "first frame");
  gpu::copy_buffer_to_texture(enc, gpu::BufferCopyLayout{up, 0, pitch, height}, gpu::TextureCopyPlace{texture}, width,
                              height);
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(g.ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
  return true;
}

}  // namespace zarn
