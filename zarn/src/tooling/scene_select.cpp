/*
 * Finds the first scene with the wanted name and runs its apply function on the state; a match
 * without one changes nothing. With no name nothing happens, and an unmatched name goes to
 * usage_error_exit with the scene list.
 */
#include "zarn/src/tooling/scene_select.h"

#include "zarn-base/src/json_text.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {

std::string no_scene_text(const std::vector<AnyScene>& scenes, const std::string& name) {
  std::string text = "no scene ";
  append_json_string(text, name);
  text += "; scenes: ";
  for (size_t i = 0; i < scenes.size(); ++i) text += (i ? ", " : "") + scenes[i].name;
  return text;
}

void start_scene_select(const std::vector<AnyScene>& scenes, void* state, const std::optional<std::string>& name) {
  if (!name) return;
  for (const AnyScene& scene : scenes) {
    if (scene.name != *name) continue;
    if (scene.apply) scene.apply(state);
    return;
  }
  usage_error_exit(no_scene_text(scenes, *name));
}

}  // namespace zarn
