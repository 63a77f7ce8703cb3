#pragma once
// A runtime set up as the application's window sets it up (its text context, viewport, scale and
// colour blending), window events routed into it the way the window host routes them, and every
// step taken by `frame_turn`.
#include <functional>
#include <memory>
#include <string>

#include "turn_fixture.h"
#include "zarn/src/tooling/app_setup.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/window/events.h"

namespace zarn::test {

using namespace window_event;
using LPA = layout::LengthPercentageAuto;

template <class State>
struct AppWindow {
  std::unique_ptr<TextState> text;
  TurnDriver<State> d;
  WindowInputHost host;
  ClipboardPort port;

  AppWindow(std::function<El(State&)> view, float w = 400, float h = 300) : d(std::move(view), w, h) {
    RuntimeSetup setup;
    setup.width = w;
    setup.height = h;
    setup.dark = true;
    text = app_text_context(setup);
    app_runtime_setup(d.rt, *text, setup);
    d.rt.painting.linear_blend = true;
    host.scale = 1;
    host.shown = true;
    port.running = [] { return true; };
    port.send = [](ClipboardMessage) { return true; };
    settle();
  }

  Runtime& rt() { return d.rt; }
  State& state() { return d.state; }
  bool turn() { return d.turn(); }
  // Turns until nothing wants another frame.
  void settle() {
    for (int i = 0; i < 240 && d.turn(); ++i) {
    }
  }
  void route(WindowEvent e) { (void)window_event_route(d.rt, host, e, port); }
  void click(float x, float y) {
    route(CursorMoved{x, y});
    route(MouseInput{MouseButton::Primary, 0, true});
    route(MouseInput{MouseButton::Primary, 0, false});
    turn();
  }
  // A wheel turn of `lines` clicks at the point (negative: toward the content's end); no turn.
  void wheel(float x, float y, float dy_lines, float dx_lines = 0) {
    route(CursorMoved{x, y});
    route(MouseWheel{dx_lines, dy_lines, false, TouchPhase::Moved});
  }
  void key(NamedKey k) {
    KeyboardInput in;
    in.logical = logical_key::Named{k, 0};
    in.pressed = true;
    route(in);
    in.pressed = false;
    route(in);
  }
  const ElementRecord* find_key(const std::string& key) const {
    for (const ElementRecord& r : d.rt.build.elements)
      if (r.key() && *r.key() == key) return &r;
    return nullptr;
  }
};

inline El at(El e, float x, float y) {
  e.style.set_position(layout::PositionCode::Absolute);
  layout::style_set_inset(e.style, LPA::length(x), LPA::automatic(), LPA::length(y), LPA::automatic());
  return e;
}

inline El fill(El e) { return el_fill(std::move(e), Color{0.2f, 0.2f, 0.2f, 1}); }

}  // namespace zarn::test
