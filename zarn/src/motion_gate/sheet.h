#pragma once
// The contact sheet: up to nine frames around one frame side by side at a quarter of their
// size, as the gate's rasters saw them, with every element's outline drawn over them, the
// elements whose key holds the filter highlighted, and rows of swatches of their colours.
#include <cstdint>
#include <string_view>
#include <vector>

#include "zarn/src/motion_gate/recording.h"

namespace zarn {

// 8-bit RGB, rows from the top.
struct RgbImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The frames from frame − 4 to frame + 4 that the run has.
std::vector<uint64_t> contact_sheet_frames(const GateRecording& rec, uint64_t frame);

RgbImage render_contact_sheet(const GateRecording& rec, uint64_t frame, std::string_view key_filter);

}  // namespace zarn
