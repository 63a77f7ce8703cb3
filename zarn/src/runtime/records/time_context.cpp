/*
 * Keeps one optional context per thread. Scopes must end in reverse order on the thread that made
 * them, as each destructor writes back what its constructor saved.
 */
#include "zarn/src/runtime/records/time_context.h"

namespace zarn {
namespace {

thread_local std::optional<TimeContext> current;

}  // namespace

std::optional<TimeContext> time_context() { return current; }

TimeContextScope::TimeContextScope(TimeContext context) : previous_(current) { current = context; }

TimeContextScope::~TimeContextScope() { current = previous_; }

}  // namespace zarn
