/*
 * Pulls frames from a reader and builds one picture with mip chains, stopping at the end, at a
 * decoder error or at the memory cap. The first frame becomes the picture itself; later frames and
 * the running end times go into its animation.
 */
#include "zarn/src/image/animated.h"

#include <string>

#include "zarn-base/src/log.h"
#include "zarn/src/image/mips.h"

namespace zarn {

double frame_delay_seconds(uint32_t num, uint32_t den) {
  const double ms = double(num) / double(den == 0 ? 1 : den);
  return ms <= 10.0 ? 0.1 : ms / 1000.0;
}

bool animation_canvas_allowed(uint32_t width, uint32_t height) {
  return width >= 1 && width <= kAnimationMaxSide && height >= 1 && height <= kAnimationMaxSide;
}

// Widening comes before the multiplication, so large canvases do not overflow 32 bits. A 256 x 256
// frame costs 349525 bytes, so the default cap holds 768 of them.
uint64_t animation_frame_cost(uint32_t width, uint32_t height) { return 16 * uint64_t(width) * height / 3; }

Result<std::optional<DecodedImage>> collect_frames(AnimationReader& reader, uint64_t budget) {
  const uint32_t w = reader.info.width, h = reader.info.height;
  if (!animation_canvas_allowed(w, h)) return error("animation is too large");
  const uint64_t cost = animation_frame_cost(w, h);
  std::optional<DecodedImage> first;
  ImageAnimation anim;
  double end = 0;
  uint64_t kept = 0;
  while (true) {
    Result<std::optional<AnimationFrame>> next = reader.next();
    if (!next) {
      // An error after the first frame only ends the animation; the frames already decoded are
      // kept.
      if (kept == 0) return error(next.error());
      break;
    }
    if (!next->has_value()) break;
    AnimationFrame& frame = **next;
    // The first frame is exempt from the cap, so even a tiny budget yields a picture.
    if (kept > 0 && (kept + 1) * cost > budget) {
      log("animation of " + std::to_string(w) + " x " + std::to_string(h) + " keeps its first " +
          std::to_string(kept) + " frames: more would pass the animation memory cap of " + std::to_string(budget) +
          " bytes");
      break;
    }
    Result<DecodedImage> chain = mip_chain_build(w, h, frame.rgba);
    if (!chain) return error(chain.error());
    end += frame_delay_seconds(frame.delay_num, frame.delay_den);
    anim.end_times.push_back(end);
    if (kept == 0) {
      first = std::move(*chain);
    } else {
      // These start at the second frame while end_times covers all of them, so frames is one entry
      // shorter.
      anim.frames.push_back(std::move(chain->mips));
    }
    ++kept;
  }
  if (kept == 0) return std::optional<DecodedImage>();
  // A single frame is returned as a still, without an animation.
  if (kept >= 2) {
    anim.loop_limited = reader.info.loop_limited;
    anim.play_count = reader.info.play_count;
    first->animation = std::move(anim);
  }
  return first;
}

}  // namespace zarn
