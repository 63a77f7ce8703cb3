#pragma once
// The GPU context a window or a headless run draws with.
#include <atomic>
#include <memory>

#include "zarn/src/gpu/device.h"

namespace zarn::gpu {

struct GpuContext {
  Instance instance;
  Adapter adapter;
  Device device;  // also the queue
  std::shared_ptr<std::atomic<bool>> device_lost = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace zarn::gpu
