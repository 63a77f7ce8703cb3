#pragma once
// The machine's GPU device for the benchmarks that draw (lavapipe where there is no other).
#include <optional>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/pick.h"

namespace zarn::bench {

// Null where no Vulkan device exists.
inline const gpu::GpuContext* device() {
  static std::optional<gpu::GpuContext> ctx = []() -> std::optional<gpu::GpuContext> {
    Result<gpu::Instance> inst = gpu::shared_gpu_instance();
    if (!inst) return std::nullopt;
    Result<gpu::GpuContext> c = gpu::pick_gpu_adapter(*inst, nullptr, 0, 0, false);
    if (!c) return std::nullopt;
    return *c;
  }();
  return ctx ? &*ctx : nullptr;
}

}  // namespace zarn::bench
