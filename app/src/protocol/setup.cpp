/*
 * Reads the results of setting up coding agents. read_setup_results goes down through each agent's
 * record to its list of steps, and each step pairs a name from a fixed table with a tagged
 * outcome. A failure in the innermost outcome fails the entire list.
 */
#include "app/src/protocol/setup.h"

namespace vantorell {

// Every element must be a string; one that is not fails the list.
zarn::Result<std::vector<std::string>> read_string_list(const JsonValue& v, const ReadCx& cx) {
  return read_array<std::string>(v, cx, read_string);
}

zarn::Result<SetupStep> read_setup_step(const JsonValue& v, const ReadCx& cx) {
  return read_enum<SetupStep>(v, kSetupStepNames, cx);
}

zarn::Result<SetupOutcome> read_setup_outcome(const JsonValue& v, const ReadCx& cx) {
  auto t = read_tagged(v, "_tag", "internally tagged enum SetupOutcome", kSetupOutcomeTags, cx);
  if (!t) return zarn::error(t.error());
  SetupOutcome o;
  std::string reason;
  // Only indexes from 3 up, Skipped and Failed, need a "reason". For the first three the remaining
  // members are not looked at, so a reason given there is ignored.
  if (t->variant >= 3) {
    Field fields[] = {string_field("reason", reason)};
    if (auto st = read_members(t->rest, t->end, t->rest_cx, fields); !st) return zarn::error(st.error());
  }
  // The cases follow the order of kSetupOutcomeTags, as the index comes from that table. Just one
  // case runs, so reason is moved at most once.
  switch (t->variant) {
    case 0: o.v = SetupOutcome::Installed{}; break;
    case 1: o.v = SetupOutcome::Updated{}; break;
    case 2: o.v = SetupOutcome::UpToDate{}; break;
    case 3: o.v = SetupOutcome::Skipped{std::move(reason)}; break;
    default: o.v = SetupOutcome::Failed{std::move(reason)}; break;
  }
  return o;
}

namespace {

zarn::Result<SetupStepResult> read_step_result(const JsonValue& v, const ReadCx& cx) {
  SetupStepResult r;
  // The outcome is itself a tagged object, so its reader runs its own two passes within this
  // record.
  Field fields[] = {
      field("step", true, r.step, read_setup_step),
      field("outcome", true, r.outcome, read_setup_outcome),
  };
  if (auto st = read_record(v, "struct SetupStepResult", cx, fields); !st) return zarn::error(st.error());
  return r;
}

// All four members are required, but "names" and "steps" may be empty arrays.
// read_setup_step_results is defined further down, so it has to be declared before this point.
zarn::Result<SetupResult> read_result(const JsonValue& v, const ReadCx& cx) {
  SetupResult r;
  Field fields[] = {
      field("codingAgent", true, r.codingAgent, read_coding_agent_kind),
      field("names", true, r.names, read_string_list),
      string_field("configDirectory", r.configDirectory),
      field("steps", true, r.steps, read_setup_step_results),
  };
  if (auto st = read_record(v, "struct SetupResult", cx, fields); !st) return zarn::error(st.error());
  return r;
}

}  // namespace

zarn::Result<std::vector<SetupStepResult>> read_setup_step_results(const JsonValue& v, const ReadCx& cx) {
  return read_array<SetupStepResult>(v, cx, read_step_result);
}

zarn::Result<std::vector<SetupResult>> read_setup_results(const JsonValue& v, const ReadCx& cx) {
  return read_array<SetupResult>(v, cx, read_result);
}

}  // namespace vantorell
