#pragma once
// What handlers asked of the window and the desktop, acted on: the pop-up menus and file dialogs
// they opened (which end what the pointer was doing), and, for a callback the host runs outside
// a turn, the pages, clipboard and window requests as well, so that they take effect at once.
// UI thread only.
#include <functional>

namespace zarn {

struct Cx;
struct Runtime;
struct TurnEffects;

// Pop-up menus and file dialogs; a menu or dialog about to open cancels the pointer's press.
void popup_and_dialog_requests_take(Runtime& rt, TurnEffects& effects);

// Everything a handler's context asked that does not wait for a commit.
void runtime_apply_requests(Runtime& rt, TurnEffects& effects);

// An application callback run outside the turn, as an element handler runs: its requests act
// now, the rest of its outcome waits for the next turn, which builds the view again.
void runtime_invoke_handler(Runtime& rt, const std::function<void(Cx&)>& callback);

}  // namespace zarn
