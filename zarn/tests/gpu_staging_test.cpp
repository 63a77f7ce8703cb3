/*
 * Checks that bytes written through a staging belt reach buffers and textures, and that the belt's
 * chunks return or are counted as lost depending on what happens to the encoder carrying them.
 * Writes are staged first, then sent by a flush or recorded into the caller's encoder; a later
 * poll lets chunks come back. The last test leaves the belt aside and follows work submitted from
 * inside a completion callback, on a device of its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/upload.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::gpu_staging_test {
namespace {

using namespace zarn::gpu;

// Copies the first size bytes of src into a mappable buffer and waits for them. The source needs
// copy-source usage. A failed map gives an empty vector, which callers notice as a wrong size or a
// mismatch.
std::vector<uint8_t> read_buffer(const GpuContext& ctx, const Buffer& src, uint64_t size) {
  Buffer down = create_buffer(ctx.device, BufferDescriptor{"down", size, kBufferMapRead | kBufferCopyDst});
  CommandEncoder enc = create_command_encoder(ctx.device);
  copy_buffer_to_buffer(enc, src, 0, down, 0, size);
  CommandBuffer cb = encoder_finish(enc);
  queue_submit(ctx.device, std::span<const CommandBuffer>(&cb, 1));
  bool ok = false;
  buffer_map_async(down, [&](bool r) { ok = r; });
  device_poll(ctx.device, true);
  if (!ok) return {};
  return std::vector<uint8_t>(buffer_mapped_range(down), buffer_mapped_range(down) + size);
}

TEST(GpuStaging, BufferAndTextureUploadsReachTheGpu) {
  ZARN_NEED_GPU(ctx);
  staging::StagingBelt belt = render::staging_belt_for(*ctx);
  Buffer dst = create_buffer(ctx->device, BufferDescriptor{"instances", 1024, kBufferVertex | kBufferCopyDst | kBufferCopySrc});
  std::vector<uint8_t> a(12, 0xab), b(40, 0xcd);
  staging::staging_write_buffer(belt, dst, 0, a.data(), a.size());
  staging::staging_write_buffer(belt, dst, 512, b.data(), b.size());

  // 100 texels of rgba8 a row: rows travel 512 bytes apart in the chunk.
  Texture tex = create_texture(ctx->device, TextureDescriptor{"image atlas", 100, 3, 1, 1, 1, TextureFormat::Rgba8Unorm,
                                                              kTextureCopyDst | kTextureCopySrc | kTextureBinding});
  // The source rows are packed 400 bytes apart. The pattern wraps at 256, yet the rows start with
  // different values, 0, 80 and 160, so a row landing in another's place fails the comparison.
  std::vector<uint8_t> rows(400 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 13);
  staging::staging_write_texture(belt, render::staging_texture(tex), 0, rows.data(), rows.size());
  staging::staging_flush(belt);
  EXPECT_FALSE(belt.has_pending->load());

  std::vector<uint8_t> got = read_buffer(*ctx, dst, 1024);
  ASSERT_EQ(got.size(), 1024u);
  EXPECT_EQ(std::memcmp(got.data(), a.data(), 12), 0);
  EXPECT_EQ(std::memcmp(got.data() + 512, b.data(), 40), 0);

  Buffer down = create_buffer(ctx->device, BufferDescriptor{"down", 512 * 3, kBufferMapRead | kBufferCopyDst});
  CommandEncoder enc = create_command_encoder(ctx->device);
  copy_texture_to_buffer(enc, TextureCopyPlace{tex}, BufferCopyLayout{down, 0, 512, 3}, 100, 3);
  CommandBuffer cb = encoder_finish(enc);
  queue_submit(ctx->device, std::span<const CommandBuffer>(&cb, 1));
  bool ok = false;
  buffer_map_async(down, [&](bool r) { ok = r; });
  device_poll(ctx->device, true);
  ASSERT_TRUE(ok);
  // Read-back rows are 512 bytes apart and source rows 400, so row 2 is compared at 1024 against
  // 800. The 112 bytes after each row are padding and are not looked at.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(std::memcmp(buffer_mapped_range(down) + r * 512, rows.data() + r * 400, 400), 0) << r;

  // The chunk came back: the next write reuses it.
  EXPECT_EQ(belt.belt->chunks_created, 1u);
  staging::staging_write_buffer(belt, dst, 0, a.data(), a.size());
  EXPECT_EQ(belt.belt->chunks_created, 1u);
  EXPECT_EQ(belt.lost_chunks->load(), 0u);
  staging::staging_flush(belt);
  device_poll(ctx->device, true);
}

TEST(GpuStaging, FinishIntoMapsAfterTheCallersSubmission) {
  ZARN_NEED_GPU(ctx);
  staging::StagingBelt belt = render::staging_belt_for(*ctx);
  Buffer dst = create_buffer(ctx->device, BufferDescriptor{"fill instances", 256, kBufferVertex | kBufferCopyDst | kBufferCopySrc});
  std::vector<uint8_t> a(16, 7);
  staging::staging_write_buffer(belt, dst, 0, a.data(), a.size());
  CommandEncoder enc = create_command_encoder(ctx->device, "atlas fill");
  // The belt's copies are recorded into the caller's encoder, so the chunk depends on a submission
  // that the belt does not make itself. The polls on either side of the submit show that only the
  // second one brings it back.
  staging::staging_finish_into(belt, render::staging_encoder(enc));
  device_poll(ctx->device, true);
  EXPECT_TRUE(belt.belt->recall->chunks.empty());  // not submitted yet: the chunk stays away
  CommandBuffer cb = encoder_finish(enc);
  queue_submit(ctx->device, std::span<const CommandBuffer>(&cb, 1));
  device_poll(ctx->device, true);
  EXPECT_EQ(belt.belt->recall->chunks.size(), 1u);
  EXPECT_EQ(read_buffer(*ctx, dst, 16), a);
}

TEST(GpuStaging, UnsubmittedWorkLosesItsChunks) {
  ZARN_NEED_GPU(ctx);
  staging::StagingBelt belt = render::staging_belt_for(*ctx);
  Buffer dst = create_buffer(ctx->device, BufferDescriptor{"x", 256, kBufferCopyDst});
  std::vector<uint8_t> a(16, 7);
  staging::staging_write_buffer(belt, dst, 0, a.data(), a.size());
  {
    // The inner scope destroys the encoder before the poll, so the recorded copy can no longer be
    // submitted and its chunk is counted as lost.
    CommandEncoder enc = create_command_encoder(ctx->device);
    staging::staging_finish_into(belt, render::staging_encoder(enc));
  }  // dropped unsubmitted
  device_poll(ctx->device, false);
  EXPECT_EQ(belt.lost_chunks->load(), 1u);
}

// A frame's timestamps are read back from a callback of the frame's own work: a waiting poll
// must take that second submission and its map too, or the map's hold on its buffer keeps the
// device alive after its last owner lets go.
TEST(GpuStaging, AWaitingPollTakesWhatItsCallbacksSubmitAndTheDeviceThenGoes) {
  ZARN_NEED_GPU(shared);
  // This test needs its own device: the shared context is static and keeps its device alive, so
  // that one could not expire here. The inner scope ends the Result's copy, leaving ctx as the
  // test's owner.
  GpuContext ctx;
  {
    Result<GpuContext> own = pick_gpu_adapter(shared->instance, nullptr, 0, 0, false);
    ASSERT_TRUE(own.ok());
    ctx = *own;
  }
  const std::weak_ptr<DeviceObj> device = ctx.device;
  std::vector<uint8_t> read;
  // The callback holds the device weakly and locks it only while it runs, so the wait itself does
  // not count as an owner.
  queue_on_submitted_work_done(ctx.device, [device, &read](bool ok) {
    const Device d = device.lock();
    ASSERT_TRUE(ok && d);
    Buffer src = create_buffer(d, BufferDescriptor{"src", 16, kBufferCopyDst | kBufferCopySrc});
    Buffer down = create_buffer(d, BufferDescriptor{"down", 16, kBufferMapRead | kBufferCopyDst});
    const std::vector<uint8_t> bytes(16, 9);
    queue_write_buffer(d, src, 0, bytes.data(), bytes.size());
    CommandEncoder enc = create_command_encoder(d, "second");
    copy_buffer_to_buffer(enc, src, 0, down, 0, 16);
    CommandBuffer cb = encoder_finish(enc);
    queue_submit(d, std::span<const CommandBuffer>(&cb, 1));
    // The local down ends with the outer callback, before the map need be complete, so the inner
    // one captures it by value to keep the buffer for the read. The vector is captured by
    // reference and outlives the poll that fills it.
    buffer_map_async(down, [down, &read](bool mapped) {
      if (mapped) read.assign(buffer_mapped_range(down), buffer_mapped_range(down) + 16);
    });
  });
  device_poll(ctx.device, true);
  EXPECT_EQ(read, std::vector<uint8_t>(16, 9));
  // Letting go of ctx drops the test's last strong hold. The device expires only if no leftover
  // buffer, command or callback still owns it.
  ctx = GpuContext{};
  EXPECT_TRUE(device.expired());
}

}  // namespace
}  // namespace zarn::gpu_staging_test
