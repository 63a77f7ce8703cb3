// SDL2 is opened by the first call into it instead of linked: a run without a window (a
// headless picture, a tool) maps none of the four dozen libraries it brings, starts sooner, and
// the Vulkan driver it loads resolves its symbols through that many fewer. These are the calls
// the framework makes, each bound once, at its first use, to the library's own.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>
#include <dlfcn.h>

#include <atomic>
#include <string>

#include "zarn-base/src/log.h"

namespace {

// Forwards SDL calls to the library's own functions through wrappers with the same names, so
// callers use the ordinary SDL headers. A wrapper's first call goes through sdl_symbol to
// sdl_library, which opens the library once; the address found stays in that wrapper, and later
// calls jump straight through it. SDL_WasInit and SDL_Quit ask sdl_open first, so that a question
// or a shutdown doesn't load SDL. The handle in g_sdl links the two paths: it is atomic because
// both store it and sdl_open may read it from another thread.
std::atomic<void*> g_sdl{nullptr};

// The static local makes the opening happen once even when several threads make their first SDL
// call together: the others wait for the lambda to finish and then get the same handle.
void* sdl_library() {
  static void* const lib = [] {
    // RTLD_LOCAL keeps SDL's symbols out of the global scope, so libraries loaded later don't
    // resolve against them. They are reached through this handle instead.
    void* l = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!l) zarn::fatal(std::string("SDL2 cannot be opened: ") + dlerror());
    // Stored so that sdl_open answers from the atomic from now on, with no dlopen of its own.
    g_sdl.store(l);
    return l;
  }();
  return lib;
}

// Whether the library is in the process yet, opened here or linked by the program itself.
bool sdl_open() {
  if (g_sdl.load()) return true;
  // RTLD_NOLOAD maps nothing: it gives a handle only when the library is already in the process. A
  // null answer isn't kept, so the next call asks again and notices a library that has been loaded
  // since.
  void* l = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (l) g_sdl.store(l);
  return l != nullptr;
}

// The lookup goes through SDL's own handle, not the default scope, where the wrapper of the same
// name could be found and end up calling itself. A name the installed SDL lacks shows up at the
// first call of its wrapper, not at start-up.
void* sdl_symbol(const char* name) {
  void* f = dlsym(sdl_library(), name);
  if (!f) zarn::fatal(std::string("SDL2 has no ") + name);
  return f;
}

}  // namespace

// The arguments arrive with their parentheses, so `fn args` is already a call: SDL_GetWindowID
// becomes `return fn (window);`, and SDL_GetError, with an empty `()`, becomes `return fn ();`.
// Returning a void expression is legal in C++, so the same body serves void functions. The
// header's declaration is in view, so a signature here that disagrees with it doesn't compile.
#define ZARN_SDL(ret, name, params, args)                                        \
  extern "C" ret name params {                                                   \
    static const auto fn = reinterpret_cast<decltype(&name)>(sdl_symbol(#name)); \
    return fn args;                                                              \
  }

// With SDL not linked, a call that has no wrapper here is an undefined symbol at link time, so
// using another SDL function means adding its line. A function with variable arguments can't be
// passed on this way.
ZARN_SDL(int, SDL_CaptureMouse, (SDL_bool enabled), (enabled))
ZARN_SDL(SDL_Cursor*, SDL_CreateColorCursor, (SDL_Surface * surface, int hot_x, int hot_y), (surface, hot_x, hot_y))
ZARN_SDL(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
         (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
         (pixels, width, height, depth, pitch, format))
ZARN_SDL(SDL_Cursor*, SDL_CreateSystemCursor, (SDL_SystemCursor id), (id))
ZARN_SDL(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
         (title, x, y, w, h, flags))
ZARN_SDL(void, SDL_DestroyWindow, (SDL_Window * window), (window))
ZARN_SDL(Uint8, SDL_EventState, (Uint32 type, int state), (type, state))
ZARN_SDL(int, SDL_FlashWindow, (SDL_Window * window, SDL_FlashOperation operation), (window, operation))
ZARN_SDL(void, SDL_FreeCursor, (SDL_Cursor * cursor), (cursor))
ZARN_SDL(void, SDL_FreeSurface, (SDL_Surface * surface), (surface))
ZARN_SDL(char*, SDL_GetClipboardText, (void), ())
ZARN_SDL(int, SDL_GetCurrentDisplayMode, (int displayIndex, SDL_DisplayMode* mode), (displayIndex, mode))
ZARN_SDL(const char*, SDL_GetCurrentVideoDriver, (void), ())
ZARN_SDL(int, SDL_GetDisplayBounds, (int displayIndex, SDL_Rect* rect), (displayIndex, rect))
ZARN_SDL(const char*, SDL_GetDisplayName, (int displayIndex), (displayIndex))
ZARN_SDL(const char*, SDL_GetError, (void), ())
ZARN_SDL(Uint32, SDL_GetGlobalMouseState, (int* x, int* y), (x, y))
ZARN_SDL(SDL_Window*, SDL_GetKeyboardFocus, (void), ())
ZARN_SDL(const Uint8*, SDL_GetKeyboardState, (int* numkeys), (numkeys))
ZARN_SDL(SDL_Window*, SDL_GetMouseFocus, (void), ())
ZARN_SDL(Uint32, SDL_GetMouseState, (int* x, int* y), (x, y))
ZARN_SDL(int, SDL_GetNumVideoDisplays, (void), ())
ZARN_SDL(int, SDL_GetWindowBordersSize, (SDL_Window * window, int* top, int* left, int* bottom, int* right),
         (window, top, left, bottom, right))
ZARN_SDL(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window))
ZARN_SDL(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window))
ZARN_SDL(SDL_Window*, SDL_GetWindowFromID, (Uint32 id), (id))
ZARN_SDL(Uint32, SDL_GetWindowID, (SDL_Window * window), (window))
ZARN_SDL(void, SDL_GetWindowPosition, (SDL_Window * window, int* x, int* y), (window, x, y))
ZARN_SDL(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h))
ZARN_SDL(void, SDL_GetWindowSizeInPixels, (SDL_Window * window, int* w, int* h), (window, w, h))
ZARN_SDL(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * window, SDL_SysWMinfo* info), (window, info))
ZARN_SDL(SDL_bool, SDL_HasClipboardText, (void), ())
ZARN_SDL(void, SDL_HideWindow, (SDL_Window * window), (window))
ZARN_SDL(int, SDL_Init, (Uint32 flags), (flags))
ZARN_SDL(SDL_bool, SDL_IsTextInputActive, (void), ())
ZARN_SDL(void, SDL_MaximizeWindow, (SDL_Window * window), (window))
ZARN_SDL(void, SDL_MinimizeWindow, (SDL_Window * window), (window))
ZARN_SDL(int, SDL_PeepEvents,
         (SDL_Event * events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType),
         (events, numevents, action, minType, maxType))
