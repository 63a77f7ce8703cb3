#pragma once
// The frame update at the end of every turn: the animation clock takes this frame's step, the
// motion scene advances and the elements whose exits ended leave the table, group opacities
// that came to rest lose their tracks and landed flights leave the travel list, the scroll
// offsets move and the viewports' timers fire, the frame is painted in paint order, viewports
// report reaching their end, visibility is reported to element handlers, the rewind tape records
// the frame, and the result says whether something still moves, so that the next frame is
// wanted soon. A delayed animation or a viewport timer that waits leaves the wake-up in
// `motion_seek`. The reasons land in the low byte of the runtime's frame reasons.
#include <array>
#include <cstdint>
#include <optional>

#include "zarn/src/runtime/forward.h"

namespace zarn {

namespace frame_reason {
inline constexpr unsigned kMotion = 0x01;       // a motion track runs and no later wake-up is known
inline constexpr unsigned kScroll = 0x02;       // a scroll viewport moves
inline constexpr unsigned kGrowth = 0x04;       // rows of a virtual stack still take in their growth
inline constexpr unsigned kReveal = 0x08;       // words of a text still fade in
inline constexpr unsigned kPaintFirst = 0x10;   // painted content asks for another frame
inline constexpr unsigned kScaleSettle = 0x20;  // content drawn at a stepped raster scale until its scale rests
inline constexpr unsigned kFlights = 0x80;      // text or elements fly
}  // namespace frame_reason

// `instant`: this frame starts without animation (the scroll requests jumped).
bool frame_update(Runtime& rt, bool instant, double step);

// Where the input method's candidate window goes for the focused field's caret, as the last
// paint found it, else an anchor's box (window logical px: x, y, width, height).
std::optional<std::array<float, 4>> runtime_ime_area(const Runtime& rt);

// Records one frame of the runtime's rewind tape, when one is attached and not paused.
void rewind_record_frame(Runtime& rt);

}  // namespace zarn
