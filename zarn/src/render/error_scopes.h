#pragma once
// Pipelines are made inside error scopes for out-of-memory, validation and internal errors, so
// that a pipeline the GPU refuses is told apart and its feature switched off.
#include <optional>
#include <string>

#include "zarn/src/gpu/context.h"

namespace zarn::render {

void push_pipeline_scopes(const gpu::GpuContext& ctx);

// The first error the scopes caught, innermost first; none when all went well.
std::optional<std::string> pop_pipeline_scopes(const gpu::GpuContext& ctx);

}  // namespace zarn::render