ZARN_SDL(int, SDL_PollEvent, (SDL_Event * event), (event))
ZARN_SDL(int, SDL_PushEvent, (SDL_Event * event), (event))
ZARN_SDL(void, SDL_RaiseWindow, (SDL_Window * window), (window))
ZARN_SDL(Uint32, SDL_RegisterEvents, (int numevents), (numevents))
ZARN_SDL(SDL_bool, SDL_ResetHint, (const char* name), (name))
ZARN_SDL(void, SDL_RestoreWindow, (SDL_Window * window), (window))
ZARN_SDL(int, SDL_SetClipboardText, (const char* text), (text))
ZARN_SDL(void, SDL_SetCursor, (SDL_Cursor * cursor), (cursor))
ZARN_SDL(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))
ZARN_SDL(SDL_bool, SDL_SetHintWithPriority,
         (const char* name, const char* value, SDL_HintPriority priority), (name, value, priority))
ZARN_SDL(void, SDL_SetTextInputRect, (const SDL_Rect* rect), (rect))
ZARN_SDL(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags))
ZARN_SDL(void, SDL_SetWindowMaximumSize, (SDL_Window * window, int max_w, int max_h), (window, max_w, max_h))
ZARN_SDL(void, SDL_SetWindowMinimumSize, (SDL_Window * window, int min_w, int min_h), (window, min_w, min_h))
ZARN_SDL(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y))
ZARN_SDL(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h))
ZARN_SDL(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title))
ZARN_SDL(void, SDL_ShowWindow, (SDL_Window * window), (window))
ZARN_SDL(void, SDL_StartTextInput, (void), ())
ZARN_SDL(SDL_bool, SDL_Vulkan_CreateSurface, (SDL_Window * window, VkInstance instance, VkSurfaceKHR* surface),
         (window, instance, surface))
ZARN_SDL(void, SDL_Vulkan_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h))
ZARN_SDL(int, SDL_WaitEvent, (SDL_Event * event), (event))
ZARN_SDL(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout))
ZARN_SDL(void, SDL_free, (void* mem), (mem))

// Before the library is open nothing of it runs: nothing to ask about or to end.
extern "C" Uint32 SDL_WasInit(Uint32 flags) {
  // Zero is SDL's own answer for no subsystem started, so callers need no special case for a
  // library that isn't open.
  if (!sdl_open()) return 0;
  // If the program itself had SDL loaded, the dlopen behind this lookup returns that same library,
  // not a second copy with its own state.
  static const auto fn = reinterpret_cast<decltype(&SDL_WasInit)>(sdl_symbol("SDL_WasInit"));
  return fn(flags);
}

extern "C" void SDL_Quit(void) {
  // Without this check, a run that never used SDL would load it at exit just to shut it down.
  // Quitting leaves the library mapped, so the bound addresses stay valid afterwards.
  if (!sdl_open()) return;
  static const auto fn = reinterpret_cast<decltype(&SDL_Quit)>(sdl_symbol("SDL_Quit"));
  fn();
}
