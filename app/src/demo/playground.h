#pragma once
// The playground the application declares: its demo scenes are the entries.
#include "app/src/state.h"
#include "zarn/src/app/playground_spec.h"

namespace vantorell {

zarn::PlaygroundSpec<AppState> app_playground();

}  // namespace vantorell
