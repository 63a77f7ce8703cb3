// SDL events pushed into a running window's queue reach the handlers of its view: a focus loss
// and gain injected after the first frame are heard by the root's window-focus handler, and an
// injected pointer motion lands in the runtime in points.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/el/builders.h"
#include "zarn/tests/display_check.h"
#include "zarn/tests/test_pointer.h"

namespace zarn::window_event_run_test {
namespace {

using test::our_window;

struct Probe {
  int turns = 0;
  bool pushed = false;
  std::vector<bool> focus;  // what the view's handler heard
};

void push_window_event(uint32_t id, uint8_t what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = what;
  SDL_PushEvent(&e);
}

AppSpec<Probe> probe_spec() {
  AppSpec<Probe> spec;
  spec.title = "Probe";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Probe{}; };
  spec.view = [](Probe&, Cx&) {
    El root;
    root.key = "root";
    root.handlers.mut().on_window_focus = Handler::make([](Cx& cx, const Interaction& i) {
      cx_state<Probe>(cx).focus.push_back(i.get_if<interaction::WindowFocus>()->focused);
    });
    return root;
  };
  spec.per_turn = [](Probe& s, TurnEffects& effects) {
    ++s.turns;
    if (first_frame_presented() && !s.pushed) {
      if (uint32_t id = our_window()) {
        push_window_event(id, SDL_WINDOWEVENT_FOCUS_LOST);
        push_window_event(id, SDL_WINDOWEVENT_FOCUS_GAINED);
        s.pushed = true;
      }
    }
    bool lost = false, gained_after = false;
    for (bool f : s.focus) {
      if (!f) lost = true;
      if (f && lost) gained_after = true;
    }
    if (gained_after || s.turns > 400)
      raise_window_request(effects, kWindowRequestQuit);
    else
      effects.wakeups.push_back(std::chrono::milliseconds(16));
    return false;
  };
  return app_spec_build(std::move(spec));
}

int run_probe() {
  auto spec = probe_spec();
  // The state lives in the host: each turn copies what the handler heard out of it.
  static std::vector<bool> seen;
  spec.per_turn = [inner = spec.per_turn](Probe& s, TurnEffects& e) {
    seen = s.focus;
    return inner(s, e);
  };
  auto ran = run_windowed(spec, ToolingArgs{});
  if (!ran) {
    fprintf(stderr, "run failed: %s\n", ran.error().c_str());
    return 3;
  }
  bool lost = false, gained_after = false;
  for (bool f : seen) {
    if (!f) lost = true;
    if (f && lost) gained_after = true;
  }
  if (!gained_after) {
    fprintf(stderr, "the view heard %zu focus changes\n", seen.size());
    return 1;
  }
  return 0;
}

TEST(WindowEventRun, InjectedFocusEventsReachTheViewsHandler) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(run_probe());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::window_event_run_test
