#pragma once
// The UI thread's side of the bridge's callbacks: activation news reach the tree cache, and each
// action request becomes exactly one queued interaction for the element it names, or is refused.
#include <optional>
#include <string>

#include "zarn/src/a11y/pending.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/runtime/records/interaction.h"

namespace zarn {

// The interaction a request asks for; none when it is refused.
std::optional<Interaction> a11y_request_decide(const A11yView& v, const A11yBridgeRequest& r);

// Takes the pending record: activation first, then every request in order. True when at least
// one interaction was queued (the window then needs a redraw).
bool a11y_wake(Runtime& rt, WindowA11y& w, A11yPending& pending, const std::string& title);

}  // namespace zarn
