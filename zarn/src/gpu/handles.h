#pragma once
// The handles of the GPU interface: shared pointers to objects whose insides only the layer
// itself sees (objects.h), so that callers never reach Vulkan.
#include <functional>
#include <memory>
#include <string>

#include "zarn/src/gpu/descriptors.h"

namespace zarn::gpu {

struct InstanceObj;
struct AdapterObj;
struct DeviceObj;
struct SurfaceObj;
using Instance = std::shared_ptr<InstanceObj>;
using Adapter = std::shared_ptr<AdapterObj>;
using Device = std::shared_ptr<DeviceObj>;
using Surface = std::shared_ptr<SurfaceObj>;

using ErrorCallback = std::function<void(const GpuError&)>;
using DeviceLostCallback = std::function<void(DeviceLostReason, const std::string&)>;
// A mapping or work-done callback: true when it completed, false when it never will.
using DoneCallback = std::function<void(bool ok)>;

}  // namespace zarn::gpu
