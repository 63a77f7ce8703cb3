#pragma once
// What the provider list and the editor ask of the provider form: open it on an existing
// provider, take a chosen folder, or ask to remove one. The first and last do nothing for an
// id no longer in the list.
#include <string>
#include <string_view>
#include <vector>

#include "app/src/state.h"

namespace vantorell {

// The first listed provider with the id, if any.
const Provider* find_provider(const AppState& state, const std::string& id);
// The display names of the listed providers, in list order.
std::vector<std::string> existing_provider_names(const AppState& state);
// Fills the form from the provider and opens the editor.
void open_provider_for_edit(AppState& state, const std::string& id);
// The folder chosen in the folder dialog, already written relative to the home directory; the
// suggested name follows it while the user has not typed one.
void set_config_folder(AppState& state, std::string_view folder);
// Remembers the provider and opens the confirmation.
void ask_remove_provider(AppState& state, const std::string& id);

}  // namespace vantorell
