#pragma once
// A device on the machine's adapter for the GPU tests (lavapipe under ./test).
#include <gtest/gtest.h>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/pick.h"

namespace zarn::gpu::testing {

// Null (and the test skipped) where no Vulkan device exists.
inline GpuContext* test_context() {
  static GpuContext ctx = [] {
    GpuContext c;
    Result<Instance> inst = shared_gpu_instance();
    if (!inst) return c;
    Result<GpuContext> r = pick_gpu_adapter(*inst, nullptr, 0, 0, false);
    if (r) c = *r;
    return c;
  }();
  return ctx.device ? &ctx : nullptr;
}

}  // namespace zarn::gpu::testing

#define ZARN_NEED_GPU(ctx)                                             \
  ::zarn::gpu::GpuContext* ctx = ::zarn::gpu::testing::test_context(); \
  if (!ctx) GTEST_SKIP() << "no Vulkan device"
