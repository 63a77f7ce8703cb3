#pragma once
// What a window's view asked of the window itself during its turns (a title, an announcement,
// maximize and full-screen toggles, a minimize, a close or a quit, a new inner size), kept in
// the runtime until the window host carries it to the platform, and what the host read back of
// the window's place on the screen.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/runtime/window_title.h"

namespace zarn {

struct RuntimeSizeRequest {
  std::optional<std::array<float, 2>> size;  // logical; none: only keep the window on its monitor
  bool center = false;
  std::optional<SpringPair> spring;  // the window's frame moves there on it; none: at once
};

// The window's last announcement; the count goes up with every one, so the same words said
// twice are said twice.
struct AnnouncementState {
  std::string text;
  uint8_t kind = 0;
  uint32_t count = 0;
};

struct WindowSideRequests {
  WindowTitleState title;
  AnnouncementState announcement;
  bool toggle_maximize = false;
  bool toggle_fullscreen = false;
  // 1 and 3: a minimize is pending; 2 and 3: one was held back while the window was hidden.
  uint8_t minimize = 0;
  uint8_t close_or_quit = kWindowRequestNone;
  std::optional<RuntimeSizeRequest> size;
  // Read back by the host: the inner corner in physical pixels and the origin from the primary
  // monitor in logical ones; both unknown where the platform can't tell (Wayland).
  std::optional<std::array<int32_t, 2>> inner_position;
  std::optional<std::array<float, 2>> origin;
  // Before each draw: the outer corner (physical px; unknown on Wayland) and the inner size as
  // the platform last reported it (logical px), apart from the size the host sets.
  std::optional<std::array<int32_t, 2>> outer_position;
  std::optional<std::array<float, 2>> reported_size;
};

// Moves the window's share of a turn's effects into the requests; a later title, size or
// close-or-quit wins as it does between handlers.
void window_requests_keep(WindowSideRequests& r, TurnEffects& effects);

// A minimize asked for: 0 becomes 1, 2 becomes 3.
void minimize_post(WindowSideRequests& r);
// Takes a pending minimize (1 becomes 0, 3 becomes 2); true when one was pending.
bool minimize_consume(WindowSideRequests& r);

}  // namespace zarn
