/*
 * Turns a finished dialog job into one queued interaction.
 */
#include "zarn/src/window/async_result.h"

#include <optional>
#include <utility>

#include "zarn/src/runtime/runtime.h"

namespace zarn {

bool async_result_deliver(std::unique_ptr<FileDialogJob>& future, uint64_t id, Runtime& rt) {
  if (!future) return false;
  std::optional<FileDialogAnswer> answer = future->poll();
  if (!answer) return false;
  // With the job gone, a second call returns false and queues nothing.
  future.reset();
  FileDialogs& d = rt.file_dialogs;
  // A different stored request keeps its state; this answer is queued regardless.
  if (d.stored && d.stored->first == id) {
    d.stored.reset();
    d.state = kFileDialogNone;
  }
  push_interaction(rt.input.interactions, interaction::FileDialogResult{std::move(*answer), id});
  return true;
}

}  // namespace zarn
