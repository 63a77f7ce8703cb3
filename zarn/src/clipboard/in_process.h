#pragma once
// A clipboard kept in memory for headless and tool runs: it takes the same clears, copies and
// pastes as the desktop's, at once on the UI thread, and hands each paste's content back as
// the runtime's next paste interaction.
#include <memory>

#include "zarn/src/clipboard/requests.h"

namespace zarn {

struct Runtime;

std::shared_ptr<OwnClipboard> in_process_clipboard(Runtime& rt);

}  // namespace zarn
