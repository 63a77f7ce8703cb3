#pragma once
// Carrying a window's clipboard work out of its runtime after a turn, and running a host's own
// callback (opening, activation, a hand-off) as a handler is run.
#include <functional>

#include "zarn/src/clipboard/requests.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/interaction.h"

namespace zarn {

struct InputTables;
struct InteractionView;

// Moves the clipboard requests of a turn's effects into the runtime's pending work.
void clipboard_effects_take(ClipboardPending& pending, TurnEffects& effects);

// The paste kind of a read's target: 2 when it takes rich text; for a named target 1 when it
// is an editable field that is not secure; else 0.
uint8_t paste_kind_of(const InputTables& tables, const ClipboardReadRequest& read);

// A paste's content, queued as the runtime's paste interaction for the next turn; checked against
// the element it was read for.
void paste_content_push(InteractionQueue& queue, ClipboardReadRequest read, ClipboardContent content);

// Sends what is pending, leaving the runtime with nothing pending: to the runtime's own
// clipboard when it has one, else a clear (only to a running worker), the write (starting the
// worker), the read and the queued reads in their order. Failed sends drop their message.
void clipboard_requests_flush(const InteractionView& view, ClipboardPort& port);

// Runs a callback of the host against the application state with a fresh handler context at
// the handler time, folding its effects into the runtime's. The callback answers whether it
// changed the state; the answer is whether the window needs a frame.
bool host_invoke_boxed_handler(const InteractionView& view, std::function<bool(Cx&, double time)> handler);

}  // namespace zarn
