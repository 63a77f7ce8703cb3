#pragma once
// Which rows of a painted frame a copy into one of the surface's images must carry. An image
// keeps the frame copied into it last, so the copy needs only the rows painted since then; an
// image this record holds nothing of, or one too many frames behind, takes the whole frame.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zarn {

// Rows [y0, y1); empty when y0 == y1.
struct FrameRows {
  uint32_t y0 = 0, y1 = 0;
  bool operator==(const FrameRows&) const = default;
};

// The smallest band holding both.
FrameRows frame_rows_joined(FrameRows a, FrameRows b);

inline constexpr uint32_t kSurfaceRowsFrames = 8;  // frames of painted rows kept

struct SurfaceRows {
  uint64_t frame = 0;   // frames noted
  uint32_t height = 0;  // of the frames noted
  std::array<FrameRows, kSurfaceRowsFrames> painted{};  // per frame, at frame % kSurfaceRowsFrames
  // Per image, held weakly (an image gone leaves no entry a new one could match), the frame it holds.
  struct Held {
    std::weak_ptr<const void> image;
    uint64_t frame = 0;
  };
  std::vector<Held> held;
};

// Every image holds something else now: the next copy into each carries the whole frame.
void surface_rows_forget(SurfaceRows& s);

// Notes a frame of `height` rows whose painter changed `painted` and which goes into `image`:
// the rows that copy must carry.
FrameRows surface_rows_copy(SurfaceRows& s, const std::shared_ptr<const void>& image, FrameRows painted,
                            uint32_t height);

}  // namespace zarn
