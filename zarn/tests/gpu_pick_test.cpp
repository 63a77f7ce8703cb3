/*
 * Runs the adapter choice against a fake backend, so that no GPU is needed and every answer is set
 * by the test. Each choice takes the wishes in a PickEnv, asks the backend for adapters and
 * devices, and returns an index into the fake's list along with a reason. A PickState remembers
 * what has been printed, which is why most tests start from a fresh one. The messages on stderr
 * are compared whole, so a change of wording shows up here. The last tests cover the process
 * environment, the device limits and the reporting of uncaptured errors.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "zarn/src/gpu/pick.h"

namespace zarn::gpu::gpu_pick_test {
namespace {

// Sets just the fields the tests vary, plus a fixed driver name that shows up in the expected GPU
// lines.
PickAdapter adapter(std::string name, DeviceType type, bool present = true, bool transparent = false) {
  PickAdapter a;
  a.info.name = std::move(name);
  a.info.device_type = type;
  a.info.driver = "drv";
  a.can_present = present;
  a.transparent = transparent;
  return a;
}

// The interface over a list: power requests rank like the real one, devices fail on demand.
struct FakeGpu {
  std::vector<PickAdapter> list;
  // Positions in list, the same indices that request_by_power returns and request_device takes.
  std::set<size_t> failing;
  // This and devices_asked log the calls in order, so a test can check what was tried as well as
  // what was chosen.
  std::vector<PowerPreference> power_asked;
  std::vector<size_t> devices_asked;
  bool has_surface = false;

  // The callbacks capture this, so the FakeGpu must stay where it is for as long as the backend is
  // in use.
  PickBackend backend() {
    PickBackend b;
    b.enumerate = [this] { return list; };
    // The lowest rank wins, and on a tie the earlier adapter stays because the comparison is
    // strict. For high performance a discrete GPU gets rank -1, ahead of the other types: with
    // {intel, geforce} the answer is 1.
    b.request_by_power = [this](PowerPreference p) -> Result<size_t> {
      power_asked.push_back(p);
      int best = -1, rank = 99;
      for (size_t i = 0; i < list.size(); ++i) {
        // With a surface, adapters that cannot present are passed over before they are ranked.
        if (has_surface && !list[i].can_present) continue;
        int r = device_type_rank(list[i].info.device_type);
        if (p == PowerPreference::HighPerformance && list[i].info.device_type == DeviceType::DiscreteGpu) r = -1;
        // High performance without a discrete GPU in the list is an error, not a fall back to the
        // best of the rest. This gives the table below its case of a power request that finds
        // nothing.
        if (p == PowerPreference::HighPerformance && list[i].info.device_type != DeviceType::DiscreteGpu &&
            std::none_of(list.begin(), list.end(),
                         [](const PickAdapter& a) { return a.info.device_type == DeviceType::DiscreteGpu; }))
          return error("no high-performance adapter");
        if (r < rank) {
          rank = r;
          best = static_cast<int>(i);
        }
      }
      // Reached when the list is empty or no adapter in it can present to the surface.
      if (best < 0) return error("no adapter");
      return static_cast<size_t>(best);
    };
    b.request_device = [this](size_t i) -> Status {
      // Logged before the failure check, so refused attempts are counted too.
      devices_asked.push_back(i);
      if (failing.count(i)) return error("out of luck");
      return {};
    };
    return b;
  }
};

// The table fills these by position, so their order matters. chosen and failing are indices into
// adapters, and stderr_text is the entire expected output: an empty string means that nothing may
// be printed.
struct PickCase {
  const char* what;
  std::vector<PickAdapter> adapters;
  PickEnv env;
  bool surface;
  bool transparency;
  std::set<size_t> failing;
  size_t chosen;
  PickReason reason;
  std::string stderr_text;
};

TEST(GpuPick, ChoiceTable) {
  const PickAdapter intel = adapter("Intel(R) UHD Graphics 620", DeviceType::IntegratedGpu);
  const PickAdapter geforce = adapter("NVIDIA GeForce RTX 3060", DeviceType::DiscreteGpu);
  const PickAdapter geforce_no_present = adapter("NVIDIA GeForce RTX 3060", DeviceType::DiscreteGpu, false);
  const PickAdapter geforce_clear = adapter("NVIDIA GeForce RTX 3060", DeviceType::DiscreteGpu, true, true);
  const PickAdapter llvmpipe = adapter("llvmpipe (LLVM 15.0.6, 256 bits)", DeviceType::Cpu, true, false);
  auto env = [](std::optional<std::string> name, std::optional<std::string> power,
                std::optional<std::string> comp = std::nullopt) {
    PickEnv e;
    e.adapter_name = std::move(name);
    e.power = std::move(power);
    e.compositor_gpu = std::move(comp);
    return e;
  };
  // Shared by the three cases that end on this adapter through the name variable, including those
  // where the name is empty.
  const std::string line_geforce_name =
      "zarn: GPU \"NVIDIA GeForce RTX 3060\" (zarn-vk, Vulkan, DiscreteGpu, drv): ZARN_GPU_ADAPTER\n";
  const std::vector<PickCase> cases = {
      {"name in any case", {intel, geforce}, env("geforce", {}), true, false, {}, 1, PickReason::AdapterName,
       line_geforce_name},
      {"name never picks an adapter that cannot present",
       {intel, geforce_no_present},
       env("GeForce", {}),
       true,
       false,
       {},
       0,
       PickReason::LowestPower,
       "zarn: no GPU adapter matches ZARN_GPU_ADAPTER=\"GeForce\"; choosing as usual\n"
       "zarn: GPU \"Intel(R) UHD Graphics 620\" (zarn-vk, Vulkan, IntegratedGpu, drv): lowest power\n"},
      {"empty name takes the first eligible", {geforce, intel}, env("", {}), false, false, {}, 0,
       PickReason::AdapterName, line_geforce_name},
      {"unmatched name with one GPU prints no GPU line",
       {llvmpipe},
       env("q\"x\\", {}),
       false,
       false,
       {},
       0,
       PickReason::LowestPower,
       "zarn: no GPU adapter matches ZARN_GPU_ADAPTER=\"q\\\"x\\\\\"; choosing as usual\n"},
      {"power HIGH asks for high performance", {intel, geforce}, env({}, "HIGH"), false, false, {}, 1,
       PickReason::PowerPreference, ""},
      {"power fast is ignored", {intel, geforce}, env({}, "fast"), false, false, {}, 0, PickReason::LowestPower, ""},
      {"power with no such adapter goes on as usual",
       {intel, llvmpipe},
       env({}, "high"),
       false,
       false,
       {},
       0,
       PickReason::LowestPower,
       "zarn: no GPU adapter for ZARN_GPU_POWER=\"high\" (no high-performance adapter); choosing as usual\n"},
      {"compositor's GPU even when discrete",
       {intel, geforce},
       env({}, {}, "nvidia geforce rtx 3060"),
       true,
       false,
       {},
       1,
       PickReason::CompositorGpu,
       "zarn: GPU \"NVIDIA GeForce RTX 3060\" (zarn-vk, Vulkan, DiscreteGpu, drv): the compositor's GPU; "
       "compositor on nvidia geforce rtx 3060\n"},
      {"transparency moves a free choice", {intel, geforce_clear}, env({}, {}), true, true, {}, 1,
       PickReason::LowestPower, ""},
      {"transparency never moves to the CPU", {intel, llvmpipe}, env({}, {}), true, true, {}, 0,
       PickReason::LowestPower, ""},
      {"a forced choice keeps its adapter", {geforce, geforce_clear}, env("", {}), true, true, {}, 0,
       PickReason::AdapterName, line_geforce_name},
      {"device failure falls back",
       {intel, geforce},
       env({}, {}),
       false,
       false,
       {0},
       1,
       PickReason::LowestPower,
       "zarn: Intel(R) UHD Graphics 620 (Vulkan) made no device (out of luck); using NVIDIA GeForce RTX 3060\n"},
  };
  for (const PickCase& c : cases) {
    // A new fake and a new state for each case: lines already printed for one case must not
    // silence those of the next.
    FakeGpu gpu;
    gpu.list = c.adapters;
    gpu.failing = c.failing;
    // Has to agree with the surface flag passed to choose_adapter, or the fake would rank adapters
    // that the choice rules out.
    gpu.has_surface = c.surface;
    PickBackend b = gpu.backend();
    PickState state;
    ::testing::internal::CaptureStderr();
    Result<PickChoice> r = choose_adapter(c.env, c.surface, c.transparency, b, state);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Stops the whole table, since the result below cannot be read without a value; the other
    // checks let the remaining cases run.
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    EXPECT_EQ(r->adapter, c.chosen) << c.what;
    EXPECT_EQ(r->reason, c.reason) << c.what;
    EXPECT_EQ(err, c.stderr_text) << c.what;
  }
}

TEST(GpuPick, PowerVariableCaseAndAllDevicesFailing) {
  FakeGpu gpu;
  gpu.list = {adapter("A", DeviceType::IntegratedGpu), adapter("B", DeviceType::DiscreteGpu)};
  gpu.failing = {0, 1};
  PickBackend b = gpu.backend();
  PickState state;
  PickEnv e;
  // Mixed case is accepted. The backend is asked for low power once, and when that device fails
  // the remaining adapter is tried without a second power request. With both refused, the device
  // error itself is returned.
  e.power = "Low";
  Result<PickChoice> r = choose_adapter(e, false, false, b, state);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "out of luck");
  EXPECT_EQ(gpu.power_asked, std::vector<PowerPreference>{PowerPreference::LowPower});
  EXPECT_EQ(gpu.devices_asked, (std::vector<size_t>{0, 1}));
}

TEST(GpuPick, GpuLineOncePerProcessState) {
  FakeGpu gpu;
  gpu.list = {adapter("A", DeviceType::IntegratedGpu)};
  PickState state;
  PickEnv e;
  // Asks for the GPU line even for a free choice with a single adapter, which prints none in the
  // table above.
  e.gpu_log = true;
  std::string lines;
  // Both rounds share the state and their output is joined, so the single expected line shows that
  // the second choice printed nothing.
  for (int i = 0; i < 2; ++i) {
    PickBackend b = gpu.backend();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(choose_adapter(e, false, false, b, state).ok());
    lines += ::testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(lines, "zarn: GPU \"A\" (zarn-vk, Vulkan, IntegratedGpu, drv): lowest power\n");
}

// A log variable of "0" counts as off. The power variable is not set here, so the test relies on a
// process that starts without one.
TEST(GpuPick, EnvironmentAndCompositorName) {
  setenv(kAdapterNameVar, "Intel", 1);
  setenv(kGpuLogVar, "0", 1);
  set_compositor_gpu_name("AMD Radeon RX 6600");
  PickEnv e = pick_env_from_process();
  EXPECT_EQ(e.adapter_name, std::optional<std::string>("Intel"));
  EXPECT_FALSE(e.power);
  EXPECT_FALSE(e.gpu_log);
  EXPECT_EQ(e.compositor_gpu, std::optional<std::string>("AMD Radeon RX 6600"));
  // The compositor's name and the variables belong to the whole process, so they are cleared again
  // for the tests that follow. The last check shows that nullopt removes the name.
  set_compositor_gpu_name(std::nullopt);
  unsetenv(kAdapterNameVar);
  unsetenv(kGpuLogVar);
  EXPECT_FALSE(pick_env_from_process().compositor_gpu);
}

// An adapter with 4 colour attachments gets the smaller set of limits, such as uniform bindings of
// 16384 bytes in place of 65536. Its texture size and offset alignment are passed on from the
// adapter. Default limits give the full set with 8 attachments.
TEST(GpuPick, ReducedLimitsForSmallAdapters) {
  Limits adapter_limits;
  adapter_limits.max_color_attachments = 4;
  adapter_limits.max_texture_dimension_2d = 16384;
  adapter_limits.min_uniform_buffer_offset_alignment = 64;
  Limits l = device_limits_for(adapter_limits, false);
  EXPECT_EQ(l.max_color_attachments, 4u);
  EXPECT_EQ(l.max_uniform_buffer_binding_size, 16384u);
  EXPECT_EQ(l.max_inter_stage_shader_variables, 15u);
  EXPECT_EQ(l.max_compute_workgroup_storage_size, 16352u);
  EXPECT_EQ(l.max_storage_buffers_per_shader_stage, 4u);
  EXPECT_EQ(l.max_buffers_and_acceleration_structures_per_shader_stage, 24u);
  EXPECT_EQ(l.max_texture_dimension_2d, 16384u);
  EXPECT_EQ(l.min_uniform_buffer_offset_alignment, 64u);
  Limits full = device_limits_for(Limits{}, false);
  EXPECT_EQ(full.max_color_attachments, 8u);
  EXPECT_EQ(full.max_uniform_buffer_binding_size, 65536u);
  EXPECT_EQ(full.max_non_sampler_bindings, 65536u);
}

// The record prints each distinct message once, up to 16. The repeated e3 gives no line, the
// seventeenth distinct message, e16, gives the closing notice in place of its own text, and after
// that both new and old messages are silent.
TEST(GpuPick, SixteenDistinctUncapturedErrors) {
  UncapturedErrors record;
  for (int i = 0; i < 16; ++i) {
    std::optional<std::string> line = uncaptured_error_line(record, GpuError{ErrorType::Validation, "e" + std::to_string(i)});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "a GPU error went uncaptured: e" + std::to_string(i));
  }
  EXPECT_FALSE(uncaptured_error_line(record, GpuError{ErrorType::Validation, "e3"}));
  EXPECT_EQ(uncaptured_error_line(record, GpuError{ErrorType::Validation, "e16"}),
            "16 distinct GPU errors went uncaptured; further uncaptured GPU errors are not shown");
  EXPECT_FALSE(uncaptured_error_line(record, GpuError{ErrorType::Validation, "e17"}));
  EXPECT_FALSE(uncaptured_error_line(record, GpuError{ErrorType::Validation, "e0"}));
  // A fresh record, because the first one has gone silent. An out-of-memory error is shown with a
  // fixed text, not with the message it carries.
  UncapturedErrors oom;
  EXPECT_EQ(uncaptured_error_line(oom, GpuError{ErrorType::OutOfMemory, "vkAllocateMemory failed"}),
            "a GPU error went uncaptured: Out of Memory");
}

}  // namespace
}  // namespace zarn::gpu::gpu_pick_test
