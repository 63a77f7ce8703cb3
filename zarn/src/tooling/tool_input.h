#pragma once
// Scripted input on a tool window: each event enters the window's runtime through the window
// layer's own routing (cursor moves, buttons, wheel, keys, modifiers, the input method, focus,
// file drags), so a scripted run takes the paths real input takes. Points are window points;
// targets, the zoom and the last press point are the caller's.
#include <optional>
#include <string>
#include <string_view>

#include "zarn-base/src/result.h"
#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/tooling/script.h"

namespace zarn {

// Replays one input event at `p`. Mark, Reopen, OpenUrl, Menu, MenuAnswer, FileDialogAnswer,
// Chord and WindowResize are the caller's (they are no window input); so are Fling and the
// trackpad gestures, which have no entry yet: both are refused with their one-line message.
Status tool_apply_input(ToolRuntime& t, const ScriptEventKind& kind, Point p);

// The button, wheel, gesture and key kinds, as the window layer delivers them at the pointer.
Status headless_pointer_input(ToolRuntime& t, const ScriptEventKind& kind, Point p);

// A primary release: only moves the pointer while a press of another button is in progress,
// else the release. One rule for every scripted run.
void script_primary_release(ToolRuntime& t, Point p);

// The centre of the element with that key or path, leaving ones skipped, else of an element
// named by its key path's last segments or of a link with that target; else
// "script: no element with key {}".
Result<Point> tool_element_point(const ToolRuntime& t, std::string_view key);
std::optional<Point> tool_pointer_position(const ToolRuntime& t);

// The pointer went over to another window.
void tool_pointer_left(ToolRuntime& t);

bool tool_has_open_popup(ToolRuntime& t);

// Picks the open pop-up menu's entry (by its text, else by its decimal index) or cancels it;
// "no pop-up menu is open" when none is, "no entry {} in the pop-up menu" for a bad pick.
Status tool_answer_menu(ToolRuntime& t, const std::optional<std::string>& id);

// A file dialog waits in the runtime only once a handler asked for one and nobody answered.
Status tool_answer_file_dialog(ToolRuntime& t, const std::optional<std::string>& path);

// The application's reopen hook, run like a handler; false without one or on a closed window.
bool tool_reopen(ToolRuntime& t, bool visible_exists);

}  // namespace zarn
