#pragma once
// Layer scopes on the GPU. Once per frame the scopes of the stream are found and planned:
// dropped, drawn inline into their parent, or rendered into an "isolated group" target that
// is then composited back as one kind-8 record with the group's opacity, clip, hole, turn,
// blur or plus-lighter blending.
#include <cstdint>
#include <span>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

inline constexpr gpu::TextureFormat kLayerFormat = gpu::TextureFormat::Rgba16Float;
inline constexpr uint64_t kSparePoolBytes = 32ull << 20;
inline constexpr uint32_t kLargestTargetSide = 4096;
inline constexpr uint64_t kCacheBudgetBytes = 64ull << 20;
inline constexpr size_t kWorkListFloor = 64;  // entries a work list keeps room for

// The scope table of a stream: bounds, regions, visibility and target rects. Scopes inside a
// cache layer whose key is among `kept` are held by that cache. Fatal on an end without a begin
// and on a scope left open.
std::vector<LayerScope> scan_layer_scopes(std::span<const Instance> records, uint32_t width, uint32_t height,
                                          std::span<const CacheKey> kept = {});

// Plans the scanned scopes, moves and makes their targets and writes their projections and
// composite records through the belt. After the instance upload, before encoding.
void prepare_layer_scopes(Renderer& r, const gpu::GpuContext& ctx, std::span<const Instance> records,
                          uint32_t width, uint32_t height);

// The uber pipeline with one-plus-one blending into layer targets, for plus-lighter scopes.
gpu::RenderPipeline create_plus_lighter_pipeline(Renderer& r, const gpu::GpuContext& ctx);

// Rebuilds the bind groups that draw into each target once the textures they name changed.
void refresh_layer_bindings(Renderer& r, const gpu::GpuContext& ctx);

// Renders every planned target, nested ones before their parents, and blurs them.
void render_layer_scopes(Renderer& r, gpu::CommandEncoder& encoder);

// The target of a range being drawn: the window or one scope's target.
struct RangeTarget {
  gpu::TextureFormat format = gpu::TextureFormat::Undefined;
  bool inside = false;
  uint32_t scope = 0;
  float origin[2] = {0, 0};
  uint32_t size[2] = {0, 0};
  uint32_t scissor[4] = {0, 0, 0, 0};  // as last set: x, y, width, height
};

// Draws [start, end), replacing each whole layer scope in it by its composite or its inline
// contents. Fatal when the range ends inside a scope.
void draw_range_layers(Renderer& r, gpu::RenderPass& pass, RangeTarget& t, uint32_t start, uint32_t end);

// The instanced draws of a range without scopes, one per batch.
void draw_range_batches(Renderer& r, gpu::RenderPass& pass, const RangeTarget& t, uint32_t start, uint32_t end);

}  // namespace zarn::render
