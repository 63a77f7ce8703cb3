/*
 * Checks GPU timestamps from the pass that writes them to the CPU that reads them, and the error
 * for resolving past the end of a query set. The first test records the frame pass, the resolve
 * and the copy into a mappable buffer in one encoder, then submits, maps and polls before looking
 * at the values. The second records a bad resolve inside a validation error scope. Both skip where
 * the device has no timestamp queries.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::gpu_query_test {
namespace {

using namespace zarn::gpu;

TEST(GpuQueries, TimestampsAroundAFramePass) {
  ZARN_NEED_GPU(ctx);
  if (!(device_features(ctx->device) & kFeatureTimestampQuery)) GTEST_SKIP() << "no timestamp queries";
  render::Renderer r = render::renderer_new(*ctx, TextureFormat::Rgba8Unorm);
  render::OffscreenTarget t = render::offscreen_target_new(*ctx, 32, 32, TextureFormat::Rgba8Unorm);
  zarn::Instance box;
  box.rect = {4, 4, 24, 24};
  box.fill = {0, 1, 0, 1};
  box.params = {0, 0, 0, 1};
  box.clip = kUnboundedClip;
  GlyphState glyphs;
  render::renderer_prepare(r, *ctx, glyphs, {&box, 1}, 32, 32);
  QuerySet set = create_query_set(ctx->device, QuerySetDescriptor{"frame times", 2});
  Buffer resolved = create_buffer(ctx->device, BufferDescriptor{"times", 256, kBufferQueryResolve | kBufferCopySrc});
  Buffer down = create_buffer(ctx->device, BufferDescriptor{"down", 16, kBufferMapRead | kBufferCopyDst});
  CommandEncoder enc = create_command_encoder(ctx->device, "frame");
  // No layer pass comes first: the frame pass writes both ends of the pair.
  render::render_frame_to_target(r, enc, t.view, LoadClear{}, TimestampWrites{set, 0u, 1u});
  // The resolve reads what the pass wrote and the copy reads what the resolve wrote, so the three
  // are recorded in this order. Two 8-byte timestamps make the 16 bytes copied.
  resolve_query_set(enc, set, 0, 2, resolved, 0);
  copy_buffer_to_buffer(enc, resolved, 0, down, 0, 16);
  render::gpu_submit_frame(r, *ctx, enc);
  bool ok = false;
  buffer_map_async(down, [&](bool m) { ok = m; });
  device_poll(ctx->device, true);
  ASSERT_TRUE(ok);
  uint64_t ts[2];
  std::memcpy(ts, buffer_mapped_range(down), 16);
  EXPECT_GT(ts[0], 0u);
  EXPECT_GE(ts[1], ts[0]);
  EXPECT_GT(queue_timestamp_period(ctx->device), 0.0f);
  Result<std::vector<uint8_t>> px = render::offscreen_read_pixels(*ctx, t);
  ASSERT_TRUE(px.ok());
  // The box spans 4 to 28 on both axes, so pixel (16, 16) is inside it and its green byte, at
  // index 2113, is full. Pixel (1, 1) is outside and keeps zero alpha.
  EXPECT_EQ((*px)[(16 * 32 + 16) * 4 + 1], 255);
  EXPECT_EQ((*px)[(1 * 32 + 1) * 4 + 3], 0);
}

TEST(GpuQueries, ResolveOutOfBoundsIsAValidationError) {
  ZARN_NEED_GPU(ctx);
  if (!(device_features(ctx->device) & kFeatureTimestampQuery)) GTEST_SKIP() << "no timestamp queries";
  QuerySet set = create_query_set(ctx->device, QuerySetDescriptor{"q", 2});
  Buffer resolved = create_buffer(ctx->device, BufferDescriptor{"times", 256, kBufferQueryResolve});
  push_error_scope(ctx->device, ErrorType::Validation);
  CommandEncoder enc = create_command_encoder(ctx->device);
  // Two queries starting at 1 would reach query 2, but the set ends at query 1.
  resolve_query_set(enc, set, 1, 2, resolved, 0);
  encoder_finish(enc);
  std::optional<GpuError> e = pop_error_scope(ctx->device);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "query resolve out of bounds");
}

}  // namespace
}  // namespace zarn::gpu_query_test
