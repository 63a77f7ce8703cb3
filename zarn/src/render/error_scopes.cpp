/*
 * Wraps pipeline creation in three error scopes; each push must be matched by one pop on the same
 * device.
 */
#include "zarn/src/render/error_scopes.h"

#include "zarn/src/gpu/device.h"

namespace zarn::render {

void push_pipeline_scopes(const gpu::GpuContext& ctx) {
  gpu::push_error_scope(ctx.device, gpu::ErrorType::OutOfMemory);
  gpu::push_error_scope(ctx.device, gpu::ErrorType::Validation);
  gpu::push_error_scope(ctx.device, gpu::ErrorType::Internal);
}

std::optional<std::string> pop_pipeline_scopes(const gpu::GpuContext& ctx) {
  std::optional<std::string> first;
  // All three scopes are popped even after an error is found, or one would stay open.
  for (int i = 0; i < 3; ++i)
    if (std::optional<gpu::GpuError> e = gpu::pop_error_scope(ctx.device); e && !first) first = e->message;
  return first;
}

}  // namespace zarn::render
