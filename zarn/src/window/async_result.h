#pragma once
// A request the window waits on elsewhere (a file dialog the desktop shows): once its answer is
// there it becomes an interaction for the handler that asked.
#include <cstdint>
#include <memory>

#include "zarn/src/file_dialog/portal.h"
#include "zarn/src/runtime/forward.h"

namespace zarn {

// Polls `future` once. With its answer: the future goes, the runtime stops waiting on request
// `id`, and the answer is queued with the id and the current input stamp. True when it was
// queued; no future, or no answer yet, changes nothing.
bool async_result_deliver(std::unique_ptr<FileDialogJob>& future, uint64_t id, Runtime& rt);

}  // namespace zarn
