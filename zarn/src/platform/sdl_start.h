#pragma once
// Starting SDL without the session-bus connection it would open for itself.
#include <cstdint>

namespace zarn {

// SDL_Init with SDL's own D-Bus left unconnected. SDL opens a private session-bus connection
// at start-up and reads it only for input methods that speak D-Bus, so otherwise it answers
// nobody, not even org.freedesktop.DBus.Peer.Ping, and a tool that walks the bus waits on it.
// Input methods still reach the window through the display's own protocol (XIM, text-input).
// Call it before any thread of ours connects to the bus; 0 on success, as SDL_Init.
int sdl_start_without_bus(uint32_t flags);

}  // namespace zarn
