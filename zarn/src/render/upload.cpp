/*
 * Connects the staging belt to the GPU layer by filling a table of callbacks. The belt holds
 * buffers and encoders as untyped handles, so each callback casts its handle back to the type that
 * was put in. A chunk is created mapped, written, unmapped, copied from in an encoder and mapped
 * again after the submit.
 */
#include "zarn/src/render/upload.h"

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"

namespace zarn::render {

namespace {
// The belt's encoder handle points at a layer encoder, owned or lent.
struct EncoderBox {
  gpu::CommandEncoder encoder;
};
}  // namespace

staging::StagingTexture staging_texture(const gpu::Texture& t) {
  return staging::StagingTexture{t, gpu::texture_descriptor(t).width, gpu::format_texel_size(gpu::texture_descriptor(t).format)};
}

// Wraps an encoder in the same box that create_encoder returns, because encode_copy and submit
// cast every encoder handle to EncoderBox.
staging::Handle staging_encoder(gpu::CommandEncoder& enc) { return std::make_shared<EncoderBox>(EncoderBox{enc}); }

staging::StagingGpu staging_gpu(const gpu::GpuContext& ctx) {
  // The closures capture their own copy of the device handle, so they don't depend on the context
  // reference after this call returns.
  gpu::Device device = ctx.device;
  staging::StagingGpu g;
  g.create_chunk = [device](uint64_t size) -> staging::Handle {
    // The final true creates the buffer already mapped, so a new chunk can be written without
    // waiting for a map callback.
    return gpu::create_buffer(device,
                              gpu::BufferDescriptor{"zarn staging", size, gpu::kBufferMapWrite | gpu::kBufferCopySrc, true});
  };
  g.mapped_range = [](const staging::Handle& h) {
    return gpu::buffer_mapped_range(std::static_pointer_cast<gpu::BufferObj>(h));
  };
  g.unmap = [](const staging::Handle& h) { gpu::buffer_unmap(std::static_pointer_cast<gpu::BufferObj>(h)); };
  g.create_encoder = [device](const char* label) -> staging::Handle {
    return std::make_shared<EncoderBox>(EncoderBox{gpu::create_command_encoder(device, label)});
  };
  g.encode_copy = [](const staging::Handle& e, const staging::StagingCopy& copy) {
    gpu::CommandEncoder& enc = static_cast<EncoderBox*>(e.get())->encoder;
    if (auto* b = std::get_if<staging::BufferCopy>(&copy)) {
      gpu::copy_buffer_to_buffer(enc, std::static_pointer_cast<gpu::BufferObj>(b->src), b->src_offset,
                                 std::static_pointer_cast<gpu::BufferObj>(b->dst), b->dst_offset, b->size);
    } else {
      // The row comes from the copy's own y and the height from its row count, so one upload can
      // be split into bands of rows.
      const auto& t = std::get<staging::TextureCopy>(copy);
      gpu::copy_buffer_to_texture(
          enc, gpu::BufferCopyLayout{std::static_pointer_cast<gpu::BufferObj>(t.src), t.src_offset, t.bytes_per_row, t.rows},
          gpu::TextureCopyPlace{std::static_pointer_cast<gpu::TextureObj>(t.dst.texture), t.dst.mip, t.dst.origin_x, t.y,
                                t.dst.origin_z},
          t.dst.width, t.rows);
    }
  };
  g.submit = [device](const staging::Handle& e) {
    // Finishing ends recording: this encoder can take no more copies afterwards.
    gpu::CommandBuffer cb = gpu::encoder_finish(static_cast<EncoderBox*>(e.get())->encoder);
    gpu::queue_submit(device, std::span<const gpu::CommandBuffer>(&cb, 1));
  };
  g.map_after_submit = [](const staging::Handle& h, std::function<void(bool)> done) {
    gpu::buffer_map_async(std::static_pointer_cast<gpu::BufferObj>(h), std::move(done));
  };
  return g;
}

staging::StagingBelt staging_belt_for(const gpu::GpuContext& ctx) { return staging::staging_belt_new(staging_gpu(ctx)); }

}  // namespace zarn::render
