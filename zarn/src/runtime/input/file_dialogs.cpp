/*
 * Carries a handler's request for a file dialog from its effects to an answer. Taking the requests
 * numbers each one, parks its callback in `waiting`, and either fills the single `stored` slot or
 * queues an error. The pending call hands the stored request out, and an answer normally reaches
 * its callback by id through `file_dialog_result`. Refusals travel through the interaction queue
 * as well, so no callback runs while requests are still being taken.
 */
#include "zarn/src/runtime/input/file_dialogs.h"

#include <algorithm>
#include <string>

#include "zarn-base/src/log.h"

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

namespace {

const char* mode_name(FileDialogMode m) {
  switch (m) {
    case FileDialogMode::Save: return "Save";
    case FileDialogMode::Folder: return "Folder";
    default: return "Open";
  }
}

const char* answer_name(const FileDialogAnswer& a) {
  if (std::holds_alternative<file_dialog_answer::Path>(a)) return "path";
  if (std::holds_alternative<file_dialog_answer::Error>(a)) return "error";
  return "cancel";
}

// The callback must already wait under `id`: the error is only queued here and finds its callback
// when the entry is delivered.
void refuse(const InputView& iv, uint64_t id, const char* label, const char* text) {
  input_trace(iv.input.trace, &iv.scene, label);
  push_interaction(iv.input.interactions,
                   interaction::FileDialogResult{file_dialog_answer::Error{text}, id});
}

}  // namespace

void file_dialog_requests_take(const InputView& iv, TurnEffects& effects) {
  FileDialogs& d = iv.file_dialogs;
  // The list is swapped for an empty one first, so a second call finds nothing to take again. Null
  // cells are skipped without using up an id.
  for (std::shared_ptr<FileDialogCall>& cell : std::exchange(effects.file_dialog_requests, {})) {
    if (!cell) continue;
    FileDialogCall call = std::move(*cell);
    cell.reset();
    const uint64_t id = ++d.counter;
    // Registered before the outcome is known, because a refusal is delivered by id too. If two
    // requests arrive with the slot free and the counter at 4, id 5 is stored as pending, and id 6
    // finds the slot in use and gets the busy error.
    d.waiting.emplace_back(id, std::move(call.callback));
    if (d.overlay) {
      refuse(iv, id, "file-dialog:overlay", "overlays cannot open file dialogs");
    } else if (d.state == kFileDialogNone) {
      input_trace(iv.input.trace, &iv.scene, [&] { return std::string("file-dialog:open:") + mode_name(call.request.mode); });
      d.stored.emplace(id, std::move(call.request));
      d.state = kFileDialogPending;
    } else {
      refuse(iv, id, "file-dialog:busy", "a file dialog is already open");
    }
  }
}

std::optional<std::pair<uint64_t, FileDialogRequest>> file_dialog_take_pending(const InputView& iv) {
  FileDialogs& d = iv.file_dialogs;
  if (d.state != kFileDialogPending || !d.stored) return std::nullopt;
  d.state = kFileDialogOpen;
  // A copy goes out and `stored` stays filled, so a later flush still knows which id to cancel.
  return d.stored;
}

bool file_dialog_refuse_hidden(const InputView& iv) {
  std::optional<std::pair<uint64_t, FileDialogRequest>> taken = file_dialog_take_pending(iv);
  if (!taken) return false;
  FileDialogs& d = iv.file_dialogs;
  // Taking the request marked the slot Open; emptying it here lets the next request be stored. The
  // callback stays in `waiting` until the queued error is delivered.
  if (d.stored && d.stored->first == taken->first) {
    d.stored.reset();
    d.state = kFileDialogNone;
  }
  push_interaction(iv.input.interactions,
                   interaction::FileDialogResult{
                       file_dialog_answer::Error{"cannot open a file dialog while the window is hidden"}, taken->first});
  return true;
}

bool file_dialog_result(const InputView& iv, uint64_t id, const FileDialogAnswer& answer, Cx& cx) {
  auto& waiting = iv.file_dialogs.waiting;
  auto it = std::find_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w.first == id; });
  if (it == waiting.end()) return false;
  // Moved out and erased before the call, so an id is answered at most once and the callback may
  // change `waiting` without touching an entry in use. An empty callback still counts as answered.
  FileDialogCallback callback = std::move(it->second);
  waiting.erase(it);
  input_trace(iv.input.trace, &iv.scene, [&] { return std::string("file-dialog:answer:") + answer_name(answer); });
  if (callback) callback(cx, answer);
  return true;
}

void file_dialogs_flush_closed(const InputView& iv) {
  FileDialogs& d = iv.file_dialogs;
  auto& queue = iv.input.interactions;
  // A pass delivers one queued answer, whose callback may ask for another dialog. One that asks
  // again every time would keep this loop going forever without the limit.
  for (int pass = 0; pass < kFileDialogFlushPasses; ++pass) {
    if (d.state != kFileDialogNone) {
      d.state = kFileDialogNone;
      if (d.stored) {
        push_interaction(queue, interaction::FileDialogResult{file_dialog_answer::Cancel{}, d.stored->first});
        d.stored.reset();
      }
    }
    auto it = std::find_if(queue.begin(), queue.end(),
                           [](const InteractionEntry& e) { return e.interaction.get_if<interaction::FileDialogResult>(); });
    if (it == queue.end()) return;
    interaction::FileDialogResult result = std::move(*it->interaction.get_if<interaction::FileDialogResult>());
    queue.erase(it);
    Cx cx = handler_requests_new(iv.tables().handler_seed);
    file_dialog_result(iv, result.request_id, result.answer, cx);
    // Takes what the callback just asked for. The slot was reset above, so a new request becomes
    // pending and the next pass queues its Cancel; in an overlay it is refused and the next pass
    // delivers that error.
    file_dialog_requests_take(iv, cx.effects);
    turn_effects_merge(iv.effects, std::move(cx.effects));
    iv.rebuild_needed = true;
  }
  // Callbacks that still wait are answered Cancel once each rather than dropped unanswered.
  log("file dialog callbacks kept asking for dialogs while their window went away; cancelling " +
      std::to_string(d.waiting.size()));
  // The loop below answers the remaining callbacks directly, so the slot and the queued answers go
  // first; an answer left behind would look for an id that no longer waits.
  d.stored.reset();
  d.state = kFileDialogNone;
  std::erase_if(queue, [](const InteractionEntry& e) { return e.interaction.get_if<interaction::FileDialogResult>(); });
  for (auto& [id, callback] : std::exchange(d.waiting, {})) {
    Cx cx = handler_requests_new(iv.tables().handler_seed);
    if (callback) callback(cx, file_dialog_answer::Cancel{});
    cx.effects.file_dialog_requests.clear();  // nobody is left to show them
    turn_effects_merge(iv.effects, std::move(cx.effects));
  }
}

}  // namespace zarn
