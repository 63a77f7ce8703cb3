#pragma once
// Fixture frames for the CPU frame painter and its comparison with the GPU renderer: an
// instance stream with the glyph atlas texels, pictures and outline records it samples.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/image/atlas.h"
#include "zarn/src/render/cpu_boot/frame.h"
#include "zarn/src/text/outline/store.h"

namespace zarn::cpu_boot::test {

inline constexpr uint32_t kAtlasRows = 32;  // the fixture's glyph texels lie in page 0's top rows

struct TestFrame {
  uint32_t width = 0, height = 0;
  Vec4 clear{1, 1, 1, 1};
  std::vector<Instance> stream;
  std::vector<uint8_t> atlas;          // page 0: kAtlasRows rows of 2048 texels
  std::vector<ImageAtlasPage> images;  // as the image atlas keeps them (R, G, B, A)
  OutlineStore outlines;
  // What the GPU draws otherwise (subpixel text without dual-source blending): rectangles
  // left out of the comparison.
  std::vector<Vec4> gpu_left_out;
  // Where the GPU may differ by two steps: blurred backdrops, whose many bilinear taps the
  // device filters with fixed-point weights.
  std::vector<Vec4> gpu_loose;

  // The painter's view of it; valid while the fixture lives and is not changed.
  CpuFrame frame();

 private:
  std::vector<std::span<const uint8_t>> pages_;
  std::vector<CpuImage> cpu_images_;
  OutlineSnapshot snapshot_;
};

// Every instance kind, 0 to 13, with the edge cases of each; 320 × 384 pixels.
TestFrame every_kind_frame();

// Whether the pixel (x, y) lies within reach of a rectangle the GPU leaves out.
bool gpu_leaves_out(const TestFrame& f, uint32_t x, uint32_t y);
bool gpu_loosely(const TestFrame& f, uint32_t x, uint32_t y);

}  // namespace zarn::cpu_boot::test
