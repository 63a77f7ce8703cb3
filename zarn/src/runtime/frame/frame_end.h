#pragma once
// The end of a painted frame: what depends on the picture just built. Hover follows the pointer
// over this frame's hit regions, the hover and press looks take their targets, the tooltip hears
// what lies under the pointer, and its bubble (and one fading out) is painted over the frame.
// Changes for the application go out as queued interactions; later frames are asked for
// through the deadlines.

namespace zarn {

struct Runtime;
struct TooltipTiming;

// Answers whether another frame is wanted now.
bool paint_frame_end(Runtime& rt);

// The tooltip timing the committed tree declares, or the defaults.
TooltipTiming runtime_tooltip_timing(const Runtime& rt);

// The tooltip must be painted afresh this frame: a pending bubble came due, or one fades.
bool tooltip_repaint_due(const Runtime& rt);

}  // namespace zarn
