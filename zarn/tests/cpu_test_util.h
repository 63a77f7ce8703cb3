#pragma once
// Small builders for the CPU rasterizer's tests.
#include <vector>

#include "zarn/src/render/cpu_boot/raster.h"

namespace zarn::cpu_boot::test {

inline Instance box(float x, float y, float w, float h, Vec4 fill, float kind = 0) {
  Instance in;
  in.rect = {x, y, w, h};
  in.fill = fill;
  in.params = {0, kind, 0, 1};
  in.clip = kUnboundedClip;
  return in;
}

// A frame and its pixels, with a context for painting one tile by hand.
struct Canvas {
  CpuFrame frame;
  std::vector<uint8_t> px;
  TileBins bins;
  RasterContext cx;

  Canvas(uint32_t w, uint32_t h, const std::vector<Instance>& ins, uint8_t fill_byte = 0) : stream(ins) {
    frame.instances = stream;
    frame.width = w;
    frame.height = h;
    px.assign(size_t{w} * h * 4, fill_byte);
    bins = bin_instances(stream, w, h);
    cx.frame = &frame;
    cx.bins = &bins;
    cx.pixels = target();
  }
  FramePixels target() { return {px.data(), px.size(), size_t{frame.width} * 4, frame.width, frame.height}; }
  // Sets the context's tile to tile t.
  void tile(uint32_t t) {
    cx.tx0 = (t % bins.cols) * 64;
    cx.ty0 = (t / bins.cols) * 32;
    cx.tx1 = std::min(frame.width, cx.tx0 + 64);
    cx.ty1 = std::min(frame.height, cx.ty0 + 32);
  }
  const uint8_t* at(uint32_t x, uint32_t y) const { return &px[(size_t{y} * frame.width + x) * 4]; }

 private:
  std::vector<Instance> stream;
};

}  // namespace zarn::cpu_boot::test
