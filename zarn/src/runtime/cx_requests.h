#pragma once
// What a handler asks of its window and its runtime through its context, applied after it as
// every handler's requests are.
#include <optional>
#include <string>

#include "zarn/src/runtime/cx.h"

namespace zarn {

// The window's title from now on.
void request_window_title(Cx& cx, std::string title);
// The window's inner size in points; with a spring its frame moves there on it.
void request_window_size(Cx& cx, float width, float height, std::optional<SpringPair> spring = std::nullopt);
// Forgets what the runtime keeps for the key and every key nested in it (its elements' ids and
// their scroll places): they start afresh at the next commit.
void forget_keyed_state(Cx& cx, std::string key);

}  // namespace zarn
