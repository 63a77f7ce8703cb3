#pragma once
// What the provider editor's controls do: choose the agent, bind each input to its place in
// the form, save, choose the configuration folder, cancel or dismiss, open the Advanced
// section and edit its variable rows. They change the state only; saving queues a request.
#include <string>
#include <string_view>

#include "app/src/state.h"
#include "zarn/src/runtime/records/cx.h"

namespace vantorell {

// Only while adding: the agent, and the suggested name that follows it.
void coding_agent_chosen(AppState& state, CodingAgentKind kind);

// The edit state each input edits; a row that is gone gives the form's orphan field.
zarn::EditState& provider_name_lens(AppState& state);
zarn::EditState& config_folder_lens(AppState& state);
zarn::EditState& binary_path_lens(AppState& state);
zarn::EditState& default_model_lens(AppState& state);
zarn::EditState& variable_name_lens(AppState& state, size_t row);
zarn::EditState& variable_value_lens(AppState& state, size_t row);

void provider_form_submitted(AppState& state);
// Asks for a folder dialog titled for the variable; its answer goes to `config_folder_answer`.
void choose_config_folder_pressed(AppState& state, zarn::Cx& cx, const std::string& variable);
// The dialog's answer: a folder inside the home directory is written from "~".
void config_folder_answer(AppState& state, const zarn::FileDialogAnswer& answer);
// The chosen path as the folder input shows it: "~", "~/" and the rest, or the whole path.
std::string folder_from_home(const std::string& path, const std::string& home);

void editor_cancelled(AppState& state);
// Not while a folder dialog is up: the editor stays open for its answer.
void editor_dismissed(AppState& state);
void advanced_toggled(AppState& state);
void variable_added(AppState& state);
void variable_sensitive_toggled(AppState& state, size_t row);
void variable_removed(AppState& state, size_t row);

}  // namespace vantorell
