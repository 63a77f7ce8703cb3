#pragma once
// What input keeps in a window's runtime: the interaction queue and trace log, the pointer state,
// the focus state, the modal scope flags, hover and the tooltip.
#include "zarn/src/runtime/input/focus_state.h"
#include "zarn/src/runtime/input/hover_delay.h"
#include "zarn/src/runtime/input/hover_state.h"
#include "zarn/src/runtime/input/interaction.h"
#include "zarn/src/runtime/input/modal_scope.h"
#include "zarn/src/runtime/input/pointer_state.h"
#include "zarn/src/runtime/input/tooltip.h"
#include "zarn/src/runtime/input/trace_log.h"
#include "zarn/src/runtime/input/window_keys.h"

namespace zarn {

struct InputState {
  InteractionQueue interactions;
  InputTrace trace;
  PointerState pointer;
  FocusState focus;
  ModalScope modal;
  HoverDelayTable hover_delays;
  HoverState hover;
  TooltipState tooltip;
  WindowKeys window;
};

}  // namespace zarn
