#pragma once
// The end of a painted frame: what depends on the picture just built. Hover follows the pointer
// over this frame's hit regions, the hover and press looks take their targets, the tooltip hears
// what lies under the pointer, and its bubble (and one fading out) is painted over the frame.
// Changes for the application go out as queued interactions; later frames are asked for
// through the deadlines.

#include <optional>

#include "zarn/src/runtime/input/tooltip.h"

namespace zarn {

struct FrameView;
struct TooltipState;
struct TooltipStyle;
struct TooltipTiming;

// Answers whether another frame is wanted now.
bool paint_frame_end(const FrameView& view);

// The tooltip timing the committed tree declares, or the defaults.
TooltipTiming runtime_tooltip_timing(const std::optional<TooltipStyle>& style);

// The tooltip must be painted afresh this frame: a pending bubble came due, or one fades.
bool tooltip_repaint_due(const TooltipState& tip, const std::optional<TooltipStyle>& style, double now);

}  // namespace zarn
