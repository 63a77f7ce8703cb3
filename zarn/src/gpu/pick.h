#pragma once
// Choosing the GPU adapter and creating the device a window or a headless run draws with.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/surface.h"

namespace zarn::gpu {

// The environment variables of the choice.
inline constexpr const char* kAdapterNameVar = "ZARN_GPU_ADAPTER";
inline constexpr const char* kPowerPreferenceVar = "ZARN_GPU_POWER";
inline constexpr const char* kGpuLogVar = "ZARN_GPU_LOG";

enum class PickReason : uint8_t { AdapterName = 0, PowerPreference = 1, CompositorGpu = 2, LowestPower = 4 };
const char* pick_reason_name(PickReason r);

// Device type rank when several adapters qualify.
int device_type_rank(DeviceType t);

// What the choice knows of one adapter.
struct PickAdapter {
  AdapterInfo info;
  bool can_present = true;  // to the surface; true without one
  bool transparent = false;  // the surface offers a transparent alpha mode with it
};

struct PickEnv {
  std::optional<std::string> adapter_name;
  std::optional<std::string> power;
  bool gpu_log = false;
  std::optional<std::string> compositor_gpu;
};

PickEnv pick_env_from_process();

// The window host tells the name of the GPU the desktop compositor renders with, once it knows
// it (absent when the compositor reports none); picks made after that prefer it.
void set_compositor_gpu_name(std::optional<std::string> name);

// The GPU interface as the choice uses it; the product's runs over Vulkan, tests over a list.
struct PickBackend {
  std::function<std::vector<PickAdapter>()> enumerate;
  // The index of the adapter the interface returns for the preference, or its error.
  std::function<Result<size_t>(PowerPreference)> request_by_power;
  // Creates the device on adapter `index`; the error text otherwise.
  std::function<Status(size_t)> request_device;
  std::function<void(const std::string&)> trace_mark;
  std::function<void(const std::string&, const std::string&)> trace_record_text;
};

// Process-wide state of the choice: the GPU line is printed once per process.
struct PickState {
  std::mutex lock;
  bool gpu_line_printed = false;
};
PickState& process_pick_state();

struct PickChoice {
  size_t adapter = 0;  // index into the enumeration
  PickReason reason = PickReason::LowestPower;
};

// The whole choice, lines included, over `backend`. On success the device exists on the chosen
// adapter (request_device succeeded for it).
Result<PickChoice> choose_adapter(const PickEnv& env, bool has_surface, bool wants_transparency, PickBackend& backend,
                                  PickState& state);

// The "zarn: GPU …" line without its newline.
std::string gpu_line(const AdapterInfo& info, PickReason reason, const std::optional<std::string>& compositor_gpu);

// Limits asked of a device on an adapter with `adapter` limits.
Limits device_limits_for(const Limits& adapter, bool immediates);

// The uncaptured-error record of a windowed context.
struct UncapturedErrors {
  std::mutex lock;
  std::vector<std::string> shown;
  bool muted = false;
};
inline constexpr size_t kMaxUncapturedShown = 16;
// The line to print for `e` (without newline), or none when it is muted or shown before.
std::optional<std::string> uncaptured_error_line(UncapturedErrors& record, const GpuError& e);
std::string device_lost_line(DeviceLostReason reason, const std::string& message);

// The process-wide instance for all backends.
Result<Instance> shared_gpu_instance();

// `trying`, when given, hears of each adapter the choice makes a device on, before it is made.
Result<GpuContext> pick_gpu_adapter(const Instance& instance, const Surface& surface, uint64_t native_features,
                                    uint32_t features, bool wants_transparency,
                                    const std::function<void(const AdapterInfo&)>& trying = nullptr);

// The same without a surface, except that a CPU adapter is chosen without its device, which
// `gpu_context_make_device` makes once it is wanted: a picture the CPU painter paints needs
// none. The context of another adapter has its device, as pick_gpu_adapter gives it.
Result<GpuContext> pick_gpu_adapter_cpu_later(const Instance& instance, uint64_t native_features, uint32_t features,
                                              const std::function<void(const AdapterInfo&)>& trying = nullptr);

// Makes the device of a context chosen without one, as the choice would have made it; nothing
// where it has one. The failure is the device's.
Status gpu_context_make_device(GpuContext& ctx, uint64_t native_features, uint32_t features);

bool surface_supported(const GpuContext& ctx, const Surface& surface, uint64_t native_features, uint32_t features,
                       bool wants_transparency);

// Premultiplied, else post-multiplied, else inherit; none when only opaque is offered.
std::optional<CompositeAlpha> surface_alpha_mode(const Surface& surface, const Adapter& adapter);

// Where no GPU can be had: one line, once per process.
void report_gpu_unavailable(const std::string& why);

}  // namespace zarn::gpu
