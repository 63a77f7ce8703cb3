#include "zarn/src/platform/window_event.h"

namespace zarn {

bool window_event_is_input(const WindowEvent& e) {
  using namespace window_event;
  return std::holds_alternative<KeyboardInput>(e) || std::holds_alternative<ModifiersChanged>(e) ||
         std::holds_alternative<ImePreedit>(e) || std::holds_alternative<ImeCommit>(e) ||
         std::holds_alternative<CursorMoved>(e) || std::holds_alternative<CursorLeft>(e) ||
         std::holds_alternative<MouseInput>(e) || std::holds_alternative<MouseWheel>(e) ||
         std::holds_alternative<PinchGesture>(e) || std::holds_alternative<RotationGesture>(e) ||
         std::holds_alternative<DoubleTapGesture>(e);
}

}  // namespace zarn
