/*
 * Defines the special members out of line, each member by member, so code including the header
 * only calls them.
 */
#include "zarn/src/runtime/input/input_state.h"

namespace zarn {

InputState::InputState() = default;
InputState::~InputState() = default;
InputState::InputState(const InputState&) = default;
InputState& InputState::operator=(const InputState&) = default;
InputState::InputState(InputState&&) noexcept = default;
InputState& InputState::operator=(InputState&&) noexcept = default;

}  // namespace zarn
