#pragma once
// The start scene a run asks for with --scene: the first scene of that name, byte for byte.
// A name no scene has ends the run with the list of the scenes there are.
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/json_text.h"
#include "zarn/src/app/app_spec.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {

// "no scene {}; scenes: {}", the name quoted with escapes, the scenes in table order.
template <class State>
std::string no_scene_text(const std::vector<Scene<State>>& scenes, const std::string& name) {
  std::string text = "no scene ";
  append_json_string(text, name);
  text += "; scenes: ";
  for (size_t i = 0; i < scenes.size(); ++i) text += (i ? ", " : "") + scenes[i].name;
  return text;
}

// Exits with status 2 and the message when no scene has the name.
template <class State>
void start_scene_select(const std::vector<Scene<State>>& scenes, State& state, const std::optional<std::string>& name) {
  if (!name) return;
  for (const Scene<State>& scene : scenes) {
    if (scene.name != *name) continue;
    if (scene.apply) scene.apply(state);
    return;
  }
  usage_error_exit(no_scene_text(scenes, *name));
}

}  // namespace zarn
