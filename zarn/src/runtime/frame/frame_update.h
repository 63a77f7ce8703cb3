#pragma once
// The frame update at the end of every turn: the animation clock takes this frame's step, the
// motion scene and the scroll offsets advance, and the result says whether something still
// moves, so that the next frame is wanted soon. The reasons land in the low byte of the
// runtime's frame reasons.
namespace zarn {

struct Runtime;

namespace frame_reason {
inline constexpr unsigned kMotion = 0x01;  // a motion track runs
inline constexpr unsigned kScroll = 0x02;  // a scroll viewport moves
}  // namespace frame_reason

// `instant`: this frame starts without animation (the scroll requests jumped).
bool frame_update(Runtime& rt, bool instant, double step);

}  // namespace zarn
