#pragma once
// The provider editor: the modal dialog that adds a provider or edits one, drawn from the
// state's provider form alone, with its Advanced section of binary path, default model and
// environment variables. Sensitive values show as bullets only.
#include <vector>

#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

// The whole overlay: the dimmed backdrop with the dialog on it.
zarn::El provider_editor(const AppState& state);
// The disclosure, and when open the less common settings.
zarn::El advanced_section(const AppState& state);
// Row i of the variables; an empty element past the end.
zarn::El variable_row(const std::vector<VariableRow>& rows, size_t i);

}  // namespace vantorell
