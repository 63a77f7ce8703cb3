#pragma once
// Saving the provider form: every rule checked in order, the first broken one reported in the
// form's error as a whole sentence; when all hold, one providers.update is queued for the
// controller and the form waits for the daemon's answer. No I/O.
#include <string>
#include <string_view>
#include <vector>

#include "app/src/state.h"

namespace vantorell {

inline constexpr size_t kMaxProviders = 32;

// The id a new provider of this name gets: its slug (kept free of the agents' own ids and of
// the listed ones), with a number added when taken.
std::string new_provider_id(std::string_view name, CodingAgentKind kind, const std::vector<Provider>* providers);

// Checks the form; queues the mutation, or sets the form's error. Nothing while saving.
void submit_provider_form(AppState& state);

}  // namespace vantorell
