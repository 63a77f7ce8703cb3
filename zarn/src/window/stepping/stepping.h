#pragma once
// The window host's step before the event loop waits: the pieces that need no host, so that
// every host makes the step the same way.
#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/records/interaction.h"

namespace zarn {

// The thread's text settings changed since the runtime last looked: every layout is made again.
// True when they had changed (the window wants a redraw).
bool host_text_settings_refresh(Runtime& rt);

// Window focus, keys, file drops and file-dialog answers: input a window that does not draw
// still has to hear now.
bool interactions_urgent(const InteractionQueue& queue);

}  // namespace zarn
