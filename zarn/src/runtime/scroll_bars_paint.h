#pragma once
// The bars of the window's scroll views that overflow, drawn over the content after the paint
// walk: always, or only while the view scrolls (the runtime's scroll-bar mode).
namespace zarn {

struct Runtime;

// Appends the bars to the frame's stream; a bar shown for a scroll asks for a frame after it,
// so that it goes once the view rests.
void scroll_bars_paint(Runtime& rt);

}  // namespace zarn
