#include "zarn/src/platform/sdl_cursor.h"

#include <SDL2/SDL.h>

#include <array>
#include <string>
#include <utility>

#include "zarn-base/src/log.h"

namespace zarn {
namespace {

struct Named {
  std::string_view name;
  SDL_SystemCursor cursor;
};

// SDL's cursors for the CSS names; grab, cell and the zoom cursors have no SDL cursor of their own.
constexpr std::array<Named, 13> kNamed = {{{"default", SDL_SYSTEM_CURSOR_ARROW},
                                          {"pointer", SDL_SYSTEM_CURSOR_HAND},
                                          {"text", SDL_SYSTEM_CURSOR_IBEAM},
                                          {"grab", SDL_SYSTEM_CURSOR_HAND},
                                          {"grabbing", SDL_SYSTEM_CURSOR_SIZEALL},
                                          {"not-allowed", SDL_SYSTEM_CURSOR_NO},
                                          {"move", SDL_SYSTEM_CURSOR_SIZEALL},
                                          {"col-resize", SDL_SYSTEM_CURSOR_SIZEWE},
                                          {"row-resize", SDL_SYSTEM_CURSOR_SIZENS},
                                          {"crosshair", SDL_SYSTEM_CURSOR_CROSSHAIR},
                                          {"cell", SDL_SYSTEM_CURSOR_CROSSHAIR},
                                          {"zoom-in", SDL_SYSTEM_CURSOR_CROSSHAIR},
                                          {"zoom-out", SDL_SYSTEM_CURSOR_CROSSHAIR}}};

// Made once each, on first use; SDL keeps them until it quits.
// A cursor the desktop lacks is said once; the pointer keeps the one it shows.
SDL_Cursor* system_cursor(SDL_SystemCursor which, std::string_view name) {
  static std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> made{};
  static std::array<bool, SDL_NUM_SYSTEM_CURSORS> missing{};
  if (!made[which] && !missing[which]) {
    made[which] = SDL_CreateSystemCursor(which);
    if (!made[which]) {
      missing[which] = true;
      log("the desktop has no " + std::string(name) + " cursor, the pointer keeps the one it shows: " +
          SDL_GetError());
    }
  }
  return made[which];
}

}  // namespace

void sdl_cursor_show_named(uint32_t, std::string_view css_name) {
  Named chosen = kNamed[0];
  for (const Named& n : kNamed)
    if (n.name == css_name) chosen = n;
  if (SDL_Cursor* c = system_cursor(chosen.cursor, chosen.name)) SDL_SetCursor(c);
}

Result<PlatformCursor> sdl_cursor_make(std::span<const uint8_t> rgba, uint16_t width, uint16_t height,
                                       uint16_t hot_x, uint16_t hot_y) {
  if (rgba.size() % 4 != 0) return error("the cursor's byte count is not a multiple of 4");
  if (rgba.size() != size_t(width) * height * 4) return error("the cursor's pixel count does not match its size");
  if (hot_x >= width || hot_y >= height) return error("the cursor's hotspot lies outside it");
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                      int(width) * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return error(SDL_GetError());
  SDL_Cursor* c = SDL_CreateColorCursor(s, hot_x, hot_y);
  SDL_FreeSurface(s);
  if (!c) return error(SDL_GetError());
  return PlatformCursor(c, [](void* p) { SDL_FreeCursor(static_cast<SDL_Cursor*>(p)); });
}

void sdl_cursor_show(uint32_t, const PlatformCursor& cursor) {
  if (cursor) SDL_SetCursor(static_cast<SDL_Cursor*>(cursor.get()));
}

bool sdl_window_alive(uint32_t window) { return SDL_GetWindowFromID(window) != nullptr; }

}  // namespace zarn
