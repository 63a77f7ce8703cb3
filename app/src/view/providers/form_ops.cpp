#include "app/src/view/providers/form_ops.h"

#include <optional>
#include <string_view>

namespace vantorell {
namespace {

// The variable that names an agent's configuration folder; none for agents without one.
std::optional<std::string_view> config_folder_variable(CodingAgentKind kind) {
  if (kind == CodingAgentKind::ClaudeCode) return "CLAUDE_CONFIG_DIR";
  if (kind == CodingAgentKind::Codex) return "CODEX_HOME";
  return std::nullopt;
}

zarn::EditState edit_text(std::string_view text) {
  zarn::EditState e;
  e.text = text;
  e.anchor = e.caret = text.size();
  return e;
}

}  // namespace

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
  ProviderForm f;
  f.coding_agent = p->codingAgent;
  f.name = edit_text(p->displayName);
  const std::optional<std::string_view> folder_var = config_folder_variable(p->codingAgent);
  bool folder_found = false;
  for (const ProviderVariable& v : p->environment) {
    // The folder shows the first plain entry of the agent's folder variable; no such entry is a row.
    if (folder_var && v.name == *folder_var && !v.sensitive) {
      if (!folder_found) f.config_folder = edit_text(v.value);
      folder_found = true;
      continue;
    }
    VariableRow row;
    row.name = edit_text(v.name);
    row.value = edit_text(v.valueRedacted ? std::string_view() : std::string_view(v.value));
    row.sensitive = v.sensitive;
    row.saved = v.valueRedacted;
    f.variables.push_back(std::move(row));
  }
  f.binary_path = edit_text(p->binaryPath.value_or(""));
  f.default_model = edit_text(p->defaultModel.value_or(""));
  f.editing = EditTarget{p->id, p->enabled, p->id == coding_agent_name(p->codingAgent)};
  f.advanced_open = !f.variables.empty() || p->binaryPath || p->defaultModel;
  state.provider_form = std::move(f);
  state.overlay = static_cast<uint8_t>(Overlay::ProviderEditor);
}

void ask_remove_provider(AppState& state, const std::string& id) {
  if (!find_provider(state, id)) return;
  state.removal_candidate = id;
  state.overlay = static_cast<uint8_t>(Overlay::ConfirmProviderRemoval);
}

}  // namespace vantorell
