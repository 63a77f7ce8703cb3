#pragma once
// A device on the machine's first adapter for the GPU tests (lavapipe under ./test).
#include <gtest/gtest.h>

#include "zarn/src/gpu/context.h"

namespace zarn::gpu::testing {

// Null (and the test skipped) where no Vulkan device exists.
inline GpuContext* test_context() {
  static GpuContext ctx = [] {
    GpuContext c;
    Result<Instance> inst = create_instance();
    if (!inst) return c;
    Result<Adapter> a = request_adapter(*inst, PowerPreference::LowPower, nullptr);
    if (!a) return c;
    DeviceDescriptor d;
    d.label = "zarn";
    d.features = (*a)->features;
    d.limits.min_uniform_buffer_offset_alignment = (*a)->limits.min_uniform_buffer_offset_alignment;
    d.limits.min_storage_buffer_offset_alignment = (*a)->limits.min_storage_buffer_offset_alignment;
    Result<Device> dev = request_device(*a, d);
    if (!dev) return c;
    c.instance = *inst;
    c.adapter = *a;
    c.device = *dev;
    return c;
  }();
  return ctx.device ? &ctx : nullptr;
}

}  // namespace zarn::gpu::testing

#define ZARN_NEED_GPU(ctx)                                  \
  ::zarn::gpu::GpuContext* ctx = ::zarn::gpu::testing::test_context(); \
  if (!ctx) GTEST_SKIP() << "no Vulkan device"
