#pragma once
// A CPU device's first frame, painted by the CPU frame painter straight into an upload buffer
// and copied into the surface's image. Drawn by the device, the frame would first wait for its
// pipelines and for the driver's draw-time code, compiled one pipeline after another on its
// queue thread; the painter draws the same picture in a few milliseconds. Every later frame,
// the next one included, is the device's.
#include <array>

#include "zarn/src/gpu/handles.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/window/window_redraw.h"

namespace zarn {

// A CPU adapter, and a surface whose images take copies and hold the painter's 8-bit bytes as
// the renderer's view of them reads them.
bool cpu_first_frame_wanted(const WindowGpu& g);

// Paints the runtime's last frame and submits its copy into `texture`, the surface's acquired
// image. False, with nothing submitted, for a frame the painter can't paint.
bool cpu_first_frame_draw(WindowGpu& g, const Runtime& rt, TextState& text, const gpu::Texture& texture,
                          const std::array<float, 4>& clear);

}  // namespace zarn
