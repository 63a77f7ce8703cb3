#pragma once
// Every queued interaction reaches the element handlers through one wrapper. With interaction
// telemetry on, the wrapper also labels it for the telemetry recorder (where in the window, on
// what, which kind of handler) and times the handler; with it off it only dispatches.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/runtime/commit/key_find.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/telemetry/names.h"

namespace zarn {

struct InteractionView;
struct RuntimeBuildState;

// The handler kind of an interaction variant and whose key it targets; none for the variants
// telemetry does not label.
enum class KindTarget : uint8_t { None, Focused, Own, FirstCandidate };
struct HandlerKindEntry {
  TracedKind kind;
  KindTarget target;
};
std::optional<HandlerKindEntry> handler_kind_of(size_t variant);

// The labels telemetry gives the interaction; none when the variant is not labelled.
std::optional<InteractionNames> interaction_label(const InteractionView& view, const Interaction& i);

// Dispatches the interaction into the turn's effects and answers whether a handler took it.
bool interaction_dispatch_traced(const InteractionView& view, Interaction i, TurnEffects& effects);

}  // namespace zarn
