#pragma once
// The over-budget commit warning of ZARN_COMMIT_BUDGET_MS: one line on standard error for a
// commit that took longer than the budget, at most one a second per thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zarn/src/telemetry/frame.h"

namespace zarn {

// "zarn: commit took 23.5 ms, over ZARN_COMMIT_BUDGET_MS=8: view 1.2, layout 20.1 (text 15.0),
// apply 2.1 ms; most in text (64%); committed for input, layout"
std::string commit_budget_warning(const PhaseTimes& phases, uint16_t causes, uint32_t suppressed, double total_ms,
                                  double budget_ms);

// One line per second: the last line's instant and the over-budget commits since then.
struct BudgetLimiter {
  std::optional<Instant> last_line;
  uint32_t suppressed = 0;
};

// The line to write for an over-budget commit ending at `now`, or nothing when the limiter
// holds it back (and counts it) or the commit was within budget.
std::optional<std::string> commit_budget_check(BudgetLimiter& limiter, Instant now, const PhaseTimes& phases,
                                               uint16_t causes, double total_ms, double budget_ms);

// The commit driver's side. A commit calls commit_budget_begin at its start and
// commit_budget_end with its cause bits at its end; nested commits count in their outermost one.
struct CommitBudgetScope {
  std::optional<Instant> start;
};
CommitBudgetScope commit_budget_begin();
void commit_budget_end(const CommitBudgetScope& scope, uint16_t causes);
// The same on a clock of the caller's; `now` is read only while a budget is set.
CommitBudgetScope commit_budget_begin(const std::function<Instant()>& now);
void commit_budget_end(const CommitBudgetScope& scope, uint16_t causes, const std::function<Instant()>& now);

// The calling thread's phase record of the current outermost commit.
PhaseTimes& commit_phase_record();

}  // namespace zarn
