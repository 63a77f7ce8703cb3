/*
 * Gives a setup report its typed form and declares the readers that build it from JSON. A
 * SetupResult stands for one coding agent and holds a list of steps, and a step pairs a SetupStep
 * with its SetupOutcome. The readers share one signature, which lets one serve as the field or
 * element reader of another.
 */
#pragma once
// The outcome of setting the coding agents on this computer up for the service.
#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/src/protocol/read_rules.h"
#include "app/src/protocol/session.h"

namespace vantorell {

// The number is the position of the step's text in kSetupStepNames: Extension is 2 and the text at
// 2 is "extension". Change both together.
enum class SetupStep : uint8_t { Skill = 0, Mcp = 1, Extension = 2 };
inline constexpr std::array<std::string_view, 3> kSetupStepNames = {"skill", "mcp", "extension"};

struct SetupOutcome {
  struct Installed {
    bool operator==(const Installed&) const = default;
  };
  struct Updated {
    bool operator==(const Updated&) const = default;
  };
  struct UpToDate {
    bool operator==(const UpToDate&) const = default;
  };
  struct Skipped {
    std::string reason;
    bool operator==(const Skipped&) const = default;
  };
  struct Failed {
    std::string reason;
    bool operator==(const Failed&) const = default;
  };
  // A default SetupOutcome holds Installed, the first alternative, so set v before reporting it.
  // Skipped and Failed with the same reason are still unequal, since the alternatives differ.
  std::variant<Installed, Updated, UpToDate, Skipped, Failed> v;
  bool operator==(const SetupOutcome&) const = default;
};
// Same order as the alternatives of v: v.index() is 3 for Skipped, and so is its place here.
inline constexpr std::array<std::string_view, 5> kSetupOutcomeTags = {"Installed", "Updated", "UpToDate",
                                                                      "Skipped", "Failed"};

struct SetupStepResult {
  SetupStep step = SetupStep::Skill;
  SetupOutcome outcome;
  bool operator==(const SetupStepResult&) const = default;
};

struct SetupResult {
  CodingAgentKind codingAgent = CodingAgentKind::ClaudeCode;
  std::vector<std::string> names;
  std::string configDirectory;
  std::vector<SetupStepResult> steps;
  bool operator==(const SetupResult&) const = default;
};

zarn::Result<std::vector<SetupResult>> read_setup_results(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<std::string>> read_string_list(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<SetupStepResult>> read_setup_step_results(const JsonValue& v, const ReadCx& cx);
zarn::Result<SetupStep> read_setup_step(const JsonValue& v, const ReadCx& cx);
zarn::Result<SetupOutcome> read_setup_outcome(const JsonValue& v, const ReadCx& cx);

}  // namespace vantorell
