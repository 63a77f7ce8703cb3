/*
 * Turns presses in the tabs panel and on provider rows into state changes and queued requests. A
 * provider mutation is queued together with provider_in_flight, and the switch ignores presses
 * while that holds an id. Removal takes two steps joined by removal_candidate: confirming turns it
 * into a Remove mutation, cancelling clears it.
 */
#include "app/src/view/list_handlers.h"

#include "app/src/view/providers/form_ops.h"
#include "app/src/web_links.h"

namespace vantorell {
namespace {

// Out of line: g++ 12 sees the queued mutation's variant as maybe uninitialised when inlined.
[[gnu::noinline]] void push_mutation(AppState& state, ProviderMutation m) {
  state.provider_mutations.push_back(std::move(m));
}

std::string web_app_origin(const AppState& state) {
  const Status* status = connected_status(state.phase);
  // The origin comes from the daemon: only a plain https origin may lead the browser.
  return machine_web_origin(status && status->machine ? std::string_view(status->machine->apiOrigin) : "");
}

// An upsert carries the whole settings record, so flipping one switch has to send the other fields
// back as they stand; a field not copied here would go out with its default value.
ProviderSettings settings_of(const Provider& p) {
  ProviderSettings s;
  s.codingAgent = p.codingAgent;
  s.displayName = p.displayName;
  s.accentColor = p.accentColor;
  s.enabled = p.enabled;
  s.binaryPath = p.binaryPath;
  s.defaultModel = p.defaultModel;
  // A redacted value is sent without one, so the daemon keeps what it stores.
  for (const ProviderVariable& v : p.environment)
    s.environment.push_back(EnvironmentEntry{v.name, v.valueRedacted ? std::nullopt : std::optional(v.value),
                                             v.sensitive});
  return s;
}

}  // namespace

bool is_builtin_provider(const Provider& p) { return p.id == coding_agent_name(p.codingAgent); }

void tab_selected(AppState& state, uint8_t tab) {
  state.tab = tab;
  queue_list_refresh(state);
}

void session_opened(AppState& state, const std::string& session_id) {
  state.urls_to_open.push_back(web_app_origin(state) + "/machines/threads/" + encode_path_segment(session_id));
}

// A press during a run is dropped, so at most one set-up is queued at a time; a new run also
// clears the last run's error.
void setup_agents_pressed(AppState& state) {
  if (state.setup_busy) return;
  state.setup_busy = true;
  state.setup_error.reset();
  queue_op(state, Op::CodingAgentsSetup);
}

void add_provider_pressed(AppState& state) {
  state.provider_form = new_provider_form(existing_provider_names(state));
  state.overlay = static_cast<uint8_t>(Overlay::ProviderEditor);
}

// Only the copy in the mutation gets the flipped flag. For an enabled provider an upsert with
// enabled false is queued, while the entry in state.providers stays enabled.
void provider_switch_toggled(AppState& state, const std::string& provider_id) {
  if (state.provider_in_flight || !state.providers || state.providers->empty()) return;
  const Provider* p = find_provider(state, provider_id);
  if (!p) return;
  ProviderSettings settings = settings_of(*p);
  settings.enabled = !p->enabled;
  state.provider_in_flight = provider_id;
  state.provider_error.reset();
  push_mutation(state, ProviderMutation{ProviderMutation::Upsert{provider_id, std::move(settings)}});
}

void edit_provider_pressed(AppState& state, const std::string& provider_id) {
  open_provider_for_edit(state, provider_id);
}

void remove_provider_pressed(AppState& state, const std::string& provider_id) {
  ask_remove_provider(state, provider_id);
}

void remove_provider_confirmed(AppState& state) {
  // A moved-from optional still holds a value, so the reset is needed: without it a later
  // confirmation could queue a removal with an emptied id.
  std::optional<std::string> id = std::move(state.removal_candidate);
  state.removal_candidate.reset();
  if (id) {
    state.provider_in_flight = *id;
    state.provider_error.reset();
    push_mutation(state, ProviderMutation{ProviderMutation::Remove{*id}});
  }
  // Runs without a candidate too, so confirming closes the dialog in either case. The form is
  // replaced so that no edit of the removed provider stays behind.
  state.overlay = static_cast<uint8_t>(Overlay::None);
  state.provider_form = new_provider_form();
}

// Leaves provider_form untouched, unlike a confirmed removal.
void remove_provider_cancelled(AppState& state) {
  state.removal_candidate.reset();
  state.overlay = static_cast<uint8_t>(Overlay::None);
}

}  // namespace vantorell
