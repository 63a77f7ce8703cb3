#include "app/src/demo/playground.h"

#include "zarn/gallery/gallery.h"
#include "zarn/src/shortcuts/keys.h"

namespace vantorell {

zarn::PlaygroundSpec<AppState> app_playground() {
  zarn::PlaygroundSpec<AppState> spec;
  spec.enabled = true;
  // The views keep one dark palette, whatever the desktop's appearance.
  spec.state_is_dark = [](const AppState&) { return true; };
  spec.stage_sizes = {{"Compact", 320, 240}, {"App window", 760, 520}};
  zarn::gallery_stories(spec);
  // Ctrl+Shift+P opens and closes the playground from the app.
  for (const zarn::ShortcutKeyRow& row : zarn::shortcut_key_table())
    if (row.name == "p") spec.open_shortcut = zarn::Shortcut{row.code, zarn::shortcut_modifier::kCtrl | zarn::shortcut_modifier::kShift};
  return spec;
}

}  // namespace vantorell
