#pragma once
// Delivering one queued interaction to the element handler it is meant for: the element its key
// names (the focused one for keys), the handler of its kind, a fresh handler context, and the
// context's outcome merged into the turn's effects. Keys bubble from the focused element up to
// the first ancestor with a key handler, and go to Tab and landmark navigation when none has
// one; the focus kinds move focus; the other kinds go to their element only.
#include "zarn/src/runtime/dispatch/dispatch_view.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

// True when the interaction may have changed state: a handler ran (and did not ask that its
// call not count), or focus moved.
bool interaction_dispatch(const DispatchView& dv, Interaction item, TurnEffects& effects);

}  // namespace zarn
