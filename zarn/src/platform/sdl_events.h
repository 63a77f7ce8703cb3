#pragma once
// SDL's events in the window layer's terms: physical keys in the shell's numbering, the key's
// name or text, the modifier word, wheel deltas with their direction, buttons and the input
// method. A key press carries the text SDL types for it right after, so that one event says
// both what was pressed and what it typed.
#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "zarn/src/platform/window_event.h"

namespace zarn {

// The physical key of a scancode; 255 when the shell has no code for it.
uint8_t sdl_physical_key(SDL_Scancode scancode);

// The modifier word (Shift, Control, Alt, Super bits) of SDL's modifier state.
uint32_t sdl_modifier_word(uint16_t mod);

struct SdlPointerSeen {
  uint32_t window = 0;
  int32_t x = 0, y = 0;
};

struct SdlEventState {
  uint32_t modifiers = 0;                 // the last word reported
  std::optional<SdlPointerSeen> pointer;  // where the last motion or button put the pointer
};

// The event's window and what it becomes, in order: a key event whose modifiers differ from
// the last ones is preceded by a modifier change, and a button where no motion put the pointer
// by a motion to its place. `take_text` answers the text input that comes next in the queue,
// taking it off, when there is one. SDL's own text buffers are zeroed once copied.
std::vector<std::pair<uint32_t, WindowEvent>> sdl_event_translate(SDL_Event& e, SdlEventState& state,
                                                                  const std::function<std::optional<SDL_Event>()>& take_text);

// The text input at the head of SDL's queue, taken off.
std::optional<SDL_Event> sdl_next_text_take();

}  // namespace zarn
