/*
 * Defines the commit state's special members out of line, all defaulted, so copies and moves go
 * member by member.
 */
#include "zarn/src/runtime/commit/commit_state.h"

namespace zarn {

CommitState::CommitState() = default;
CommitState::~CommitState() = default;
CommitState::CommitState(const CommitState&) = default;
CommitState& CommitState::operator=(const CommitState&) = default;
CommitState::CommitState(CommitState&&) noexcept = default;
CommitState& CommitState::operator=(CommitState&&) noexcept = default;

}  // namespace zarn
