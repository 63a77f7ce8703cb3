#pragma once
// What paint asks of scrolling for a scroll viewport it draws: the soft fade at each edge, the
// offset it paints the content at (on the 1/64 device-pixel grid, without showing tiny
// reversals while it follows its end), the offset a viewport stuck to its end paints at while
// its children still move, and how far a sticky element is pushed to stay at its edge.
#include <cstdint>
#include <optional>

#include "zarn/src/el/scroll_props.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"

namespace zarn {

struct EdgeFade {
  float width = 0;   // device px; negative for a linear ramp
  float offset = 0;  // the fraction of the width at which the ramp starts
};

// The fade at one edge of a viewport whose content lies `distance` beyond that edge.
EdgeFade edge_fade(const EdgeFadeSpec& spec, float width, double distance, float rate);

// The offset `p` (logical px) painted on the 1/64 device-pixel grid. While the viewport
// follows its end (`following`), a reversal of less than 1/64 device px against the last change
// keeps the previous painted offset. Updates the memo.
float painted_scroll_offset(ScrollPaintMemo& memo, float p, double offset, bool following,
                            float device_scale);

// How far a child's motion moved it relative to the motion of its viewport's bottom edge, which
// paint places at `bottom`; none without a scene frame for the child.
std::optional<double> element_offset_in_viewport(const ScrollTables& t, uint32_t viewport,
                                                 uint32_t child, float bottom);

// The offset a pinned viewport that sticks to its end paints its content at, its bottom edge
// placed at `bottom`; none: paint uses the state's offset.
std::optional<double> bottom_paint_state(const ScrollRuntime& rt, const ScrollTables& t,
                                         uint32_t viewport, float bottom);

// Whether the painted offset `offset` shows the content's end (within 0.5 px).
bool painted_at_end(const ScrollRuntime& rt, const ScrollTables& t, uint32_t viewport, float bottom,
                    double offset);

// The limits a sticky element keeps to, in the coordinates it is painted in: the viewport's
// visible top, bottom and start; the content box of its parent; none of these: unlimited.
struct StickyLimits {
  float view_top, view_bottom, view_start;
  float box_top, box_bottom, box_end;
};

// The push (logical px) that keeps a sticky element of painted top `y`, start `x` and size
// (w, h) at its edge within `limits`; 0 when it rests in its place. Infinite or NaN: 0.
float sticky_push(const StickySetting& s, const StickyLimits& limits, float x, float y, float w,
                  float h);

}  // namespace zarn
