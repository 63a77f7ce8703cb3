#pragma once
// Scroll corrections judged against the painted frame: an element that a hold keeps at a fixed
// distance below its viewport's top moves the viewport by what the paint shows it off by, and a
// revealed element that the paint shows out of view (or off centre) is brought back.
namespace zarn {

struct ScrollPassView;

// One pass over the anchor holds; answers whether it moved an offset (the frame is then painted
// again).
bool scroll_keep_pass(const ScrollPassView& view);

// One pass over the reveal holds, the same way; a viewport in a programmatic scroll is left to it.
bool scroll_reveal_pass(const ScrollPassView& view);

}  // namespace zarn
