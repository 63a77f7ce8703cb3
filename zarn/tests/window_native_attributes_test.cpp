// What the windowing library makes of a new window's attributes: its size and limits, its
// manners and its title, read back from SDL on the test's X server.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zarn/src/platform/sdl_window.h"
#include "zarn/tests/display_check.h"

namespace zarn::window_native_attributes_test {
namespace {

// 0 when the window SDL made has every attribute asked for, else the number of the first that
// it lacks.
int made_as_asked() {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 100;
  WindowSpec spec;
  spec.size = LogicalSize{500, 400};
  spec.min_size = LogicalSize{300, 200};
  spec.max_size = LogicalSize{900, 350};
  spec.flags.undecorated = true;
  spec.flags.always_on_top = true;
  spec.flags.resizable = false;
  WindowAttributes a = window_attributes_build(spec, "Zadevid\x01 test", std::nullopt, false, std::nullopt);
  a.visible = false;
  auto made = native_window_create(a);
  if (!made) return 101;
  SDL_Window* w = made->window;
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  if (width != 500 || height != 350) return 1;  // the maximum caps the height
  SDL_GetWindowMinimumSize(w, &width, &height);
  if (width != 300 || height != 200) return 2;
  SDL_GetWindowMaximumSize(w, &width, &height);
  if (width != 900 || height != 350) return 3;
  const Uint32 flags = SDL_GetWindowFlags(w);
  if (!(flags & SDL_WINDOW_BORDERLESS)) return 4;
  if (flags & SDL_WINDOW_RESIZABLE) return 5;
  if (!(flags & SDL_WINDOW_HIDDEN)) return 6;
  if (std::strcmp(SDL_GetWindowTitle(w), "Zadevid test") != 0) return 7;
  if (made->id != SDL_GetWindowID(w)) return 8;
  native_window_destroy(*made);
  SDL_Quit();
  return 0;
}

TEST(NativeWindow, TheWindowHasTheAttributesItWasMadeWith) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(std::exit(made_as_asked()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::window_native_attributes_test
