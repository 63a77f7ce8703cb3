#pragma once
// Frame collection for animated GIF, APNG and WebP: canvas check, loop rule, delays and the
// memory cap that keeps an animation's mip chains within 256 MiB.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/image/decoded.h"

namespace zarn {

inline constexpr uint64_t kAnimationBudget = 268435456;
inline constexpr uint32_t kAnimationMaxSide = 8192;

// A full-canvas straight-alpha RGBA frame shown for delay_num / delay_den milliseconds
// (a denominator of 0 counts as 1).
struct AnimationFrame {
  std::vector<uint8_t> rgba;
  uint32_t delay_num = 0;
  uint32_t delay_den = 1;
};

struct AnimationInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  bool loop_limited = false;
  uint32_t play_count = 0;
};

// The next frame, nothing at the end, or the decoder's error text.
using NextFrame = std::function<Result<std::optional<AnimationFrame>>()>;

struct AnimationReader {
  AnimationInfo info;
  NextFrame next;
};

// Seconds a frame shows: 0.1 for 10 ms or less (what browsers do with such delays).
double frame_delay_seconds(uint32_t num, uint32_t den);

// The picture of the frames; nothing when the decoder yielded no frame at all (the data then
// goes to the still decoder). An animation that would pass the memory cap keeps the frames it
// has and says so on standard error.
Result<std::optional<DecodedImage>> collect_frames(AnimationReader& reader, uint64_t budget = kAnimationBudget);

// Whether a canvas of this size may be decoded: each side 1 to kAnimationMaxSide; any other
// gives "animation is too large".
bool animation_canvas_allowed(uint32_t width, uint32_t height);

// Bytes of a full mip chain of one canvas-sized frame: floor(16 * w * h / 3).
uint64_t animation_frame_cost(uint32_t width, uint32_t height);

}  // namespace zarn
