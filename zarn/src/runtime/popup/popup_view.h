#pragma once
// What the pop-up menus read and change of a window's runtime: the menus and the requests
// handlers left, the input state, the motion scene, the table with its text and the frame's
// paint, and the runtime services they call (input's tables now, running a menu's handler).
// One is made for each call from the runtime; it holds no state of its own.
#include <functional>

#include "zarn/src/runtime/records/cx.h"

namespace zarn {

namespace motion {
struct MotionScene;
}
struct BuildRequest;
struct ImageAtlas;
struct InputState;
struct InputTables;
struct PaintBuildState;
struct PopupMenus;
struct RuntimeBuildState;

struct PopupView {
  PopupMenus& popup_menus;
  TurnEffects& effects;  // of handlers that ran outside a turn: the menus they asked for
  InputState& input;
  motion::MotionScene& scene;
  const RuntimeBuildState& build;
  const BuildRequest& request;
  PaintBuildState* paint = nullptr;  // the frame's paint, when there is one
  ImageAtlas* images = nullptr;
  bool linear_blend = false;
  const double& now;  // runtime seconds
  bool& frame_request_pending;
  std::function<InputTables()> tables;
  std::function<void(const std::function<void(Cx&)>&)> invoke_handler;  // outside a turn
};

}  // namespace zarn
