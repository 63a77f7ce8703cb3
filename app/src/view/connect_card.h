#pragma once
// The connect card: how this computer's link to the service stands and the one action that
// state calls for, with the access section at its foot.
#include <string>
#include <string_view>

#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

using zarn::El;

El connect_card(const AppState& state);
// The wordmark picture made at start, 150 by 30, labelled "Vantorell"; the product word while
// the picture can't be used.
El wordmark_view(const AppState& state, std::string_view key);
// The connection switch, key "toggle": enabled only for a paired computer with nothing pending.
El status_switch(const AppState& state);
// The one-line message of the last request, key "notice".
El notice_text(std::string text);
// "Workspace " and the identifier's first 12 characters, with "…" when it is longer.
std::string workspace_line(const std::string& workspace_id);

}  // namespace vantorell
