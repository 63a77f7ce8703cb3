/*
 * Gathers the clipboard work handlers ask for and passes it on after the turn, either to the
 * runtime's own clipboard or to a worker behind a port. Requests first collect in the pending
 * record, and the flush then empties it in a fixed order: clear, write, paste read, queued reads.
 * What a read brings back enters the runtime as a queued paste interaction. A host callback run
 * here leaves its requests in the same turn effects that handlers use.
 */
#include "zarn/src/runtime/interaction/clipboard_flush.h"

#include <utility>

#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/interaction/interaction_view.h"

namespace zarn {
namespace {

// A live element decides alone: one without edit state gives null, even if an edit is retained
// under its key. The pointer leads into the tables and is good only as long as they are.
const EditState* edit_of(const InputTables& t, const std::string& key) {
  if (std::optional<uint32_t> e = element_exists_for_key(t, key)) {
    const Box<EditState>& s = t.elements[*e].edit_state();
    return s ? &*s : nullptr;
  }
  if (t.retained_edits) {
    auto it = t.retained_edits->find(key);
    if (it != t.retained_edits->end()) return &it->second;
  }
  return nullptr;
}

void send(ClipboardPort& port, ClipboardMessage m) {
  if (port.send) (void)port.send(std::move(m));  // a worker that is gone drops it
}

clipboard_message::Request request_of(ClipboardPort& port, ClipboardReadRequest read) {
  return clipboard_message::Request{std::move(read), port.reply};
}

}  // namespace

// Merges with what is still pending: a newer write replaces the older, a paste request gives way
// to a read already waiting, and other reads line up behind the earlier ones. Emptying the effects
// keeps a second call from adding them twice.
void clipboard_effects_take(ClipboardPending& c, TurnEffects& effects) {
  if (effects.clipboard_clear) c.clear = true;
  if (effects.clipboard_write) c.write = std::move(effects.clipboard_write);
  if (effects.paste_request && !c.read) c.read = ClipboardReadRequest{};
  for (auto& r : effects.clipboard_reads) c.queue.push_back(ClipboardReadRequest{std::nullopt, kPastePlain, std::move(r)});
  effects.clipboard_clear = false;
  effects.clipboard_write.reset();
  effects.paste_request = false;
  effects.clipboard_reads.clear();
}

uint8_t paste_kind_of(const InputTables& tables, const ClipboardReadRequest& read) {
  // No field takes it: the window's own paste handler gets every flavour, pictures too.
  if (!read.target_key) return kPasteAll;
  const EditState* e = edit_of(tables, *read.target_key);
  if (!e) return kPasteAll;
  // Tested before `rich`, so a secure or read-only rich field still gets plain text.
  if (!e->editable || e->secure) return kPastePlain;
  return e->rich ? kPasteRich : kPasteField;
}

void paste_content_push(InteractionQueue& queue, ClipboardReadRequest read, ClipboardContent content) {
  interaction::Paste paste;
  paste.content = std::move(content);
  paste.check = read.target_key ? PasteCheck::Key : PasteCheck::NoCheck;
  if (read.target_key) paste.expected_key = *read.target_key;
  push_interaction(queue, std::move(paste));
}

void clipboard_requests_flush(const InteractionView& rt, ClipboardPort& port) {
  ClipboardPending& c = rt.clipboard;
  if (c.own) {
    OwnClipboard& own = *c.own;
    if (std::exchange(c.clear, false)) own.apply(clipboard_message::Clear{});
    if (c.write) own.apply(clipboard_message::Write{std::move(*std::exchange(c.write, std::nullopt)), std::nullopt});
    if (c.read) {
      ClipboardReadRequest r = std::move(*std::exchange(c.read, std::nullopt));
      // Decided at the flush and not at the request, so that it fits the field as it is now.
      r.paste_kind = paste_kind_of(rt.input_tables(), r);
      own.apply(request_of(port, std::move(r)));
    }
    for (ClipboardReadRequest& r : std::exchange(c.queue, {})) own.apply(request_of(port, std::move(r)));
    return;
  }
  const bool running = port.running && port.running();
  // The exchange stands first so that the flag is lowered even when no worker runs; the clear is
  // then dropped, not kept for a later worker.
  if (std::exchange(c.clear, false) && running) send(port, clipboard_message::Clear{});
  if (c.write) {
    ClipboardWrite w = std::move(*std::exchange(c.write, std::nullopt));
    // Asked again, since `running` was read before the clear was sent. The write comes before the
    // reads so that they find the worker started.
    if (!(port.running && port.running()) && port.start) port.start();
    send(port, clipboard_message::Write{std::move(w), c.notifier});
  }
  if (c.read) {
    ClipboardReadRequest r = std::move(*std::exchange(c.read, std::nullopt));
    r.paste_kind = paste_kind_of(rt.input_tables(), r);
    send(port, request_of(port, std::move(r)));
  }
  for (ClipboardReadRequest& r : std::exchange(c.queue, {})) send(port, request_of(port, std::move(r)));
}

bool host_invoke_boxed_handler(const InteractionView& rt, std::function<bool(Cx&, double time)> handler) {
  const double time = rt.clock_now();
  HandlerRequestsSeed seed = rt.input_tables().handler_seed;
  seed.frame_time = time;
  seed.clock_time = time;
  Cx cx = handler_requests_new(seed);
  const bool changed = handler(cx, time);
  // Has to be read before the merge, which moves the effects away. A callback that only asks for
  // something gets a frame but does not raise `rebuild_needed`.
  const bool asks = !turn_effects_empty(cx.effects);
  turn_effects_merge(rt.effects, std::move(cx.effects));
  rt.rebuild_needed = rt.rebuild_needed || changed;
  return changed || asks;
}

}  // namespace zarn
