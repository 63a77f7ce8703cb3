#include "app/src/demo/playground.h"

namespace vantorell {

zarn::PlaygroundSpec<AppState> app_playground() {
  zarn::PlaygroundSpec<AppState> spec;
  spec.enabled = true;
  return spec;
}

}  // namespace vantorell
