#pragma once
// The playground's set-up at launch: whether this run has one
// (windowed runs do unless ZARN_PLAYGROUND is "0" and no --playground was given; headless runs
// only with --playground), the extras checked against the application's scenes, the saved
// panel widths, and the story and variant --playground and --variant open it at.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "zarn/src/runtime/playground_state/playground_state.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/any_app_spec.h"

namespace zarn {

// The action as a handler of the state's type; a handler state of another type is fatal.
std::function<void(HandlerState)> playground_state_action(std::function<void(void*)> f, const std::type_info* type);

// The state built from the declaration; extras naming no scene are dropped with a warning. A
// scene's own state is made by `new_state`, of `type`.
PlaygroundState playground_state_build(AnyPlaygroundSpec def, const std::vector<AnyScene>& scenes,
                                       const std::type_info* type, std::function<std::shared_ptr<void>()> new_state);

// Whether ZARN_PLAYGROUND turns the playground off: only the exact value "0" does.
bool playground_env_off();

// The story and variant --playground and --variant name, checked before any window opens, so
// that a run without a display refuses them the same way.
void playground_request_check(const AnyAppSpec& spec, const std::optional<PlaygroundAsk>& ask,
                              const std::optional<std::string>& variant);

// Attaches the run's playground to the runtime, or nothing; an unknown story or variant ends
// the process with a usage error.
void launch_playground_from_env(Runtime& rt, std::optional<AnyPlaygroundSpec> def, const std::vector<AnyScene>& scenes,
                                const std::type_info* type, std::function<std::shared_ptr<void>()> new_state,
                                const std::string& title, const std::optional<PlaygroundAsk>& ask,
                                const std::optional<std::string>& variant, bool windowed);

}  // namespace zarn
