// New textures read as zeros wherever nothing has written them: the zeroing waits for the first
// submission that uses a texture, and is left out only for what that use clears itself.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/objects.h"
#include "zarn/src/gpu/pick.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::gpu::texture_zero_test {
namespace {

constexpr uint32_t kSide = 4;
constexpr uint32_t kRowBytes = 256;

void submit(const GpuContext& ctx, CommandEncoder& enc) {
  CommandBuffer cb = encoder_finish(enc);
  ASSERT_NE(queue_submit(ctx.device, std::span<const CommandBuffer>(&cb, 1)), 0u);
}

// One layer of one mip, RGBA8, as rows of kSide pixels.
std::vector<uint8_t> read(const GpuContext& ctx, const Texture& t, uint32_t mip, uint32_t layer) {
  const uint32_t side = std::max(kSide >> mip, 1u);
  Buffer out = create_buffer(ctx.device, BufferDescriptor{"readback", uint64_t{kRowBytes} * side,
                                                          kBufferMapRead | kBufferCopyDst, false});
  CommandEncoder enc = create_command_encoder(ctx.device, "readback");
  copy_texture_to_buffer(enc, TextureCopyPlace{t, mip, 0, 0, layer}, BufferCopyLayout{out, 0, kRowBytes, side}, side,
                         side);
  submit(ctx, enc);
  bool mapped = false;
  buffer_map_async(out, [&mapped](bool ok) { mapped = ok; });
  device_poll(ctx.device, true);
  EXPECT_TRUE(mapped);
  std::vector<uint8_t> px(size_t{side} * side * 4);
  if (!mapped) return px;
  for (uint32_t y = 0; y < side; ++y)
    std::memcpy(px.data() + size_t{y} * side * 4, buffer_mapped_range(out) + size_t{y} * kRowBytes, size_t{side} * 4);
  buffer_unmap(out);
  return px;
}

Texture target(const GpuContext& ctx, uint32_t side, uint32_t layers = 1, uint32_t mips = 1) {
  return create_texture(ctx.device, TextureDescriptor{"target", side, side, layers, mips, 1, TextureFormat::Rgba8Unorm,
                                                      kTextureRenderAttachment | kTextureCopySrc});
}

void clear_pass(CommandEncoder& enc, std::vector<TextureView> views) {
  RenderPassDescriptor d;
  d.label = "clear";
  for (TextureView& v : views) d.color_attachments.push_back({std::move(v), LoadClear{{1, 0, 0, 1}}, true});
  RenderPass pass = begin_render_pass(enc, d);
  pass_end(pass);
}

bool all(const std::vector<uint8_t>& px, uint32_t value) {
  for (size_t i = 0; i < px.size(); i += 4) {
    uint32_t v;
    std::memcpy(&v, px.data() + i, 4);
    if (v != value) return false;
  }
  return true;
}

constexpr uint32_t kRed = 0xff0000ffu;  // RGBA8 bytes ff 00 00 ff, little-endian

// Textures of one shape cleared red in every mip and layer and freed: new ones of that shape may
// well be given their memory.
void leave_red_behind(const GpuContext& ctx, uint32_t side, uint32_t layers = 1, uint32_t mips = 1) {
  {
    std::vector<Texture> old;
    CommandEncoder enc = create_command_encoder(ctx.device, "old");
    for (int i = 0; i < 16; ++i) {
      old.push_back(target(ctx, side, layers, mips));
      for (uint32_t m = 0; m < mips; ++m)
        for (uint32_t l = 0; l < layers; ++l) clear_pass(enc, {create_view(old.back(), TextureViewDescriptor{"", m, 1, l, 1})});
    }
    submit(ctx, enc);
    device_poll(ctx.device, true);
  }
  device_poll(ctx.device, true);
}

// A texture made before a submission that does not use it is zeroed when one does, and its
// first read sees zeros, not what the memory it was given held.
TEST(GpuTextureZero, ATextureIsZeroedByTheSubmissionThatFirstUsesIt) {
  ZARN_NEED_GPU(ctx);
  constexpr int kCount = 16;
  leave_red_behind(*ctx, kSide);
  std::vector<Texture> fresh;
  for (int i = 0; i < kCount; ++i) fresh.push_back(target(*ctx, kSide));
  Buffer other = create_buffer(ctx->device, BufferDescriptor{"other", 256, kBufferCopyDst | kBufferCopySrc, false});
  CommandEncoder enc = create_command_encoder(ctx->device, "unrelated");
  copy_buffer_to_buffer(enc, other, 0, other, 128, 128);
  submit(*ctx, enc);
  for (int i = 0; i < kCount; ++i) EXPECT_TRUE(all(read(*ctx, fresh[i], 0, 0), 0)) << "texture " << i;
}

// What a first pass clears needs no zeroing; what it leaves is still zeroed: the other mips and
// layers, and the parts of a larger second attachment outside the first's size.
TEST(GpuTextureZero, AFirstClearTakesThePlaceOfTheZeroingOnlyWhereItReaches) {
  ZARN_NEED_GPU(ctx);
  {
    Texture t = target(*ctx, kSide);
    CommandEncoder enc = create_command_encoder(ctx->device, "whole");
    clear_pass(enc, {create_view(t)});
    submit(*ctx, enc);
    EXPECT_TRUE(all(read(*ctx, t, 0, 0), kRed));
  }
  {
    leave_red_behind(*ctx, kSide, 1, 2);
    Texture t = target(*ctx, kSide, 1, 2);
    CommandEncoder enc = create_command_encoder(ctx->device, "mip 0");
    clear_pass(enc, {create_view(t, TextureViewDescriptor{"", 0, 1})});
    submit(*ctx, enc);
    EXPECT_TRUE(all(read(*ctx, t, 0, 0), kRed));
    EXPECT_TRUE(all(read(*ctx, t, 1, 0), 0)) << "the mip no pass drew";
  }
  {
    leave_red_behind(*ctx, kSide, 2);
    Texture t = target(*ctx, kSide, 2);
    CommandEncoder enc = create_command_encoder(ctx->device, "layer 0");
    clear_pass(enc, {create_view(t, TextureViewDescriptor{"", 0, 0, 0, 1})});
    submit(*ctx, enc);
    EXPECT_TRUE(all(read(*ctx, t, 0, 0), kRed));
    EXPECT_TRUE(all(read(*ctx, t, 0, 1), 0)) << "the layer no pass drew";
  }
  {
    leave_red_behind(*ctx, kSide);
    Texture small = target(*ctx, kSide / 2), large = target(*ctx, kSide);
    CommandEncoder enc = create_command_encoder(ctx->device, "two sizes");
    clear_pass(enc, {create_view(small), create_view(large)});
    submit(*ctx, enc);
    const std::vector<uint8_t> px = read(*ctx, large, 0, 0);
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) {
        uint32_t v;
        std::memcpy(&v, px.data() + (size_t{y} * kSide + x) * 4, 4);
        EXPECT_EQ(v, x < kSide / 2 && y < kSide / 2 ? kRed : 0u) << x << "," << y;
      }
  }
}

// On a CPU device a new texture's memory is present before any write: its first use does not
// fault its pages in one at a time.
TEST(GpuTextureZero, ANewTexturesPagesArePresentOnACpuDevice) {
  ZARN_NEED_GPU(ctx);
  if (adapter_info(ctx->adapter).device_type != DeviceType::Cpu) GTEST_SKIP() << "not a CPU device";
  Texture t = target(*ctx, 512);
  ASSERT_TRUE(t->valid());
  DeviceObj& d = *ctx->device;
  void* p = nullptr;
  ASSERT_EQ(d.fns.vkMapMemory(d.device, t->memory, 0, VK_WHOLE_SIZE, 0, &p), VK_SUCCESS);
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + 512 * 512 * 4) & ~(page - 1);
  std::vector<unsigned char> present((end - begin) / page);
  ASSERT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, present.data()), 0);
  size_t missing = 0;
  for (unsigned char c : present) missing += (c & 1) ? 0 : 1;
  d.fns.vkUnmapMemory(d.device, t->memory);
  EXPECT_EQ(missing, 0u) << "of " << present.size() << " pages";
}

}  // namespace
}  // namespace zarn::gpu::texture_zero_test
