#pragma once
// An application's own drawing of a tool run's frames, in place of the framework's renderer:
// it names what it needs of the GPU before the adapter is chosen, draws each frame into the
// offscreen target, says whether it wants more frames, and reports once at the end.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/types.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/runtime/forward.h"

namespace zarn {

struct GlyphState;

// What adapter selection must find.
struct GpuRequirements {
  uint64_t native_features = 0;
  uint32_t features = 0;
};

// One frame to draw.
struct FrameHookDraw {
  const gpu::GpuContext& ctx;
  const gpu::TextureView& target;
  gpu::CommandEncoder& encoder;
  Runtime& runtime;
  render::Renderer* renderer = nullptr;  // the framework's, made for the target's format
  GlyphState* glyphs = nullptr;          // the window's glyphs, for drawing its stream
  gpu::TextureFormat format;
  uint32_t width = 0, height = 0;  // pixels
  // The window's part of the target, pixels: all of it, or the stage of the story a playground
  // run opened, which the run's pictures show.
  uint32_t window_x = 0, window_y = 0, window_w = 0, window_h = 0;
  double dt = 0;                   // seconds since the previous frame
  double update_ms = 0;            // the frame's turn, from its start
};

struct FrameHook {
  std::function<GpuRequirements()> adapter_requirements;
  std::function<void(FrameHookDraw&)> draw;
  std::function<bool()> animating;
  std::function<std::optional<std::string>(const gpu::GpuContext&)> report;
};

}  // namespace zarn
