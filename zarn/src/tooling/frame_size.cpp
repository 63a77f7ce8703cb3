/*
 * Turns the run's size options into whole device pixels and judges them twice: against a fixed
 * side limit before a device is known, then against the chosen device's limits. Both refusals
 * begin with the same text, so the message shows the points, scale and pixels that led to it.
 */
#include "zarn/src/tooling/frame_size.h"

#include <string>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/saturate.h"
#include "zarn/src/render/target_size.h"

namespace zarn {

namespace {

std::string frames_text(const FrameSize& f) {
  return "--size " + shortest_text(f.width_pt) + "x" + shortest_text(f.height_pt) + " at --scale " +
         shortest_text(f.scale) + " makes frames of " + std::to_string(f.width) + " × " + std::to_string(f.height) +
         " pixels";
}

}  // namespace

Result<FrameSize> headless_frame_size(const ToolingArgs& args,
                                      std::pair<float, float> window_size_pt, uint32_t max_side) {
  FrameSize f;
  f.scale = args.scale.value_or(2.0f);
  const std::pair<float, float> pt = args.size.value_or(window_size_pt);
  f.width_pt = pt.first;
  f.height_pt = pt.second;
  f.width = round_saturate<uint32_t>(f.scale * f.width_pt);
  f.height = round_saturate<uint32_t>(f.scale * f.height_pt);
  // Tested after rounding: at scale 2, 0.2 points become 0 pixels and are refused, while 0.25
  // become 1 and pass.
  if (f.width < 1 || f.height < 1 || f.width > max_side || f.height > max_side) {
    return error(frames_text(f) + "; each side must be 1 to " + std::to_string(max_side));
  }
  return f;
}

Status frame_size_fits_device(const FrameSize& f, const gpu::Limits& limits) {
  if (Status fits = render::offscreen_target_fits(limits, f.width, f.height); !fits)
    return error(frames_text(f) + "; " + fits.error());
  return {};
}

}  // namespace zarn
