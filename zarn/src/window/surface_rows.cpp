/*
 * Finds the rows a copy must carry by joining the bands painted since the image's last frame, read
 * from a ring indexed by frame number.
 */
#include "zarn/src/window/surface_rows.h"

#include <algorithm>

namespace zarn {

FrameRows frame_rows_joined(FrameRows a, FrameRows b) {
  // An empty band must not take part: {0, 0} joined with {5, 9} would otherwise widen to {0, 9}.
  if (a.y0 >= a.y1) return b;
  if (b.y0 >= b.y1) return a;
  return {std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
}

namespace {

bool same_owner(const std::weak_ptr<const void>& a, const std::shared_ptr<const void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void surface_rows_forget(SurfaceRows& s) { s.held.clear(); }

FrameRows surface_rows_copy(SurfaceRows& s, const std::shared_ptr<const void>& image, FrameRows painted,
                            uint32_t height) {
  if (height != s.height) {
    surface_rows_forget(s);
    s.height = height;
  }
  painted.y1 = std::min(painted.y1, height);
  painted.y0 = std::min(painted.y0, painted.y1);
  s.frame += 1;
  s.painted[s.frame % kSurfaceRowsFrames] = painted;
  std::erase_if(s.held, [](const SurfaceRows::Held& h) { return h.image.expired(); });
  auto it = std::find_if(s.held.begin(), s.held.end(), [&](const SurfaceRows::Held& h) { return same_owner(h.image, image); });
  FrameRows out{0, height};
  // An image at frame 2 can still catch up at frame 10 from the eight bands 3 to 10; at frame 11,
  // band 3 has been overwritten.
  if (it != s.held.end() && s.frame - it->frame <= kSurfaceRowsFrames) {
    out = {};
    for (uint64_t f = it->frame + 1; f <= s.frame; ++f) out = frame_rows_joined(out, s.painted[f % kSurfaceRowsFrames]);
  }
  if (it == s.held.end()) it = s.held.insert(s.held.end(), SurfaceRows::Held{image, 0});
  it->frame = s.frame;
  return out;
}

}  // namespace zarn
