/*
 * Checks adapter choice, device creation, submission and window surfaces against the machine's
 * real Vulkan driver, and skips where no device or display is found. Driver failures are produced
 * by arming a fault at a named site just before the call that should meet it; what is left armed
 * is dropped with clear_faults() so that it does not reach later calls. Messages are checked by
 * capturing stderr around the call. The case without any driver runs this same binary again as a
 * child process, because its environment has to differ from the parent's.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/objects.h"  // white-box: fault injection and the objects' insides
#include "zarn/src/gpu/pick.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/gpu/surface.h"
#include "zarn-base/src/trace_marks.h"

namespace zarn::gpu::gpu_probe_test {
namespace {

// Runs this test binary again with one filter and returns its stdout and stderr together. `env` is
// a prefix of shell assignments, and `filter` goes to the shell unquoted, so it should be a plain
// test name. If the child cannot be started the result is empty, which fails the caller's search
// for a passed test.
std::string run_child(const std::string& filter, const std::string& env) {
  // The parent's pid is written into the path because /proc/self/exe would name the shell that
  // popen starts, not this binary.
  std::string cmd = env + " ZARN_TEST_CHILD=1 /proc/" + std::to_string(getpid()) +
                    "/exe --gtest_filter=" + filter + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(GpuProbe, LineForTheMachinesAdapter) {
  Result<Instance> inst = shared_gpu_instance();
  if (!inst || enumerate_adapters(*inst).empty()) GTEST_SKIP() << "no Vulkan device";
  // The variable is set just around the pick and removed before the first ASSERT, so a failing
  // pick does not leave it set for later tests.
  setenv(kGpuLogVar, "1", 1);
  ::testing::internal::CaptureStderr();
  Result<GpuContext> ctx = pick_gpu_adapter(*inst, nullptr, 0, 0, false);
  std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv(kGpuLogVar);
  ASSERT_TRUE(ctx.ok()) << ctx.error();
  // The driver part is optional. A full line looks like: zarn: GPU "name" (zarn-vk, Vulkan, Cpu,
  // llvmpipe): lowest power.
  const std::regex line(R"(zarn: GPU "[^"]+" \(zarn-vk, Vulkan, \w+(, [^)]+)?\): lowest power\n)");
  EXPECT_NE(err.find("zarn: GPU \""), std::string::npos) << err;
  std::smatch m;
  // Drops whatever a driver or loader wrote ahead of the line. regex_match then has to cover all
  // the rest, so further output after the line fails the test too.
  const std::string own = err.substr(err.find("zarn: GPU"));
  EXPECT_TRUE(std::regex_match(own, line)) << own;
  const TraceSnapshot marks = trace_snapshot();
  auto marked = [&](const char* name) {
    return std::any_of(marks.marks.begin(), marks.marks.end(), [&](const TraceMarkEntry& m) { return m.name == name; });
  };
  EXPECT_TRUE(marked("gpu.adapter"));
  EXPECT_TRUE(marked("gpu.device"));
  EXPECT_TRUE(trace_text_recorded("adapter"));
  // The exact ending is known for this driver alone; on others the pattern above has to do.
  if (ctx->adapter->info.driver == "llvmpipe") {
    EXPECT_NE(own.find("llvmpipe"), std::string::npos);
    EXPECT_NE(own.find("(zarn-vk, Vulkan, Cpu, llvmpipe)"), std::string::npos) << own;
  }
  // ZARN_GPU_LOG=0 asks for no line; the line is also printed once per process only.
  setenv(kGpuLogVar, "1", 1);
  ::testing::internal::CaptureStderr();
  Result<GpuContext> again = pick_gpu_adapter(*inst, nullptr, 0, 0, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("zarn: GPU"), std::string::npos);
  unsetenv(kGpuLogVar);
}

// Does its work when ZARN_TEST_CHILD is set, as run_child() does; in a normal run of the whole
// binary it skips, because a device may well be there.
TEST(GpuProbe, ChildWithoutVulkanDevice) {
  if (!std::getenv("ZARN_TEST_CHILD")) GTEST_SKIP() << "runs as a child of WithoutVulkanTheProgramGoesOn";
  Result<Instance> inst = shared_gpu_instance();
  // With no driver, the instance itself may fail or it may come up without adapters. Either way
  // the reason is reported, since the parent accepts both wordings.
  if (!inst) {
    report_gpu_unavailable(inst.error());
    return;
  }
  Result<GpuContext> ctx = pick_gpu_adapter(*inst, nullptr, 0, 0, false);
  ASSERT_FALSE(ctx.ok());
  report_gpu_unavailable(ctx.error());
  // Reported a second time on purpose: the parent counts exactly one line, so the repeat must stay
  // silent.
  report_gpu_unavailable(ctx.error());
}

TEST(GpuProbe, WithoutVulkanTheProgramGoesOn) {
  // The Vulkan loader takes its list of driver manifests from VK_ICD_FILENAMES, so a path that
  // does not exist leaves it without drivers. A separate process is needed because this one may
  // already hold its shared instance.
  const std::string out = run_child("GpuProbe.ChildWithoutVulkanDevice", "VK_ICD_FILENAMES=/nonexistent.json");
  // Also rules out a skipped child: gtest does not count a skipped test as passed.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  // Either the loader makes no instance without a driver, or the instance finds no adapter.
  const std::regex line(R"(zarn: no GPU \((vkCreateInstance failed: VK_ERROR_INCOMPATIBLE_DRIVER|no GPU adapter found)\); the GPU paths are off\n)");
  const auto begin = std::sregex_iterator(out.begin(), out.end(), line);
  EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 1) << out;
}

TEST(GpuFaults, DeviceLostOnSubmit) {
  Result<Instance> inst = shared_gpu_instance();
  if (!inst || enumerate_adapters(*inst).empty()) GTEST_SKIP() << "no Vulkan device";
  Result<GpuContext> ctx = pick_gpu_adapter(*inst, nullptr, 0, 0, false);
  ASSERT_TRUE(ctx.ok());
  // Made before the fault is armed, so the buffer itself is good and the failed mapping below is
  // due to the loss.
  Buffer b = create_buffer(ctx->device, BufferDescriptor{"readback", 256, kBufferMapRead | kBufferCopyDst});
  inject_fault(FaultSite::Submit, VK_ERROR_DEVICE_LOST);
  ::testing::internal::CaptureStderr();
  CommandEncoder enc = create_command_encoder(ctx->device);
  CommandBuffer cb = encoder_finish(enc);
  // Submission number 0 means nothing was submitted; the loss is reported through stderr and the
  // context's flag instead.
  EXPECT_EQ(queue_submit(ctx->device, std::span<const CommandBuffer>(&cb, 1)), 0u);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Compared whole, so a second message or a repeated one would fail.
  EXPECT_EQ(err, "zarn: the GPU device was lost (Unknown): vkQueueSubmit failed: VK_ERROR_DEVICE_LOST\n");
  EXPECT_TRUE(ctx->device_lost->load());
  // Nothing completes on a lost device: mappings learn so instead of waiting forever.
  std::optional<bool> mapped;
  buffer_map_async(b, [&](bool ok) { mapped = ok; });
  // A waiting poll has to return here although no GPU work will ever finish, and it must run the
  // callback with false.
  device_poll(ctx->device, true);
  EXPECT_EQ(mapped, std::optional<bool>(false));
  clear_faults();
}

// A CPU adapter is chosen without its device, which is made once asked for as the choice makes
// it: the same features, a failure in the device's words, and its loss heard by the context.
// Another adapter comes with its device.
TEST(GpuFaults, ACpuAdaptersDeviceIsMadeOnceAskedFor) {
  Result<Instance> inst = shared_gpu_instance();
  if (!inst || enumerate_adapters(*inst).empty()) GTEST_SKIP() << "no Vulkan device";
  std::vector<std::string> heard;
  // The callback may hear of several adapters; the last name it gets must be that of the adapter
  // finally chosen.
  Result<GpuContext> ctx = pick_gpu_adapter_cpu_later(*inst, 0, 0, [&](const AdapterInfo& a) { heard.push_back(a.name); });
  ASSERT_TRUE(ctx.ok()) << ctx.error();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), adapter_info(ctx->adapter).name);
  const bool cpu = adapter_info(ctx->adapter).device_type == DeviceType::Cpu;
  // The device is missing exactly when the adapter is a CPU one.
  EXPECT_EQ(static_cast<bool>(ctx->device), !cpu);
  if (cpu) {
    // The fault is spent on one call. The failure must leave the context without a device but
    // still usable, because the same call is made again below and has to succeed.
    inject_fault(FaultSite::CreateDevice, VK_ERROR_INITIALIZATION_FAILED);
    Status failed = gpu_context_make_device(*ctx, 0, 0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "vkCreateDevice failed: VK_ERROR_INITIALIZATION_FAILED");
    EXPECT_FALSE(ctx->device);
  }
  ASSERT_TRUE(gpu_context_make_device(*ctx, 0, 0));
  ASSERT_TRUE(ctx->device);
  const Device made = ctx->device;
  // Asking again succeeds and keeps the device that is there; a replacement would strand objects
  // made on the first.
  EXPECT_TRUE(gpu_context_make_device(*ctx, 0, 0));
  EXPECT_EQ(ctx->device, made);
  // A context picked the ordinary way serves as the yardstick for features and limits, and later
  // as the bystander that must not hear of the other device's loss.
  Result<GpuContext> whole = pick_gpu_adapter(*inst, nullptr, 0, 0, false);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(device_features(ctx->device), device_features(whole->device));
  EXPECT_EQ(device_limits(ctx->device).max_texture_dimension_2d, device_limits(whole->device).max_texture_dimension_2d);

  inject_fault(FaultSite::Submit, VK_ERROR_DEVICE_LOST);
  ::testing::internal::CaptureStderr();
  CommandEncoder enc = create_command_encoder(ctx->device);
  CommandBuffer cb = encoder_finish(enc);
  EXPECT_EQ(queue_submit(ctx->device, std::span<const CommandBuffer>(&cb, 1)), 0u);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ctx->device_lost->load());
  EXPECT_FALSE(whole->device_lost->load());
  clear_faults();
}

// A command buffer whose preamble cannot be made is not run, so it is not marked submitted and
// its mappings wait; a later submit runs it.
TEST(GpuFaults, APreambleThatCannotBeMadeSubmitsNothing) {
  Result<Instance> inst = shared_gpu_instance();
  if (!inst || enumerate_adapters(*inst).empty()) GTEST_SKIP() << "no Vulkan device";
  Result<GpuContext> ctx = pick_gpu_adapter(*inst, nullptr, 0, 0, false);
  ASSERT_TRUE(ctx.ok());
  const Device& dev = ctx->device;
  std::vector<uint8_t> bytes(256);
  // Since 7 is odd, the 256 values are all different (byte 37 is 259 mod 256 = 3), so a shifted or
  // missing copy cannot match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  Buffer src = create_buffer(dev, BufferDescriptor{"src", 256, kBufferCopySrc | kBufferCopyDst});
  queue_write_buffer(dev, src, 0, bytes.data(), bytes.size());
  Buffer dst = create_buffer(dev, BufferDescriptor{"readback", 256, kBufferMapRead | kBufferCopyDst});
  CommandEncoder enc = create_command_encoder(dev);
  copy_buffer_to_buffer(enc, src, 0, dst, 0, 256);
  CommandBuffer cb = encoder_finish(enc);
  std::optional<bool> mapped;
  // Asked for before the submit, so the mapping is already waiting when the submit fails.
  buffer_map_async(dst, [&](bool ok) { mapped = ok; });

  // The scope catches the error so that it can be read back by pop_error_scope() instead of going
  // uncaptured.
  push_error_scope(dev, ErrorType::OutOfMemory);
  // Armed after encoder_finish(), so the allocation that fails is one the submit makes, not the
  // encoder's own.
  inject_fault(FaultSite::AllocateCommandBuffer, VK_ERROR_OUT_OF_DEVICE_MEMORY);
  EXPECT_EQ(queue_submit(dev, std::span<const CommandBuffer>(&cb, 1)), 0u);
  std::optional<GpuError> e = pop_error_scope(dev);
  clear_faults();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "vkAllocateCommandBuffers failed: VK_ERROR_OUT_OF_DEVICE_MEMORY");
  // Even a waiting poll must leave `mapped` empty: neither true, as the copy has not run, nor
  // false, as the device is not lost.
  device_poll(dev, true);
  EXPECT_FALSE(mapped) << "the copy did not run: its mapping must not report done";

  // The very same command buffer goes in again, which works only if the failed submit did not use
  // it up.
  EXPECT_NE(queue_submit(dev, std::span<const CommandBuffer>(&cb, 1)), 0u);
  device_poll(dev, true);
  ASSERT_EQ(mapped, std::optional<bool>(true));
  ASSERT_NE(buffer_mapped_range(dst), nullptr);
  EXPECT_EQ(std::memcmp(buffer_mapped_range(dst), bytes.data(), bytes.size()), 0);
}

// A hidden window for the surface tests. `window` stays null when there is no display or SDL
// fails, and the tests skip on that.
struct Window {
  SDL_Window* window = nullptr;
  Window() {
    // DISPLAY is checked first, so SDL is not even started on a machine without an X display.
    if (!std::getenv("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    window = SDL_CreateWindow("zarn gpu test", 0, 0, 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
  }
  ~Window() {
    // The window has to go before the video subsystem it belongs to.
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

TEST(GpuFaults, UncapturedErrorsOfAWindowedContext) {
  // Declared first so that it is destroyed last, after the surface and the context that depend on
  // the window.
  Window w;
  if (!w.window) GTEST_SKIP() << "no display: " << SDL_GetError();
  Result<Instance> inst = shared_gpu_instance();
  ASSERT_TRUE(inst.ok());
  Result<Surface> surface = create_surface(*inst, w.window);
  ASSERT_TRUE(surface.ok()) << surface.error();
  Result<GpuContext> ctx = pick_gpu_adapter(*inst, *surface, 0, 0, false);
  ASSERT_TRUE(ctx.ok()) << ctx.error();
  EXPECT_TRUE(surface_supported(*ctx, *surface, 0, 0, false));

  ::testing::internal::CaptureStderr();
  inject_fault(FaultSite::CreateBuffer, VK_ERROR_OUT_OF_DEVICE_MEMORY);
  Buffer a = create_buffer(ctx->device, BufferDescriptor{"a", 64, kBufferUniform});
  // The count of 2 makes both b and c fail.
  inject_fault(FaultSite::CreateBuffer, VK_ERROR_INITIALIZATION_FAILED, 2);
  Buffer b = create_buffer(ctx->device, BufferDescriptor{"b", 64, kBufferUniform});
  Buffer c = create_buffer(ctx->device, BufferDescriptor{"c", 64, kBufferUniform});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(a->valid());
  EXPECT_FALSE(c->valid());
  // Three failures but two lines: the out-of-memory error has a fixed wording, and the message
  // that b and c share is printed once.
  EXPECT_EQ(err,
            "zarn: a GPU error went uncaptured: Out of Memory\n"
            "zarn: a GPU error went uncaptured: vkCreateBuffer failed: VK_ERROR_INITIALIZATION_FAILED\n");
  // A captured error does not reach the handler.
  ::testing::internal::CaptureStderr();
  push_error_scope(ctx->device, ErrorType::Internal);
  // No pipeline is made here, so this fault stays armed and unused. It shows that sites are kept
  // apart: the buffer must fail by its own fault.
  inject_fault(FaultSite::CreatePipeline, VK_ERROR_UNKNOWN);
  inject_fault(FaultSite::CreateBuffer, VK_ERROR_UNKNOWN);
  Buffer d = create_buffer(ctx->device, BufferDescriptor{"d", 64, kBufferUniform});
  std::optional<GpuError> e = pop_error_scope(ctx->device);
  clear_faults();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(e);
  // VK_ERROR_UNKNOWN comes out under the general wording, not by its name.
  EXPECT_EQ(e->message, "vkCreateBuffer failed: VkResult error");
}

TEST(GpuSurface, ClearAndPresent) {
  // As in the test above, the window comes first so that it outlives the surface made from it.
  Window w;
  if (!w.window) GTEST_SKIP() << "no display: " << SDL_GetError();
  Result<Instance> inst = shared_gpu_instance();
  ASSERT_TRUE(inst.ok());
  Result<Surface> surface = create_surface(*inst, w.window);
  ASSERT_TRUE(surface.ok()) << surface.error();
  Result<GpuContext> ctx = pick_gpu_adapter(*inst, *surface, 0, 0, false);
  ASSERT_TRUE(ctx.ok()) << ctx.error();
  SurfaceCapabilities caps = surface_capabilities(*surface, ctx->adapter);
  ASSERT_FALSE(caps.formats.empty());
  SurfaceConfiguration config;
  // Any format the surface offers will do, as nothing but a clear is drawn.
  config.format = caps.formats.front();
  config.width = 64;
  config.height = 48;
  ASSERT_TRUE(surface_configure(*surface, ctx->device, config).ok());
  for (int frame = 0; frame < 3; ++frame) {
    SurfaceTexture st = surface_acquire(*surface);
    // A suboptimal image can still be drawn to and presented, so it counts as success.
    ASSERT_TRUE(st.status == AcquireStatus::Success || st.status == AcquireStatus::Suboptimal);
    CommandEncoder enc = create_command_encoder(ctx->device, "frame");
    RenderPassDescriptor desc;
    desc.label = "frame";
    // The pass has no draws; clearing on load is what fills the image.
    desc.color_attachments.push_back({create_view(st.texture), LoadClear{{0.2, 0.4, 0.6, 1.0}}});
    RenderPass pass = begin_render_pass(enc, desc);
    pass_end(pass);
    CommandBuffer cb = encoder_finish(enc);
    EXPECT_NE(queue_submit(ctx->device, std::span<const CommandBuffer>(&cb, 1)), 0u);
    surface_present(*surface);
  }
  // Waits for the three frames, so that the failures below start with no work in flight.
  device_poll(ctx->device, true);

  // Failed acquires come back as the statuses the surface statistics count.
  const std::pair<VkResult, AcquireStatus> failures[] = {{VK_TIMEOUT, AcquireStatus::Timeout},
                                                         {VK_ERROR_OUT_OF_DATE_KHR, AcquireStatus::Outdated},
                                                         {VK_ERROR_SURFACE_LOST_KHR, AcquireStatus::Lost}};
  // One fault per acquire. Each failure must give its own status and no texture, so there is
  // nothing to present afterwards.
  for (const auto& [result, status] : failures) {
    inject_fault(FaultSite::AcquireImage, result);
    SurfaceTexture st = surface_acquire(*surface);
    EXPECT_EQ(st.status, status);
    EXPECT_FALSE(st.texture);
  }
  clear_faults();
  // The faults were only simulated, so the surface must hand out an image again without being
  // configured anew, even after reporting itself lost.
  SurfaceTexture st = surface_acquire(*surface);
  EXPECT_TRUE(st.texture);
  surface_present(*surface);  // nothing rendered: the image is presented as it is
  device_poll(ctx->device, true);
}

}  // namespace
}  // namespace zarn::gpu::gpu_probe_test
