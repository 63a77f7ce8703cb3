/*
 * Defines the build state's special members out of line, all defaulted; it can be moved but not
 * copied.
 */
#include "zarn/src/runtime/commit/build_state.h"

namespace zarn {

RuntimeBuildState::RuntimeBuildState() = default;
RuntimeBuildState::~RuntimeBuildState() = default;
RuntimeBuildState::RuntimeBuildState(RuntimeBuildState&&) noexcept = default;
RuntimeBuildState& RuntimeBuildState::operator=(RuntimeBuildState&&) noexcept = default;

}  // namespace zarn
