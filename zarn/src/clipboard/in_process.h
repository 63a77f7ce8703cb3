#pragma once
// A clipboard kept in memory for headless and tool runs: it takes the same clears, copies and
// pastes as the desktop's, at once on the UI thread, and hands each paste's content back as
// the window (through `deliver`) as its next paste.
#include <functional>
#include <memory>

#include "zarn/src/clipboard/requests.h"

namespace zarn {

using ClipboardDeliver = std::function<void(ClipboardReadRequest, ClipboardContent)>;

// Seconds on the run's clock: a sensitive copy's time runs on it.
using ClipboardClock = std::function<double()>;

// Without a clock, the monotonic clock.
std::shared_ptr<OwnClipboard> in_process_clipboard(ClipboardDeliver deliver, ClipboardClock clock = {});

}  // namespace zarn
