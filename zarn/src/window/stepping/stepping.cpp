/*
 * Checks two things before the loop waits: whether text families changed, which makes the layouts
 * stale, and whether queued input is urgent.
 */
#include "zarn/src/window/stepping/stepping.h"

#include <algorithm>
#include <vector>

#include "zarn-layout/src/store.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/text_mode.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

bool host_text_settings_refresh(Runtime& rt) {
  // Without a text state there is nothing to sync, and no redraw is asked for.
  if (!rt.build.text || !sync_text_families(*rt.build.text)) return false;
  runtime_text_layouts_stale(rt);
  return true;
}

bool interactions_urgent(const InteractionQueue& queue) {
  // One urgent entry anywhere is enough; an empty queue is not urgent.
  return std::any_of(queue.begin(), queue.end(), [](const InteractionEntry& e) {
    const InteractionVariant& v = e.interaction.value;
    return std::holds_alternative<interaction::WindowFocus>(v) || std::holds_alternative<interaction::KeyboardInput>(v) ||
           std::holds_alternative<interaction::DropFiles>(v) || std::holds_alternative<interaction::KeyStroke>(v) ||
           std::holds_alternative<interaction::KeyUp>(v) || std::holds_alternative<interaction::FileDialogResult>(v);
  });
}

}  // namespace zarn
