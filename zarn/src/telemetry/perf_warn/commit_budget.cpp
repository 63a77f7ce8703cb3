/*
 * Times the outermost commit on each thread and writes one line to standard error when it exceeds
 * the budget. A begin call returns a scope that the matching end call must receive; between them,
 * phase times collect in a per-thread record. The thread's depth counter finds the outermost end,
 * and its limiter holds back lines that come too soon and counts them. All of this state is
 * thread-local, so no locks are taken.
 */
#include "zarn/src/telemetry/perf_warn/commit_budget.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "zarn-base/src/number_text.h"
#include "zarn/src/telemetry/telemetry.h"

namespace zarn {

std::string commit_budget_warning(const PhaseTimes& p, uint16_t causes, uint32_t suppressed, double total,
                                  double budget) {
  std::string line = "zarn: commit took ";
  append_fixed_text(line, total, 1);
  line.append(" ms, over ZARN_COMMIT_BUDGET_MS=");
  append_shortest_text(line, budget);
  line.append(": view ");
  append_fixed_text(line, p[kPhaseView], 1);
  line.append(", layout ");
  append_fixed_text(line, p[kPhaseLayout], 1);
  line.append(" (text ");
  append_fixed_text(line, p[kPhaseText], 1);
  line.append("), apply ");
  append_fixed_text(line, p[kPhaseApply], 1);
  line.append(" ms");

  struct Candidate {
    const char* name;
    double value;
  };
  // Text time is part of layout time, so it is taken out before the two compete. Layout 20.1 with
  // text 15.0 leaves 5.1 for layout, and text wins with 15.0 of 23.5 ms, shown as 64%.
  double layout_only = p[kPhaseLayout] - p[kPhaseText];
  const Candidate candidates[] = {
      {"the view", p[kPhaseView]},
      {"layout", layout_only < 0 ? 0 : layout_only},
      {"text", p[kPhaseText]},
      {"apply", p[kPhaseApply]},
  };
  const Candidate* winner = &candidates[0];
  for (const Candidate& c : candidates) {
    // On a tie the later candidate wins. If all are zero the winner's value is 0 and the "most in"
    // part is left out.
    if (c.value >= winner->value) winner = &c;
  }
  if (winner->value > 0) {
    line.append("; most in ").append(winner->name).append(" (");
    append_fixed_text(line, winner->value * 100.0 / total, 0);
    line.append("%)");
  }
  if (causes != 0) {
    line.append("; committed for ");
    append_commit_causes(line, causes, ", ");
  }
  if (suppressed > 0) line.append(" (" + std::to_string(suppressed) + " more over budget since the last line)");
  return line;
}

std::optional<std::string> commit_budget_check(BudgetLimiter& l, Instant now, const PhaseTimes& phases,
                                               uint16_t causes, double total, double budget) {
  // Written as a negation so that a NaN total counts as within budget, as does a total equal to
  // it.
  if (!(total > budget)) return std::nullopt;
  // A held-back commit does not move last_line, so steady overruns still yield a line about every
  // second. After a line at 0 s, overruns at 0.3 s and 0.9 s are counted, and one at 1.2 s is
  // written with "2 more".
  if (l.last_line && now - *l.last_line < std::chrono::seconds(1)) {
    l.suppressed += 1;
    return std::nullopt;
  }
  std::string line = commit_budget_warning(phases, causes, l.suppressed, total, budget);
  l.last_line = now;
  l.suppressed = 0;
  return line;
}

namespace {

struct CommitBudgetThread {
  uint32_t depth = 0;
  PhaseTimes phases{};
  BudgetLimiter limiter;
};

CommitBudgetThread& thread_state() {
  thread_local CommitBudgetThread state;
  return state;
}

}  // namespace

PhaseTimes& commit_phase_record() { return thread_state().phases; }

CommitBudgetScope commit_budget_begin() { return commit_budget_begin(monotonic_now); }

void commit_budget_end(const CommitBudgetScope& scope, uint16_t causes) {
  commit_budget_end(scope, causes, monotonic_now);
}

CommitBudgetScope commit_budget_begin(const std::function<Instant()>& clock) {
  // Without a budget the scope stays empty and the depth is untouched; the end call sees the empty
  // scope and returns, which keeps the depth balanced.
  if (!commit_budget_ms()) return {};
  CommitBudgetThread& s = thread_state();
  // A nested begin must not clear the record, or the outer commit would lose the phase times
  // gathered so far.
  if (s.depth == 0) s.phases = {};
  s.depth += 1;
  return {clock()};
}

void commit_budget_end(const CommitBudgetScope& scope, uint16_t causes, const std::function<Instant()>& clock) {
  if (!scope.start) return;
  CommitBudgetThread& s = thread_state();
  // The depth drops before the budget is read again, so a budget removed during a commit cannot
  // leave the depth too high.
  if (s.depth > 0) s.depth -= 1;
  std::optional<double> budget = commit_budget_ms();
  if (s.depth != 0 || !budget) return;
  Instant now = clock();
  double total = ms_between(*scope.start, now);
  if (auto line = commit_budget_check(s.limiter, now, s.phases, causes, total, *budget)) {
    line->push_back('\n');
    // One write, so the line never interleaves with another thread's output.
    ssize_t ignored = ::write(STDERR_FILENO, line->data(), line->size());
    (void)ignored;
  }
}

}  // namespace zarn
