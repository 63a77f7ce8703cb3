#pragma once
// The root view of the recording overlay runtime: a pure function of its state.
#include "zarn/src/el/el.h"
#include "zarn/src/recorder/overlay_state.h"

namespace zarn {

struct ViewCx;

El recording_overlay_view(const RecordingOverlayState& state, ViewCx* cx = nullptr);

}  // namespace zarn
