/*
 * Checks the GPU layer's copies and the offscreen target built on it by reading real bytes back
 * from the device. The tests share one path: record into a command encoder, finish it, submit the
 * command buffer, then map a readback buffer and poll the device until its callback has run. Rows
 * in buffers are padded to multiples of 256 bytes while pictures are rarely that wide, so most
 * sizes here are chosen to leave padding that has to be skipped.
 */
#include <gtest/gtest.h>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::gpu_layer_test {
namespace {

using namespace zarn::gpu;

// A row takes 4 bytes a pixel, rounded up to a multiple of 256. 64 px fill 256 bytes exactly, 65
// px need 260 and so take 512, and 129 px need 516 and take 768.
TEST(GpuOffscreen, PaddedRowBytes) {
  struct Case {
    uint32_t width, bytes;
  } cases[] = {{1, 256}, {63, 256}, {64, 256}, {65, 512}, {128, 512}, {129, 768}};
  for (const Case& c : cases) EXPECT_EQ(render::padded_row_bytes(c.width), c.bytes) << c.width;
}

TEST(GpuOffscreen, ClearAndReadBack65x3) {
  ZARN_NEED_GPU(ctx);
  // At 65 px a row holds 260 bytes of pixels in 512 bytes of buffer. The pixels read back must
  // come without that padding: 65 x 3 x 4 = 780 bytes.
  render::OffscreenTarget t = render::offscreen_target_new(*ctx, 65, 3, TextureFormat::Rgba8Unorm);
  EXPECT_EQ(t.padded_row_bytes, 512u);
  EXPECT_EQ(buffer_size(t.readback), 512u * 3);
  CommandEncoder enc = create_command_encoder(ctx->device, "frame");
  RenderPassDescriptor desc;
  desc.label = "frame";
  // The pass draws nothing; its load operation alone writes the colour, so the bytes checked below
  // come from the clear.
  desc.color_attachments.push_back({t.view, LoadClear{{1.0, 0.5, 0.0, 1.0}}});
  RenderPass pass = begin_render_pass(enc, desc);
  pass_end(pass);
  CommandBuffer cb = encoder_finish(enc);
  ASSERT_NE(queue_submit(ctx->device, std::span<const CommandBuffer>(&cb, 1)), 0u);
  Result<std::vector<uint8_t>> px = render::offscreen_read_pixels(*ctx, t);
  ASSERT_TRUE(px.ok()) << px.error();
  ASSERT_EQ(px->size(), 65u * 3 * 4);
  for (size_t i = 0; i < px->size(); i += 4) {
    ASSERT_EQ((*px)[i], 255) << i;
    ASSERT_EQ((*px)[i + 1], 128) << i;  // 0.5 × 255 rounds to 128
    ASSERT_EQ((*px)[i + 2], 0) << i;
    ASSERT_EQ((*px)[i + 3], 255) << i;
  }
}

TEST(GpuOffscreen, ZeroSizeIsDrawnAtOnePixel) {
  ZARN_NEED_GPU(ctx);
  ::testing::internal::CaptureStderr();
  // The zero width is raised to 1 and the target stays usable. The message names the size asked
  // for, not the one used.
  render::OffscreenTarget t = render::offscreen_target_new(*ctx, 0, 3, TextureFormat::Rgba8Unorm);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "zarn: an offscreen target of 0 x 3 pixels is drawn at least 1 x 1\n");
  EXPECT_EQ(t.width, 1u);
  EXPECT_TRUE(texture_valid(t.texture));
}

// Rows of 32 bytes hold 8 texels exactly and the buffer has ample room for two of them, so the row
// alignment is the one rule broken.
TEST(GpuLayer, UnalignedRowsAreAValidationError) {
  ZARN_NEED_GPU(ctx);
  Texture tex = create_texture(ctx->device, TextureDescriptor{"t", 8, 2, 1, 1, 1, TextureFormat::Rgba8Unorm,
                                                              kTextureCopySrc | kTextureCopyDst});
  Buffer buf = create_buffer(ctx->device, BufferDescriptor{"b", 1024, kBufferCopySrc | kBufferCopyDst});
  // The scope has to be open before the copy is recorded. The error turns up by the time the
  // encoder is finished, with nothing submitted.
  push_error_scope(ctx->device, ErrorType::Validation);
  CommandEncoder enc = create_command_encoder(ctx->device);
  copy_buffer_to_texture(enc, BufferCopyLayout{buf, 0, 32, 2}, TextureCopyPlace{tex}, 8, 2);
  encoder_finish(enc);
  std::optional<GpuError> e = pop_error_scope(ctx->device);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->message, "texture copy: bytes per row must be a multiple of 256");
}

