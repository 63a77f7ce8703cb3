#pragma once
// For window tests on a shared display: the test's one window, and a mouse of the test's own.
// The display's one pointer and its input focus belong to every test's window at once, and what
// they do (a lost focus cancels a press and ends a file drag) is kept out of the window under test.
#include <SDL2/SDL.h>

#include <cstdint>

namespace zarn::test {

// The SDL id of the process's one window, 0 before it is made.
inline uint32_t our_window() {
  for (uint32_t id = 1; id < 64; ++id)
    if (SDL_GetWindowFromID(id)) return id;
  return 0;
}

constexpr uint32_t kTestMouse = 77;

inline int only_the_test_mouse(void*, SDL_Event* e) {
  switch (e->type) {
    case SDL_MOUSEMOTION:
      return e->motion.which == kTestMouse;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return e->button.which == kTestMouse;
    case SDL_WINDOWEVENT:
      switch (e->window.event) {
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_TAKE_FOCUS:
          return 0;
        default:
          return 1;
      }
    default:
      return 1;
  }
}

// From now on only the test's mouse reaches the window.
inline void keep_to_the_test_mouse() { SDL_SetEventFilter(only_the_test_mouse, nullptr); }

}  // namespace zarn::test
