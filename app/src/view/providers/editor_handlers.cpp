/*
 * Turns presses, edits and dialog answers in the provider editor into changes of the one provider
 * form in the state. Choosing an agent or a folder also offers a new suggested name, while
 * submitting hands over to `submit_provider_form`. The folder choice takes two steps: the press
 * raises `folder_dialog_open` and queues a request, and the answer later lowers the flag and fills
 * the input. Dismissing is ignored between the two.
 */
#include "app/src/view/providers/editor_handlers.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/src/daemon/paths.h"
#include "app/src/view/providers/form_ops.h"
#include "app/src/view/providers/submit.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/app/state_handler.h"
#include "zarn/src/runtime/input/file_dialogs.h"

namespace vantorell {
namespace {

// The path's names, without the empty ones a doubled or trailing "/" makes.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  // The root of an absolute path comes out as a part of its own and is dropped too, so "/home/u/"
  // and "home/u" both give "home", "u".
  for (const std::filesystem::path& part : std::filesystem::path(path))
    if (!part.empty() && part != "/" && part != ".") out.push_back(part.string());
  return out;
}

}  // namespace

void coding_agent_chosen(AppState& state, CodingAgentKind kind) {
  ProviderForm& f = state.provider_form;
  if (f.editing) return;
  f.coding_agent = kind;
  f.error.reset();
  // The folder text counts only for agents that have a folder variable, yet it stays in the form.
  // With "~/.claude-work" typed, switching to opencode suggests "opencode", and switching back
  // suggests "claude-work" again.
  const std::string folder = config_folder_variable(kind) ? std::string(f.config_folder.text.view()) : std::string();
  offer_suggested_name(f, suggest_provider_name(kind, folder, existing_provider_names(state)));
}

zarn::EditState& provider_name_lens(AppState& state) { return state.provider_form.name; }
zarn::EditState& config_folder_lens(AppState& state) { return state.provider_form.config_folder; }
zarn::EditState& binary_path_lens(AppState& state) { return state.provider_form.binary_path; }
zarn::EditState& default_model_lens(AppState& state) { return state.provider_form.default_model; }

// The reference points into the vector, so adding or removing a row can invalidate it; look it up
// again by index.
zarn::EditState& variable_name_lens(AppState& state, size_t row) {
  ProviderForm& f = state.provider_form;
  return row < f.variables.size() ? f.variables[row].name : f.orphan_field;
}

zarn::EditState& variable_value_lens(AppState& state, size_t row) {
  ProviderForm& f = state.provider_form;
  return row < f.variables.size() ? f.variables[row].value : f.orphan_field;
}

void provider_form_submitted(AppState& state) { submit_provider_form(state); }

void choose_config_folder_pressed(AppState& state, zarn::Cx& cx, const std::string& variable) {
  state.folder_dialog_open = true;
  auto call = std::make_shared<zarn::FileDialogCall>();
  call->request.mode = zarn::FileDialogMode::Folder;
  call->request.title = "Choose the folder for " + variable;
  // Captures nothing: the state is taken from the context that arrives with the answer, so no
  // reference from this call has to outlive it.
  call->callback = [](zarn::Cx& answer_cx, const zarn::FileDialogAnswer& answer) {
    config_folder_answer(zarn::cx_state<AppState>(answer_cx), answer);
  };
  cx.effects.file_dialog_requests.push_back(std::move(call));
}

// Compares whole names, not characters: with home "/home/u", "/home/u/.codex/" becomes "~/.codex",
// but "/home/u2" is returned in full.
std::string folder_from_home(const std::string& path, const std::string& home) {
  const std::vector<std::string> p = components(path), h = components(home);
  // `components` drops the root, so the leading slashes are compared here; otherwise the relative
  // "home/u" would pass for the home directory.
  const bool absolute_pair = !path.empty() && !home.empty() && (path.front() == '/') == (home.front() == '/');
  bool inside = absolute_pair && p.size() >= h.size();
  for (size_t i = 0; inside && i < h.size(); ++i) inside = p[i] == h[i];
  if (!inside) return zarn::utf8_lossy(path);
  if (p.size() == h.size()) return "~";
  std::string rest;
  for (size_t i = h.size(); i < p.size(); ++i) rest += (rest.empty() ? "" : "/") + p[i];
  return "~/" + zarn::utf8_lossy(rest);
}

void config_folder_answer(AppState& state, const zarn::FileDialogAnswer& answer) {
  // Cleared before the answer is looked at, so an answer without a path also makes the editor
  // dismissible again.
  state.folder_dialog_open = false;
  const auto* chosen = std::get_if<zarn::file_dialog_answer::Path>(&answer);
  if (!chosen) return;
  set_config_folder(state, folder_from_home(chosen->path, home_dir().string()));
}

void editor_cancelled(AppState& state) {
  state.overlay = static_cast<uint8_t>(Overlay::None);
  state.provider_form = new_provider_form();
}

void editor_dismissed(AppState& state) {
  if (state.folder_dialog_open) return;
  editor_cancelled(state);
}

void advanced_toggled(AppState& state) { state.provider_form.advanced_open = !state.provider_form.advanced_open; }

void variable_added(AppState& state) {
  VariableRow row;
  // An empty text still needs its one block, which `edit_state_from_text` sets up.
  row.name = edit_state_from_text("");
  row.value = edit_state_from_text("");
  state.provider_form.variables.push_back(std::move(row));
}

void variable_sensitive_toggled(AppState& state, size_t row) {
  std::vector<VariableRow>& rows = state.provider_form.variables;
  // Value and `saved` stay as they are; submission refuses a saved row made plain without a new
  // value.
  if (row < rows.size()) rows[row].sensitive = !rows[row].sensitive;
}

void variable_removed(AppState& state, size_t row) {
  std::vector<VariableRow>& rows = state.provider_form.variables;
  // Later rows move down by one, so an index taken before this call then means another row.
  if (row < rows.size()) rows.erase(rows.begin() + std::ptrdiff_t(row));
}

}  // namespace vantorell