TEST(GpuLayer, BufferRoundTripThroughTexture) {
  ZARN_NEED_GPU(ctx);
  // 100 texels of rgba8 in 512-byte rows: upload, copy back, compare.
  const uint32_t w = 100, h = 3;
  Texture tex = create_texture(ctx->device, TextureDescriptor{"t", w, h, 1, 1, 1, TextureFormat::Rgba8Unorm,
                                                              kTextureCopySrc | kTextureCopyDst});
  // The last argument creates the buffer already mapped, so it can be filled without a map
  // request. It is unmapped before the copy that reads it is submitted.
  Buffer up = create_buffer(ctx->device, BufferDescriptor{"up", 512 * h, kBufferMapWrite | kBufferCopySrc, true});
  for (uint32_t i = 0; i < 512 * h; ++i) buffer_mapped_range(up)[i] = static_cast<uint8_t>(i * 7);
  buffer_unmap(up);
  Buffer down = create_buffer(ctx->device, BufferDescriptor{"down", 512 * h, kBufferMapRead | kBufferCopyDst});
  CommandEncoder enc = create_command_encoder(ctx->device);
  copy_buffer_to_texture(enc, BufferCopyLayout{up, 0, 512, h}, TextureCopyPlace{tex}, w, h);
  copy_texture_to_buffer(enc, TextureCopyPlace{tex}, BufferCopyLayout{down, 0, 512, h}, w, h);
  CommandBuffer cb = encoder_finish(enc);
  queue_submit(ctx->device, std::span<const CommandBuffer>(&cb, 1));
  bool ok = false;
  buffer_map_async(down, [&](bool r) { ok = r; });
  // Asking for the map does not complete it: the range stays null until the poll below has run the
  // callback.
  EXPECT_EQ(buffer_mapped_range(down), nullptr);
  device_poll(ctx->device, true);
  ASSERT_TRUE(ok);
  const uint8_t* p = buffer_mapped_range(down);
  // Compares the 400 bytes of texels in each row. The other 112 are padding, which never passes
  // through the texture.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w * 4; ++x) ASSERT_EQ(p[y * 512 + x], static_cast<uint8_t>((y * 512 + x) * 7));
}

// A few rows go up into a texture that holds an earlier picture, in command buffers that record
// the texture's transitions from the layout it is in: the other rows stay as they were.
TEST(GpuLayer, RowsCopiedFromTheCurrentLayoutKeepTheOthers) {
  ZARN_NEED_GPU(ctx);
  const uint32_t w = 100, h = 6, pitch = 512;
  Texture tex = create_texture(ctx->device, TextureDescriptor{"t", w, h, 1, 1, 1, TextureFormat::Rgba8Unorm,
                                                              kTextureCopySrc | kTextureCopyDst});
  // The seed shifts every byte by a constant, so rows from one step's buffer cannot pass for rows
  // left by another.
  auto filled = [&](uint8_t seed) {
    Buffer b = create_buffer(ctx->device, BufferDescriptor{"up", pitch * h, kBufferMapWrite | kBufferCopySrc, true});
    for (uint32_t i = 0; i < pitch * h; ++i) buffer_mapped_range(b)[i] = static_cast<uint8_t>(i * 7 + seed);
    buffer_unmap(b);
    return b;
  };
  struct Step {
    uint32_t y0, y1;  // rows copied
    uint8_t seed;     // of the buffer they come from
  };
  // The first step fills the whole texture, the next ones replace a middle band and the last row.
  // {2, 2} copies no rows and must change nothing, and the last step overwrites row 0 once more.
  const Step steps[] = {{0, h, 0}, {1, 3, 1}, {5, 6, 2}, {2, 2, 3}, {0, 1, 4}};
  // Carried from step to step as the picture the texture should hold. Its padding bytes stay zero
  // and are not compared.
  std::vector<uint8_t> expected(pitch * h, 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.y0);
    Buffer up = filled(s.seed);
    Buffer down = create_buffer(ctx->device, BufferDescriptor{"down", pitch * h, kBufferMapRead | kBufferCopyDst});
    CommandEncoder enc = create_command_encoder(ctx->device);
    // Comes before the copies are recorded, since the texture already holds the picture of the
    // steps before and the partial copy must keep it.
    encoder_start_from_current_layout(enc, tex);
    // Source and destination both start at row y0: step {1, 3} reads two rows from byte 512 of the
    // buffer and writes them at row 1 of the texture.
    copy_buffer_to_texture(enc, BufferCopyLayout{up, uint64_t{s.y0} * pitch, pitch, s.y1 - s.y0},
                           TextureCopyPlace{tex, 0, 0, s.y0}, w, s.y1 - s.y0);
    copy_texture_to_buffer(enc, TextureCopyPlace{tex}, BufferCopyLayout{down, 0, pitch, h}, w, h);
    CommandBuffer cb = encoder_finish(enc);
    ASSERT_NE(queue_submit(ctx->device, std::span<const CommandBuffer>(&cb, 1)), 0u);
    bool ok = false;
    buffer_map_async(down, [&](bool r) { ok = r; });
    device_poll(ctx->device, true);
    ASSERT_TRUE(ok);
    // Updates the copied rows alone, so the full comparison below also catches a change to any
    // other row.
    for (uint32_t y = s.y0; y < s.y1; ++y)
      for (uint32_t x = 0; x < w * 4; ++x) expected[y * pitch + x] = static_cast<uint8_t>((y * pitch + x) * 7 + s.seed);
    const uint8_t* p = buffer_mapped_range(down);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w * 4; ++x) ASSERT_EQ(p[y * pitch + x], expected[y * pitch + x]) << y << " " << x;
  }
}

}  // namespace
}  // namespace zarn::gpu_layer_test
