#pragma once
// The per-element working arrays of the unseen-presence pass, kept between commits so that a
// commit reuses their capacity instead of allocating them again.
#include <cstdint>
#include <vector>

namespace zarn {

// The clip an element hands its children, and how far scrolling may still move them: near is
// where the content is now relative to where it rests, far the other way round.
struct PresenceClip {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float near_x = 0, near_y = 0, far_x = 0, far_y = 0;
};

struct UnseenBuffers {
  std::vector<uint8_t> drawn;   // per old element
  std::vector<uint8_t> hidden;  // per old element
  std::vector<PresenceClip> clips;  // the viewport's first, then one per element that changes it
  std::vector<uint32_t> clip_of;    // per new element: the clip it hands its children
  std::vector<float> opacity;
  std::vector<uint8_t> visible;
};

}  // namespace zarn
