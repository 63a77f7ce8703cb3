#pragma once
// The window's one tooltip as the input state keeps it: the phase of its state machine, and the
// bubble that shows and the one fading out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zarn {

// What a bubble belongs to: an element's help (no region) or one help region of it.
struct TooltipTarget {
  std::string key;
  std::optional<uint64_t> region;
  bool operator==(const TooltipTarget&) const = default;
};

namespace tooltip_phase {
struct Idle {};
struct Warm {
  double until = 0;  // a target hovered before then shows at once
};
struct Pending {
  double since = 0;
  TooltipTarget target;
};
struct Showing {
  double since = 0;  // when it became visible: the fade-in starts there
  TooltipTarget target;
};
struct Suppressed {
  TooltipTarget target;
};
}  // namespace tooltip_phase

using TooltipPhase = std::variant<tooltip_phase::Idle, tooltip_phase::Warm, tooltip_phase::Pending,
                                  tooltip_phase::Showing, tooltip_phase::Suppressed>;

// A bubble as paint laid it out.
struct TooltipBubble {
  std::string text;
  std::array<float, 4> anchor{};  // x0, y0, x1, y1, logical px
  std::array<float, 4> rect{};    // x, y, width, height, logical px
};

struct TooltipVisible {
  std::string text;
  std::array<float, 4> rect{};  // x, y, width, height, logical px
};

// A visible piece of a help area while every help text is listed.
struct HelpTarget {
  std::array<float, 4> rect{};  // x0, y0, x1, y1, logical px
  std::string text;
};

struct TooltipState {
  TooltipPhase phase;
  // Every help text listed instead of one bubble, rebuilt each frame.
  bool list_mode = false;
  std::vector<HelpTarget> targets;
  std::optional<TooltipVisible> visible;  // what shows this frame (the tree dump writes it)
  std::optional<TooltipBubble> shown;
  std::optional<TooltipBubble> fading;
  double fade_start = 0;
};

}  // namespace zarn
