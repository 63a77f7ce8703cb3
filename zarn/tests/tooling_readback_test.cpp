// The readback ring on the test's GPU: frames leave in the order their copies were queued, with
// their tags and without the row padding, a copy not yet mapped holds back the ones behind it,
// a ring of fewer buffers waits sooner, and the ring refuses copies it has no room for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/tooling/readback.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::tooling_readback_test {
namespace {

// Each texel of frame n holds (x, y, n, 255), x and y wrapped to a byte.
uint8_t texel(uint32_t x, uint32_t y, uint32_t n, uint32_t c) {
  const uint8_t v[4] = {uint8_t(x), uint8_t(y), uint8_t(n), 255};
  return v[c];
}

// A target the test can write into as well as copy from.
render::OffscreenTarget target(const gpu::GpuContext& ctx, uint32_t w, uint32_t h) {
  render::OffscreenTarget t;
  t.width = w;
  t.height = h;
  t.padded_row_bytes = render::padded_row_bytes(w);
  t.texture = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"frames", w, h, 1, 1, 1, t.format,
                                                                    gpu::kTextureCopySrc | gpu::kTextureCopyDst});
  return t;
}

void fill(const gpu::GpuContext& ctx, const render::OffscreenTarget& t, uint32_t n) {
  std::vector<uint8_t> rows(size_t{t.padded_row_bytes} * t.height, 0xEE);  // padding shows if it leaks
  for (uint32_t y = 0; y < t.height; ++y)
    for (uint32_t x = 0; x < t.width; ++x)
      for (uint32_t c = 0; c < 4; ++c) rows[size_t{y} * t.padded_row_bytes + x * 4 + c] = texel(x, y, n, c);
  gpu::Buffer up = gpu::create_buffer(ctx.device, {"upload", rows.size(), gpu::kBufferCopySrc | gpu::kBufferCopyDst, false});
  gpu::queue_write_buffer(ctx.device, up, 0, rows.data(), rows.size());
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "fill");
  gpu::copy_buffer_to_texture(enc, {up, 0, t.padded_row_bytes, t.height}, {t.texture}, t.width, t.height);
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
}

// Frame n drawn, copied into the ring and submitted; nothing polled.
void queue_frame(const gpu::GpuContext& ctx, Readback& ring, const render::OffscreenTarget& t, uint32_t n) {
  fill(ctx, t, n);
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "copy");
  readback_copy(ring, enc, t.texture, FrameTag{n, n % 2 == 0, false, n == 3});
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
  readback_submitted(ring);
}

void expect_frame(const ReadbackFrame& f, const render::OffscreenTarget& t, uint32_t n) {
  EXPECT_EQ(f.tag, (FrameTag{n, n % 2 == 0, false, n == 3}));
  ASSERT_EQ(f.pixels.size(), size_t{t.width} * 4 * t.height);
  size_t wrong = 0;
  for (uint32_t y = 0; y < t.height; ++y)
    for (uint32_t x = 0; x < t.width; ++x)
      for (uint32_t c = 0; c < 4; ++c) wrong += f.pixels[(size_t{y} * t.width + x) * 4 + c] != texel(x, y, n, c);
  EXPECT_EQ(wrong, 0u) << "frame " << n;
}

TEST(Readback, FramesLeaveInQueueOrderWithTheirTagsAndNoPadding) {
  ZARN_NEED_GPU(ctx);
  // 100 pixels make rows of 400 bytes, padded to 512 in the ring's buffers.
  const render::OffscreenTarget t = target(*ctx, 100, 3);
  ASSERT_EQ(t.padded_row_bytes, 512u);
  Readback ring = readback_new(*ctx, t);
  EXPECT_FALSE(readback_collect(ring, *ctx, false));
  EXPECT_FALSE(readback_collect(ring, *ctx, true));

  queue_frame(*ctx, ring, t, 1);
  queue_frame(*ctx, ring, t, 2);
  // Maps complete only while the device is polled: nothing is ready yet.
  EXPECT_FALSE(readback_collect(ring, *ctx, false));
  std::optional<ReadbackFrame> first = readback_collect(ring, *ctx, true);
  ASSERT_TRUE(first);
  expect_frame(*first, t, 1);
  // The blocking poll finished the second copy as well.
  std::optional<ReadbackFrame> second = readback_collect(ring, *ctx, false);
  ASSERT_TRUE(second);
  expect_frame(*second, t, 2);
  EXPECT_TRUE(ring.pending.empty());
}

TEST(Readback, AFourthCopyWaitsForTheOldestAndTheDrainEmptiesTheRing) {
  ZARN_NEED_GPU(ctx);
  const render::OffscreenTarget t = target(*ctx, 7, 5);
  Readback ring = readback_new(*ctx, t);
  std::vector<uint32_t> seen;
  for (uint32_t n = 0; n < 5; ++n) {
    for (ReadbackFrame& f : readback_make_room(ring, *ctx)) {
      expect_frame(f, t, uint32_t(f.tag.frame));
      seen.push_back(uint32_t(f.tag.frame));
    }
    EXPECT_LT(ring.pending.size(), kReadbackSlots);
    queue_frame(*ctx, ring, t, n);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1}));
  for (ReadbackFrame& f : readback_drain(ring, *ctx)) {
    expect_frame(f, t, uint32_t(f.tag.frame));
    seen.push_back(uint32_t(f.tag.frame));
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(ring.pending.empty());
  EXPECT_TRUE(readback_drain(ring, *ctx).empty());
}

TEST(Readback, ASmallerRingWaitsSoonerAndLosesNoFrame) {
  ZARN_NEED_GPU(ctx);
  const render::OffscreenTarget t = target(*ctx, 9, 4);
  for (size_t slots : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(slots);
    Readback ring = readback_new(*ctx, t, slots);
    EXPECT_EQ(ring.slots.size(), slots);
    std::vector<uint32_t> seen;
    for (uint32_t n = 0; n < 5; ++n) {
      for (ReadbackFrame& f : readback_make_room(ring, *ctx)) {
        expect_frame(f, t, uint32_t(f.tag.frame));
        seen.push_back(uint32_t(f.tag.frame));
      }
      // A copy is queued only once the ring has room for it.
      EXPECT_LT(ring.pending.size(), slots);
      queue_frame(*ctx, ring, t, n);
    }
    EXPECT_EQ(seen.size(), 5 - slots);
    for (ReadbackFrame& f : readback_drain(ring, *ctx)) {
      expect_frame(f, t, uint32_t(f.tag.frame));
      seen.push_back(uint32_t(f.tag.frame));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  }
}

TEST(ReadbackDeathTest, CopiesWithoutRoomOrUnsubmittedAreRefused) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ZARN_NEED_GPU(ctx);
  const render::OffscreenTarget t = target(*ctx, 4, 4);
  EXPECT_DEATH(
      {
        Readback ring = readback_new(*ctx, t);
        for (uint32_t n = 0; n < 4; ++n) queue_frame(*ctx, ring, t, n);
      },
      "Readback::make_room first");
  EXPECT_DEATH(
      {
        Readback ring = readback_new(*ctx, t);
        gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "copy");
        readback_copy(ring, enc, t.texture, FrameTag{});
        (void)readback_collect(ring, *ctx, false);
      },
      "Readback::submitted after submitting the copy");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace zarn::tooling_readback_test
