/*
 * Strips the application's state type from a playground declaration, its scenes and its initial
 * state, then hands them to the untyped overloads of the same names. The state's typeid goes along
 * with the erased maker, because the void pointers no longer tell which type they hold.
 */
#pragma once
// The playground's set-up at launch over the application's typed declaration and scenes.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/app/app_spec.h"
#include "zarn/src/app/playground_spec.h"
#include "zarn/src/tooling/playground_launch.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

// Each call of the result makes a state of its own. An empty `init` falls back to `State{}`, so
// State must be default-constructible even for callers that always pass an `init`.
template <class State>
std::function<std::shared_ptr<void>()> typed_state_maker(std::function<State()> init) {
  return [init = std::move(init)]() -> std::shared_ptr<void> { return std::make_shared<State>(init ? init() : State{}); };
}

template <class State>
PlaygroundState playground_state_build(PlaygroundSpec<State> def, const std::vector<Scene<State>>& scenes,
                                       std::function<State()> initial_state = {}) {
  return playground_state_build(playground_spec_erase(std::move(def)), scenes_erase(scenes), &typeid(State),
                                typed_state_maker<State>(std::move(initial_state)));
}

template <class State>
void launch_playground_from_env(Runtime& rt, std::optional<PlaygroundSpec<State>> def,
                                const std::vector<Scene<State>>& scenes, std::function<State()> initial_state,
                                const std::string& title, const std::optional<PlaygroundAsk>& ask,
                                const std::optional<std::string>& variant, bool windowed) {
  std::optional<AnyPlaygroundSpec> any;
  // No declaration stays no declaration: a default one in its place would count as enabled.
  if (def) any = playground_spec_erase(std::move(*def));
  launch_playground_from_env(rt, std::move(any), scenes_erase(scenes), &typeid(State),
                             typed_state_maker<State>(std::move(initial_state)), title, ask, variant, windowed);
}

}  // namespace zarn
