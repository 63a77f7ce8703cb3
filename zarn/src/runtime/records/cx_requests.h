#pragma once
// What a handler asks of its window and its runtime through its context, applied after it as
// every handler's requests are.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/popup_request.h"

namespace zarn {

// The window's title from now on.
void request_window_title(Cx& cx, std::string title);
// The window's inner size in points; with a spring its frame moves there on it.
void request_window_size(Cx& cx, float width, float height, std::optional<SpringPair> spring = std::nullopt);
// Opens a pop-up menu at the anchor once the handler is done; `on_result` runs as a handler
// with the chosen item's id, or none when the menu was cancelled.
void request_popup_menu(Cx& cx, std::vector<PopupItem> items, PopupAnchor anchor,
                        std::function<void(Cx&, const std::optional<std::string>&)> on_result);
// Opens the address with the desktop's URL opener once the turn ends: web pages and mail links
// only, the address handed over as one argument, never through a shell.
void request_open_url(Cx& cx, std::string address);
// Forgets what the runtime keeps for the key and every key nested in it (its elements' ids and
// their scroll places): they start afresh at the next commit.
void forget_keyed_state(Cx& cx, std::string key);

}  // namespace zarn
