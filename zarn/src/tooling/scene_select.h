#pragma once
// The start scene a run asks for with --scene: the first scene of that name, byte for byte.
// A name no scene has ends the run with the list of the scenes there are.
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/tooling/any_app_spec.h"

namespace zarn {

// "no scene {}; scenes: {}", the name quoted with escapes, the scenes in table order.
std::string no_scene_text(const std::vector<AnyScene>& scenes, const std::string& name);

// Exits with status 2 and the message when no scene has the name.
void start_scene_select(const std::vector<AnyScene>& scenes, void* state, const std::optional<std::string>& name);

}  // namespace zarn
