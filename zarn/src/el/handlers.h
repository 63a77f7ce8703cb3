#pragma once
// The element's event handlers: a shared, copy-on-write part created on first write.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zarn-base/src/rc.h"

namespace zarn {

struct Cx;
struct Interaction;

// A shared callable: called with the handler context and the interaction being delivered.
using HandlerFn = std::function<void(Cx&, const Interaction&)>;
using Handler = Rc<HandlerFn>;

// The tagged option value of a handler part; tag 255 = none.
struct HandlerOption {
  uint8_t tag = 255;
  uint64_t payload = 0;
};

struct ElHandlers {
  uint32_t press_repeat_ms = 0;
  uint32_t hover_delay_ms = 0;
  uint64_t drag_threshold_bits = 0;
  HandlerOption handler_option;

  Handler on_action;  // looked up by key path (actions of detached rows)
  Handler on_hover_delay;
  Handler on_press;
  Handler on_double_press;
  Handler on_drag_start;
  Handler on_drag;
  Handler on_drag_end;
  Handler on_hover;
  Handler on_hover_change;
  Handler on_pointer_move_local;
  Handler on_wheel;
  Handler on_secondary_press;
  Handler on_link;
  Handler on_link_secondary;
  Handler on_key;
  Handler on_key_up;
  Handler on_magnify;
  Handler on_rotate;
  Handler on_window_focus;
  Handler on_selection_change;
  Handler on_scroll;
  Handler on_at_end;
  Handler on_near_end;
  std::optional<std::string> near_end_key;
  float near_end_threshold = 0;
  Handler on_virtual_window;
  Handler on_layout_tx;
  Handler on_drawn_layout_tx;
  Handler on_visible;
};

}  // namespace zarn
