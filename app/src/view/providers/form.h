#pragma once
// The provider editor's form as the application state holds it.
#include <optional>
#include <string>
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

// An empty form for adding a provider, holding the given variable rows.
inline ProviderForm new_provider_form(std::vector<VariableRow> rows = {}) {
  ProviderForm f;
  f.variables = std::move(rows);
  return f;
}

}  // namespace vantorell
