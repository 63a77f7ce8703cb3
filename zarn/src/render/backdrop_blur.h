#pragma once
// Backdrop blur: a pass is split at each backdrop-blur record, the region behind it copied
// out, blurred through a down and up pyramid at half resolution and below, and drawn back
// inside the record's rounded rectangle in the continuation pass.
#include <cstdint>
#include <span>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

inline constexpr uint32_t kMaxBackdrops = 4;

// The level plan of one record: its region, levels, pyramid origin and crossfade; none when
// its region is empty.
struct BackdropLevels {
  Vec4 region;
  uint32_t levels = 1;
  float origin[2] = {0, 0};
  float crossfade = 0;
  uint32_t needed[2] = {0, 0};  // level-0 texels the record needs
};
std::optional<BackdropLevels> plan_backdrop_levels(const Instance& record, uint32_t width, uint32_t height);

// Plans the frame's first four backdrop records, sizes the pyramid and writes its uniforms.
void prepare_backdrop_blur(Renderer& r, const gpu::GpuContext& ctx, uint32_t width, uint32_t height);

// Draws [start, end) of a range without scopes, split at its backdrop records.
void draw_range_backdrops(Renderer& r, gpu::RenderPass& pass, RangeTarget& t, uint32_t start, uint32_t end);

}  // namespace zarn::render
