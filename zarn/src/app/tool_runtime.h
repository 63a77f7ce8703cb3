#pragma once
// The tool runtime of an application's typed record.
#include <memory>
#include <string>
#include <utility>

#include "zarn/src/app/app_spec.h"
#include "zarn/src/tooling/tool_runtime.h"

namespace zarn {

template <class State>
std::unique_ptr<ToolRuntime> build_tool_runtime(AppSpec<State>& spec, std::string key, ToolingArgs options,
                                                bool selected, float scale) {
  return build_tool_runtime(app_spec_erase(spec), std::move(key), std::move(options), selected, scale);
}

}  // namespace zarn
