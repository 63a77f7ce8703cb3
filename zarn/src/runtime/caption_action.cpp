#include "zarn/src/el/caption.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn {

void caption_button_action(CaptionButton kind, Cx& cx) {
  switch (kind) {
    case CaptionButton::Minimize: cx.effects.minimize_request = true; break;
    case CaptionButton::Maximize: cx.effects.toggle_maximize = true; break;
    // A pending quit or restart outranks the close.
    case CaptionButton::Close: raise_window_request(cx.effects, kWindowRequestClose); break;
  }
}

}  // namespace zarn
