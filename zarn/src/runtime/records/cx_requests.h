#pragma once
// What a handler asks of its window and its runtime through its context, applied after it as
// every handler's requests are.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/popup_request.h"

namespace zarn {

struct RewindTape;

struct ClipboardContent;
struct CopyStatus;  // clipboard/ownership.h

// Puts the content on the clipboard once the turn ends (a later copy of the turn replaces it).
void request_copy(Cx& cx, ClipboardContent content);
// Copies a secret: the text alone, kept out of clipboard managers' history and taken off the
// clipboard after `clear_after` if it is still there. The status tells how the copy went:
// Pending, Armed once it is on the clipboard, then Cleared, Done or a failure.
std::shared_ptr<CopyStatus> request_sensitive_copy(Cx& cx, std::string text, std::chrono::nanoseconds clear_after);
// Ends such a copy before its time: it is taken off the clipboard if it is still there (Cleared),
// and one not yet written never is.
void end_sensitive_copy(const std::shared_ptr<CopyStatus>& status);

// Text from the next frame on in render mode 0..9: 0, 1, 2 and 9 draw glyph masks rasterized
// from the font's outline, 3 to 7 draw from outline records, 8 is subpixel text (4 where the
// device can't blend by channel). A mode beyond 9 is refused with a line on standard error.
void request_text_render_mode(Cx& cx, uint8_t mode);
// Text back to the mode the window started with.
void request_default_text_render_mode(Cx& cx);
// The render mode text draws in now (8 may have given 4): that of the window that last changed it.
uint8_t text_render_mode_in_effect();
// The request's code for the window's own mode.
constexpr uint8_t kTextRenderModeDefault = 254;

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
// The text of the element keyed `source`, as it stands now, flies into the element keyed
// `target` that the coming commit builds.
void request_text_flight(Cx& cx, std::string source, std::string target);
// Keeps the element keyed `key` (a key or a key path) where the last frame drew it through the
// coming commit: its viewport's offset takes what changes above it, and the rows of a stack
// around it ease to their new heights and places instead of jumping there.
void request_keep_in_place(Cx& cx, std::string key);
// The element the next commit places under `target` flies there from where the text of `source`
// is drawn now, its own text landing on that point; a target that was already shown stays put.
void request_element_flight(Cx& cx, std::string source, std::string target);
// The window records its frames into `tape` from this turn on; none stops the recording.
void request_rewind_tape(Cx& cx, std::shared_ptr<RewindTape> tape);
// On: the window shows no help bubble and keeps the list of every help text on screen, each
// with the parts of its area that nothing above covers (the tree dump writes it). Off: the
// bubble under the pointer again.
void request_help_list(Cx& cx, bool on);
// Scrolls the element keyed `key` (a key or a key path) into the middle of its viewport, or as
// near to it as the viewport's ends allow.
void request_reveal_centered(Cx& cx, std::string key);
// A moment the handler names, and a value under a label, for a tool that watches the run (a
// trace lists the value in its channel of that name). Nothing is kept while no tool watches.
void cx_trace_mark(Cx& cx, std::string_view text);
void cx_trace_value(Cx& cx, std::string_view label, float value);

}  // namespace zarn
