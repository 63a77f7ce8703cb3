#pragma once
// What the provider list asks of the provider form: open it on an existing provider, or ask
// to remove one. Both do nothing for an id no longer in the list.
#include <string>
#include <vector>

#include "app/src/state.h"

namespace vantorell {

// The first listed provider with the id, if any.
const Provider* find_provider(const AppState& state, const std::string& id);
// The display names of the listed providers, in list order.
std::vector<std::string> existing_provider_names(const AppState& state);
// Fills the form from the provider and opens the editor.
void open_provider_for_edit(AppState& state, const std::string& id);
// Remembers the provider and opens the confirmation.
void ask_remove_provider(AppState& state, const std::string& id);

}  // namespace vantorell
