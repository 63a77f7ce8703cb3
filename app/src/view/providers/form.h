#pragma once
// The provider editor's form as the application state holds it, and the operations that make a
// form and suggest its name. UI thread only; no I/O.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/protocol/session.h"
#include "zarn/src/edit/edit_state.h"

namespace vantorell {

struct VariableRow {
  zarn::EditState name;
  zarn::EditState value;
  bool sensitive = false;
  bool saved = false;  // the daemon holds a value it does not reveal
};

// The provider being edited; absent while adding one.
struct EditTarget {
  std::string id;
  bool enabled = false;
  bool builtin = false;
};

struct ProviderForm {
  zarn::EditState name;
  zarn::EditState config_folder;
  zarn::EditState binary_path;
  zarn::EditState default_model;
  zarn::EditState orphan_field;  // takes edits meant for a row that is gone
  std::vector<VariableRow> variables;
  std::optional<EditTarget> editing;
  std::optional<std::string> suggested_name;
  std::optional<std::string> error;
  bool advanced_open = false;
  // A providers.update built from this form is queued and not yet answered.
  bool saving = false;
  CodingAgentKind coding_agent = CodingAgentKind::ClaudeCode;
};

// An edit state holding the text, the caret at its end, with no history.
zarn::EditState edit_state_from_text(std::string_view text);

// The variable that names an agent's configuration folder; none for opencode and pi.
std::optional<std::string_view> config_folder_variable(CodingAgentKind kind);

// "claude", "codex", "opencode", "pi": what suggested names start with.
std::string_view coding_agent_prefix(CodingAgentKind kind);

// Lower-case ASCII letters and digits with single inner hyphens, from any text.
std::string name_slug(std::string_view text);
// Split at runs of white space, joined with one blank, lower-cased: how names are compared.
std::string normalised_name(std::string_view name);

// A display name for the agent and folder that none of the existing names already has.
std::string suggest_provider_name(CodingAgentKind kind, std::string_view folder,
                                  const std::vector<std::string>& existing);

// A fresh form for adding a claude-code provider, named so that it avoids the given names.
ProviderForm new_provider_form(const std::vector<std::string>& existing = {});

// Puts the suggestion into the name while adding, unless the user typed a name of their own.
void offer_suggested_name(ProviderForm& form, const std::string& suggestion);

}  // namespace vantorell
