/*
 * Connects the provider form with the list of providers in the state. Opening a provider copies
 * its settings into a new form, which replaces the old one just before the editor is shown. List
 * and form stay separate after that, so edits do not touch the listed provider.
 */
#include "app/src/view/providers/form_ops.h"

#include <optional>
#include <string_view>

namespace vantorell {

// The pointer leads into the state's list and is good only until that list changes. A list that is
// absent gives null as well.
const Provider* find_provider(const AppState& state, const std::string& id) {
  if (!state.providers) return nullptr;
  for (const Provider& p : *state.providers)
    if (p.id == id) return &p;
  return nullptr;
}

std::vector<std::string> existing_provider_names(const AppState& state) {
  std::vector<std::string> names;
  if (state.providers)
    for (const Provider& p : *state.providers) names.push_back(p.displayName);
  return names;
}

void open_provider_for_edit(AppState& state, const std::string& id) {
  const Provider* p = find_provider(state, id);
  if (!p) return;
  ProviderForm f = new_provider_form();
  f.suggested_name.reset();
  f.coding_agent = p->codingAgent;
  f.name = edit_state_from_text(p->displayName);
  const std::optional<std::string_view> folder_var = config_folder_variable(p->codingAgent);
  bool folder_found = false;
  for (const ProviderVariable& v : p->environment) {
    // The folder shows the first plain entry of the agent's folder variable; no such entry is a row.
    if (folder_var && v.name == *folder_var && !v.sensitive) {
      if (!folder_found) f.config_folder = edit_state_from_text(v.value);
      folder_found = true;
      continue;
    }
    VariableRow row;
    row.name = edit_state_from_text(v.name);
    // A redacted value leaves the input blank and marks the row as saved; submitted like that, it
    // goes out without a value.
    row.value = edit_state_from_text(v.valueRedacted ? std::string_view() : std::string_view(v.value));
    row.sensitive = v.sensitive;
    row.saved = v.valueRedacted;
    f.variables.push_back(std::move(row));
  }
  f.binary_path = edit_state_from_text(p->binaryPath.value_or(""));
  f.default_model = edit_state_from_text(p->defaultModel.value_or(""));
  // A provider counts as built in when its id equals its agent's own name.
  f.editing = EditTarget{p->id, p->enabled, p->id == coding_agent_name(p->codingAgent)};
  // Opened if there is something in it to see, so existing settings are not hidden.
  f.advanced_open = !f.variables.empty() || p->binaryPath || p->defaultModel;
  state.provider_form = std::move(f);
  state.overlay = static_cast<uint8_t>(Overlay::ProviderEditor);
}

void set_config_folder(AppState& state, std::string_view folder) {
  ProviderForm& f = state.provider_form;
  // Worked out before the folder input is replaced, so `folder` may even be a view of the old
  // text.
  const std::string suggestion = suggest_provider_name(f.coding_agent, folder, existing_provider_names(state));
  f.config_folder = edit_state_from_text(folder);
  offer_suggested_name(f, suggestion);
}

void ask_remove_provider(AppState& state, const std::string& id) {
  if (!find_provider(state, id)) return;
  state.removal_candidate = id;
  state.overlay = static_cast<uint8_t>(Overlay::ConfirmProviderRemoval);
}

}  // namespace vantorell
