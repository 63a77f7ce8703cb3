#pragma once
// The scroll requests of a turn, served after its commit because they need the laid-out tree:
// offsets by key, scrolling to the end, by pages and into view. Scrolling can bring rows of
// virtual lists into view that are not built yet, so after each kind of request the turn commits
// once more when a list asks for it; the number of such commits per turn is fixed.
#include <optional>
#include <string_view>

#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

struct InteractionView;
struct ScrollPassView;

// `instant`: the requests jump instead of animating (the window was just shown, a playground
// story handed records over).
void scroll_follow_ups(const InteractionView& view, TurnEffects& effects, bool instant);

// The offsets handlers asked for by key, in order; the list is consumed.
void scroll_requests_apply(const ScrollPassView& view, TurnEffects& effects);

// Whether some virtual list's realised rows no longer cover what its viewport shows.
bool any_virtual_list_needs_commit(const ScrollPassView& view);
// Whether some virtual list holds more than a viewport of rows it does not show; the turn then
// commits to shrink its window (the commits that serve scroll requests only look for staleness).
bool any_virtual_list_oversized(const ScrollPassView& view);

// Moves a viewport's vertical offset to `target` (clamped into range): animated when asked,
// allowed and farther than half a pixel (starting at most two viewport heights away), else a
// jump.
void scroll_move_to(ScrollState& s, double target, double max_offset, double viewport, bool animate,
                    std::optional<SpringPair> spring);

}  // namespace zarn
