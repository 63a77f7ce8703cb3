#pragma once
// Instance, adapters, device and queue of the GPU interface.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/gpu/handles.h"

namespace zarn::gpu {

// The interface's name, as the GPU line shows it.
inline constexpr const char* kInterfaceName = "zarn-vk";

// Creates an instance for the backends in `backends` (only Vulkan exists). Fails when no
// Vulkan loader is present or it makes no instance.
Result<Instance> create_instance(uint32_t backends = kAllBackends);

// Adapters in the driver's order. Devices that cannot run the layer (no graphics queue, no
// dynamic rendering) are left out.
std::vector<Adapter> enumerate_adapters(const Instance& instance);

// The adapter a power preference asks for, able to present to `surface` when one is given:
// low power ranks integrated, discrete, virtual, other, CPU; high performance ranks discrete
// first; none takes the first.
Result<Adapter> request_adapter(const Instance& instance, PowerPreference pref, const Surface& surface);

bool adapter_can_present(const Adapter& adapter, const Surface& surface);

// What callers may read of an adapter and a device.
const AdapterInfo& adapter_info(const Adapter& adapter);
uint32_t adapter_features(const Adapter& adapter);  // Feature bits
const Limits& adapter_limits(const Adapter& adapter);
// Whether two adapters stand for the same physical device.
bool same_physical_adapter(const Adapter& a, const Adapter& b);
uint32_t device_features(const Device& device);  // Feature bits
const Limits& device_limits(const Device& device);

struct DeviceDescriptor {
  std::string label;
  uint32_t features = 0;         // Feature bits, all offered by the adapter
  uint64_t native_features = 0;  // none exist yet; kept for the callers' requests
  Limits limits;
};

Result<Device> request_device(const Adapter& adapter, const DeviceDescriptor& desc);

void set_uncaptured_error_handler(const Device& device, ErrorCallback handler);
void set_device_lost_callback(const Device& device, DeviceLostCallback callback);

void push_error_scope(const Device& device, ErrorType filter);
// The first error captured since the matching push, or none. Results are ready at once.
std::optional<GpuError> pop_error_scope(const Device& device);

// Retires finished submissions and runs their callbacks; with `wait`, waits for all of them and
// for the work those callbacks submit.
void device_poll(const Device& device, bool wait);

// Queue: the device's one queue.

// Submits in order. Returns the submission's serial (0 when nothing was submitted).
uint64_t queue_submit(const Device& device, std::span<const CommandBuffer> buffers);
// Writes through a temporary host buffer, ordered before later submissions.
void queue_write_buffer(const Device& device, const Buffer& buffer, uint64_t offset, const void* data,
                        uint64_t size);
// Runs `done` once everything submitted so far has finished.
void queue_on_submitted_work_done(const Device& device, DoneCallback done);
// Nanoseconds per timestamp tick.
float queue_timestamp_period(const Device& device);

}  // namespace zarn::gpu
