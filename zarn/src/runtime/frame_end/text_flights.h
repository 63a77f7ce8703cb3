#pragma once
// Text flights over the frame: after the paint, each flying text is drawn where it is on its
// way from the box its old glyphs were captured in to its element's present text box, the old
// glyphs fading out and the element's own text fading in. The painter leaves the flown texts'
// glyphs out meanwhile. Flights end when their motion does or their element is gone.
namespace zarn {

struct FrameView;

// Before the paint: what the text painter leaves to the flights (the texts they carry, and the
// fading of the field they leave).
void text_flight_covers(const FrameView& view);

// After the paint: appends the flights' instances to the stream and drops the flights that ended.
void paint_text_flights(const FrameView& view);

}  // namespace zarn
