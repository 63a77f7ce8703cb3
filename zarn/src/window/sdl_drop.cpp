/*
 * Turns one SDL drop event into a window id and WindowEvent, freeing the string SDL allocated for
 * it.
 */
#include "zarn/src/window/sdl_drop.h"

#include <SDL2/SDL.h>

#include <string>

namespace zarn {

std::optional<std::pair<uint32_t, WindowEvent>> sdl_drop_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_DROPBEGIN: return std::pair<uint32_t, WindowEvent>(e.drop.windowID, window_event::DropBegin{});
    case SDL_DROPCOMPLETE: return std::pair<uint32_t, WindowEvent>(e.drop.windowID, window_event::DropComplete{});
    case SDL_DROPFILE: {
      if (!e.drop.file) return std::nullopt;
      // Copied before SDL's buffer is freed on the next line.
      std::string path = e.drop.file;
      SDL_free(e.drop.file);
      return std::pair<uint32_t, WindowEvent>(e.drop.windowID, window_event::DroppedFile{std::move(path)});
    }
    case SDL_DROPTEXT:
      // The text is ignored, but its buffer must still be freed.
      SDL_free(e.drop.file);
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace zarn
