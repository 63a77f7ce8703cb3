#pragma once
// A look at the Wayland compositor before SDL starts on it. SDL 2.26's Wayland start uses the
// seat's input unchecked and crashes on a compositor that offers no seat (a headless one, a
// screen with no input at all), so the start keeps SDL off such a compositor.
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

// Unknown where no compositor answered or none was asked.
enum class WaylandSeat { Unknown, Offered, Missing };

// Connects as SDL would (WAYLAND_DISPLAY, else "wayland-0" in XDG_RUNTIME_DIR) and looks for a
// `wl_seat` among the globals. No connection is made where no socket is there to take it, nor
// where the compositor handed one over in WAYLAND_SOCKET: that one can be taken once, by SDL.
WaylandSeat wayland_seat_probe();

// The video drivers SDL may try, given SDL_VIDEODRIVER's value (null when unset), without
// Wayland: "x11" when unset, else the list less its "wayland" entries; none when nothing is
// left.
std::optional<std::string> video_drivers_without_wayland(const char* asked);

// Whether SDL, given SDL_VIDEODRIVER's value, may try Wayland at all.
bool video_drivers_may_use_wayland(const char* asked);

}  // namespace zarn
