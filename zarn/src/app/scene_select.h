#pragma once
// The start scene of --scene over the application's typed scenes.
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/app/app_spec.h"
#include "zarn/src/tooling/scene_select.h"

namespace zarn {

template <class State>
void start_scene_select(const std::vector<Scene<State>>& scenes, State& state, const std::optional<std::string>& name) {
  start_scene_select(scenes_erase(scenes), &state, name);
}

}  // namespace zarn
