#pragma once
// What overlay placement asks of the X server of a window: its monitors as RANDR lists them
// (one per active CRTC, in the server's order), the CRTC of an output, and the pointer on the
// root window. Outside X11 (a Wayland window, or no window) there are no monitors.
#include <optional>
#include <vector>

#include "zarn/src/platform/sdl_window.h"
#include "zarn/src/platform/overlay_placement.h"

struct SDL_SysWMmsg;

namespace zarn {

// The monitors, each with the window's scale factor.
std::vector<OverlayMonitor> x11_monitors(const NativeWindow& w);

// The CRTC that drives `output`: RANDR's GetOutputInfo at configuration time 0; none for an
// output without one, or when the request fails.
std::optional<uint32_t> x11_output_crtc(const NativeWindow& w, uint32_t output);

// The pointer's place on the default screen's root window (QueryPointer); none when it is on
// another screen or the request fails.
std::optional<ScreenPixel> x11_pointer_root_position(const NativeWindow& w);

// The desktop place of the last primary press the X server reported, taken from its own event
// (the window's place can change between the press and the moment the program handles it).
// Fed with every system event SDL hands over; none before a press, or outside X11.
void x11_event_note(const SDL_SysWMmsg* message);
std::optional<ScreenPixel> x11_last_press_root();

// The two queries above, for the window.
OverlayQueries x11_overlay_queries(const NativeWindow& w);

// The window's X11 id; 0 on other window systems.
uint32_t x11_window_id(const NativeWindow& w);

}  // namespace zarn
