#include "app/src/demo/playground.h"

#include "zarn/gallery/gallery.h"

namespace vantorell {

zarn::PlaygroundSpec<AppState> app_playground() {
  zarn::PlaygroundSpec<AppState> spec;
  spec.enabled = true;
  // The views keep one dark palette, whatever the desktop's appearance.
  spec.state_is_dark = [](const AppState&) { return true; };
  spec.stage_sizes = {{"Compact", 320, 240}, {"App window", 760, 520}};
  zarn::gallery_stories(spec);
  return spec;
}

}  // namespace vantorell
