#pragma once
// What the CPU rasterizer paints from and into: one frame's instance stream, the glyph
// atlas pages, pictures and outline records it samples, its settings, and the 8-bit
// target (B, G, R, A bytes per pixel).
#include <cstddef>
#include <cstdint>
#include <span>

#include "zarn/src/instance/instance.h"
#include "zarn/src/text/outline/store.h"

namespace zarn::cpu_boot {

// One picture the stream may sample: an image-atlas page, named by an image record's params.x.
struct CpuImage {
  std::span<const uint8_t> pixels;  // R, G, B, A bytes, rows of row_length pixels
  uint32_t row_length = 0;
  // Bit 0: rows [first_changed_row, end_changed_row) were rewritten since the last frame.
  uint32_t changed = 0;
  uint32_t first_changed_row = 0;
  uint32_t end_changed_row = 0;
};

// The settings a frame is painted with; compared as a whole from frame to frame.
struct FrameSettings {
  uint8_t atlas_mode = 0;  // 1: subpixel glyphs blend per channel
  // Colours arrive sRGB-encoded and blend as they are stored, in a target without sRGB
  // conversion; pictures are re-encoded after decoding. The renderer's flag of the same name
  // means the same; the CPU paints only this way.
  bool linear_blend = true;
  bool native_surfaces = false;
  bool live_effects = false;  // effect slots of this frame need the GPU
  // 1 = layer buffers and blur levels round to half precision nearest-even, 0 = toward zero.
  uint8_t layer_rounding = 0;
  uint8_t text_mode = 255;  // 255 unset; 5 = text drawn with ray (Slug) outline coverage
  bool operator==(const FrameSettings&) const = default;
};

struct CpuFrame {
  std::span<const std::span<const uint8_t>> atlas_pages;  // 2048 texels a row, page 0 first
  // Each page's content stamp (AtlasPage::content); without one a page each, what the painter
  // read of the pages is not kept for the next frame.
  std::span<const uint64_t> atlas_stamps;
  std::span<const CpuImage> images;
  std::span<const Instance> instances;
  const OutlineSnapshot* outlines = nullptr;  // none: glyphs drawn from outlines are refused
  uint32_t width = 0;
  uint32_t height = 0;
  // Linear premultiplied RGBA of the window background.
  Vec4 clear_colour{0, 0, 0, 1};
  uint64_t atlas_generation = 0;  // changes whenever atlas pixels change
  FrameSettings settings;
};

struct FramePixels {
  uint8_t* pixels = nullptr;
  size_t len = 0;     // bytes
  size_t stride = 0;  // bytes per row
  uint32_t width = 0;
  uint32_t height = 0;
};

// Whether the target can hold the frame: the same size, stride ≥ width × 4 and at
// least stride × (height − 1) + width × 4 bytes, computed without wrapping.
bool target_fits(const CpuFrame& frame, const FramePixels& target);

}  // namespace zarn::cpu_boot
