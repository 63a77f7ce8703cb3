#pragma once
// The window host's step before the event loop waits: the pieces that need no host, so that
// every host makes the step the same way.
#include "zarn/src/runtime/input/interaction.h"

namespace zarn {

struct Runtime;

inline constexpr const char* kFileDialogHiddenText = "cannot open a file dialog while the window is hidden";

// The thread's text settings changed since the runtime last looked: every layout is made again.
// True when they had changed (the window wants a redraw).
bool host_text_settings_refresh(Runtime& rt);

// A file dialog asked for while the window is hidden can't open: its handler hears so at once
// instead of waiting until the window shows again. True when one was answered.
bool file_dialog_refuse_hidden(Runtime& rt);

// Window focus, keys, file drops and file-dialog answers: input a window that does not draw
// still has to hear now.
bool interactions_urgent(const InteractionQueue& queue);

}  // namespace zarn
