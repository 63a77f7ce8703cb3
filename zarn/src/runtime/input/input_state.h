#pragma once
// What input keeps in a window's runtime: the interaction queue and trace log, the pointer state,
// the focus state, the modal scope flags and the stack of open modals, hover, the tooltip and
// what the keyboard keeps between keys.
#include <cstdint>
#include <optional>
#include <string>

#include "zarn/src/runtime/input/file_drop_state.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/input/hover_delay.h"
#include "zarn/src/runtime/input/hover_state.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/input/keyboard_state.h"
#include "zarn/src/runtime/records/modal_records.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/records/tooltip_state.h"
#include "zarn/src/runtime/records/touch_state.h"
#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/runtime/input/window_keys.h"

namespace zarn {

struct InputState {
  InputState();
  ~InputState();
  InputState(const InputState&);
  InputState& operator=(const InputState&);
  InputState(InputState&&) noexcept;
  InputState& operator=(InputState&&) noexcept;

  InteractionQueue interactions;
  InputTrace trace;
  PointerState pointer;
  FocusState focus;
  ModalScope modal;
  ModalStack modal_stack;
  std::optional<std::string> pre_modal_focus;  // the focus of the last commit without a modal
  HoverDelayTable hover_delays;
  HoverState hover;
  TooltipState tooltip;
  WindowKeys window;
  KeyboardState keys;
  TouchState touch;  // the finger followed
  FileDragState file_drag;
};

}  // namespace zarn
