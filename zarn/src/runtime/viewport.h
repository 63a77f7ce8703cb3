#pragma once
// The runtime's viewport and the builds made through it. The viewport is in layout units (the
// window's logical size divided by the zoom) with a scale of device pixels per layout unit (the
// display's scale times the zoom); callers pass those values and the runtime stores them as
// given, so the zoom is applied once.
#include <array>
#include <cstdint>
#include <optional>

#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/forward.h"

namespace zarn {

// Stores a new viewport; answers whether it changed (a NaN on either side counts as a change).
// While the height follows the content, a new height alone is stored but is no change.
bool runtime_set_viewport(Runtime& rt, float width, float height, float scale);

// The window's frame changed (a resize, a scale or state change): the title bar's height is
// stale until the next commit reads it again from the committed frame. Answers whether it
// changed, which asks for that commit.
bool window_frame_insets_clear(Runtime& rt);

// Before a draw: the window's outer corner and inner size as the platform reports them. A new
// size lets layout reads run again and reads the layout back at once; answers whether that
// queued a report.
bool window_geometry_sync(Runtime& rt, std::optional<std::array<int32_t, 2>> outer_position,
                          std::optional<std::array<float, 2>> inner_size);

// The window's logical size: as the host gave it, else the viewport times the zoom.
std::array<float, 2> runtime_window_size(const Runtime& rt);

// The request of one build from the runtime: its state, viewport and stored layout reads. The
// commit's own build (not a rebuild within the commit) reads the stored reads afresh first.
BuildRequest runtime_build_request(Runtime& rt, bool commit_build);

// The turn's two options for every build of a commit: only a layout is due (not from a resize),
// and how instant the commit is (2: the window settles, so no reuse route and every list is
// measured again).
struct BuildOptions {
  uint8_t relayout_only = 0;
  uint8_t instant_level = 0;
};

// One build through the runtime's request with the turn's options. `fresh`: always the full
// build (the views run), as the rebuilds after a focus move or a moved layout read need.
BuildOutput build_in_scope(Runtime& rt, BuildOptions options, bool fresh);

// The first commit at creation; answers the content height in
// logical pixels, rounded up to whole device pixels (less 0.001 device pixels of tolerance) and
// at least 1, for a window that fits its height to its content.
float runtime_initial_state(Runtime& rt);

// The content height rule of runtime_initial_state.
float content_height_snap(float height, float zoom, float base_scale);

}  // namespace zarn
