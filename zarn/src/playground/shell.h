#pragma once
// The playground's frame around the application: closed, the application as it is; open, the
// story list, the stage with the selected scene on its own state, and the side panel, with
// resize strips over the two dividers.
#include <array>

#include "zarn/src/el/el.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/playground_state/playground_state.h"

namespace zarn {

struct PlaygroundPalette {
  Color surface, field_fill, field_border, text, muted, divider, selection_fill, selection_fill_strong, raised,
      bright, hover, press, shadow_strong, shadow_soft, shadow_medium, scrim;
};
PlaygroundPalette playground_palette(bool dark);

// The side panel first, then the sidebar, each within its limits, leaving the stage 200 wide
// where the window allows.
std::array<float, 2> clamp_panel_widths(float sidebar, float side, float window_width);

// The window's content while the runtime has a playground; `app_view` draws the application
// over the given state.
El playground_frame(ViewCx& cx, PlaygroundState& s, void* app_state, HandlerState running, const RootView& app_view,
                    float width, float height);

// The root view a runtime with a playground builds: the frame around `app_view`.
RootView playground_root_view(Runtime& rt, RootView app_view);

}  // namespace zarn
