#pragma once
// What the application asks of its main window between two pumps: show, hide, close or
// activate, an overlay placement, a move, placements on virtual displays, a redraw, a bring
// forward or minimize, a quit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/app_queue/placement.h"
#include "zarn/src/platform/overlay_placement.h"
#include "zarn/src/platform/window_options.h"

namespace zarn {

enum class WindowRequest : uint8_t { Show, Hide, Close, Activate };
enum class WindowStateRequest : uint8_t { None, BringForward, Minimize };

// Where an overlay window goes: the monitor it prefers and how it sits there; no
// placement leaves the window where it is.
struct OverlayRequest {
  MonitorTarget target;
  std::optional<OverlayPlacement> placement;
};

// Every member is taken and reset to its empty value in one piece.
struct WindowRequests {
  std::optional<WindowRequest> window;
  std::optional<OverlayRequest> overlay;
  std::optional<std::string> activation_token;  // with Activate only
  std::optional<WindowPosition> move;
  std::vector<Placement> placements;  // in asking order; only tool runs place windows
  bool redraw_wanted = false;
  WindowStateRequest window_state = WindowStateRequest::None;
  std::optional<uint8_t> quit;  // the kind of quit to start
};

}  // namespace zarn
