/*
 * Makes a texture to render into with a buffer beside it, and later copies the texture through
 * that buffer into plain memory. The two share the padded row size: the GPU copy writes padded
 * rows, and the reader strips the padding. Pixels are taken as 4 bytes each throughout.
 */
#include "zarn/src/render/offscreen.h"

#include <cstring>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

OffscreenTarget offscreen_target_new(const gpu::GpuContext& ctx, uint32_t width, uint32_t height,
                                     gpu::TextureFormat format) {
  if (width == 0 || height == 0) {
    log("an offscreen target of " + std::to_string(width) + " x " + std::to_string(height) +
        " pixels is drawn at least 1 x 1");
    width = texture_side(width);
    height = texture_side(height);
  }
  OffscreenTarget t;
  t.width = width;
  t.height = height;
  t.format = format;
  // A width of 100 gives 400 bytes of pixels and a padded row of 512; the readback buffer is sized
  // from the padded value.
  t.padded_row_bytes = padded_row_bytes(width);
  t.texture = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"offscreen", width, height, 1, 1, 1, format,
                                                                    gpu::kTextureCopySrc | gpu::kTextureRenderAttachment});
  t.view = gpu::create_view(t.texture);
  t.readback = gpu::create_buffer(
      ctx.device, gpu::BufferDescriptor{"readback", uint64_t{t.padded_row_bytes} * height,
                                        gpu::kBufferMapRead | gpu::kBufferCopyDst, false});
  return t;
}

Result<std::vector<uint8_t>> offscreen_read_pixels(const gpu::GpuContext& ctx, OffscreenTarget& target) {
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "readback");
  gpu::copy_texture_to_buffer(enc, gpu::TextureCopyPlace{target.texture},
                              gpu::BufferCopyLayout{target.readback, 0, target.padded_row_bytes, target.height},
                              target.width, target.height);
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  if (gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1)) == 0)
    return error("the readback was not submitted");
  bool mapped = false;
  gpu::buffer_map_async(target.readback, [&mapped](bool ok) { mapped = ok; });
  // The callback writes to a local variable, so the blocking poll has to let it run before this
  // function returns.
  gpu::device_poll(ctx.device, true);
  if (!mapped) return error("the readback buffer did not map");
  const uint8_t* src = gpu::buffer_mapped_range(target.readback);
  std::vector<uint8_t> out(size_t{target.width} * target.height * 4);
  // Rows are copied one by one because the source steps by the padded size and the result by width
  // * 4.
  for (uint32_t y = 0; y < target.height; ++y)
    std::memcpy(out.data() + size_t{y} * target.width * 4, src + size_t{y} * target.padded_row_bytes,
                size_t{target.width} * 4);
  // src points into the mapping, so unmapping comes after the last row is read.
  gpu::buffer_unmap(target.readback);
  return out;
}

}  // namespace zarn::render
