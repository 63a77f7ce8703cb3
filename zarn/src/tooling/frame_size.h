#pragma once
// The pixel size of a headless run's frames: the viewport in points (--size, else the window's
// inner size) times the device scale (--scale, else 2), each side rounded half away from zero.
// A frame no GPU target can hold is refused at set-up, before anything is rendered.
#include <cstdint>
#include <optional>
#include <utility>

#include "zarn-base/src/result.h"
#include "zarn/src/gpu/types.h"
#include "zarn/src/tool_core/args.h"

namespace zarn {

// A side every Vulkan device we render headless on accepts for a 2D target.
inline constexpr uint32_t kMaxFrameSide = 16384;

struct FrameSize {
  float width_pt = 0, height_pt = 0;
  float scale = 2;
  uint32_t width = 0, height = 0;  // device pixels
  bool operator==(const FrameSize&) const = default;
};

// Fails with a usage message naming the options when a side comes out below 1 or above
// max_side pixels.
Result<FrameSize> headless_frame_size(const ToolingArgs& args,
                                      std::pair<float, float> window_size_pt,
                                      uint32_t max_side = kMaxFrameSide);

// Fails with the usage message when the device cannot hold the frames: a side beyond its
// largest texture, or a readback beyond its largest buffer. Checked once the GPU is chosen,
// before the target is made.
Status frame_size_fits_device(const FrameSize& f, const gpu::Limits& limits);

}  // namespace zarn
