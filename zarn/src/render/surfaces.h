#pragma once
// The surface renderer: puts the frame's video and native surfaces on screen. Once per frame
// their current pictures are uploaded (only when they changed), fitted into their boxes and
// given a per-draw block; the range drawers then draw each one at its place in the stream, and
// the frame's submission reports to every drawn surface, again once the GPU has finished.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/native_surface/surface.h"
#include "zarn/src/runtime/paint/instance_stream.h"

namespace zarn::render {

struct Renderer;

// The per-draw block the surface shader reads (nine vectors).
struct SurfaceUniforms {
  float viewport[4] = {0, 0, 0, 0};
  float node[4] = {0, 0, 0, 0};
  float image[4] = {0, 0, 0, 0};
  float radii[4] = {0, 0, 0, 0};
  float clip[4] = {0, 0, 0, 0};
  uint32_t fade[4] = {0, 0, 0, 0};
  float color[4] = {0, 0, 0, 1};
  float sampling[4] = {0, 0, 0, 0};
  float orient[4] = {1, 0, 0, 1};
};
static_assert(sizeof(SurfaceUniforms) == 144);

// Where a picture of (dw, dh) displayed texels goes in a node: its rectangle and whether it
// lies 1:1 on whole pixels.
struct SurfaceFit {
  float x = 0, y = 0, w = 0, h = 0;
  bool exact = false;
};
SurfaceFit surface_fit(const VideoSurfaceDraw& draw, uint32_t frame_width, uint32_t frame_height,
                       const std::array<int8_t, 4>& orientation);

// The GPU textures of one surface frame; plane 1 is plane 0 again for BGRA.
struct SurfaceTextures {
  gpu::Texture plane0, plane1;
  gpu::TextureView view0, view1;
  Arc<const SurfaceFrame> frame;
};

struct PreparedSurface {
  std::shared_ptr<NativeSurface> surface;
  std::shared_ptr<SurfaceTextures> textures;
  uint32_t instance_index = 0;
  bool drawn = false;
  gpu::Buffer uniforms;  // "video node"
  gpu::BindGroup group;  // "video frame"
  SurfaceUniforms block;
};

// Timestamp queries for surface frames: eight slots of two queries each.
struct TimestampPool {
  gpu::QuerySet queries;  // "video frame timestamps"
  std::mutex lock;
  std::vector<uint32_t> free;
};

// One frame's slot of the pool (begin at `index`, end at `index + 1`): it goes back to the
// free list when the last holder drops it, the frame or the read-back of its ticks.
struct TimestampLease {
  std::shared_ptr<TimestampPool> pool;
  uint32_t index = 0;
  TimestampLease(std::shared_ptr<TimestampPool> p, uint32_t i) : pool(std::move(p)), index(i) {}
  TimestampLease(const TimestampLease&) = delete;
  TimestampLease& operator=(const TimestampLease&) = delete;
  ~TimestampLease();
};

struct SurfaceRenderer {
  gpu::BindGroupLayout layout;  // "video"
  gpu::PipelineLayout pipeline_layout;
  gpu::ShaderModule module;
  std::vector<std::pair<gpu::TextureFormat, gpu::RenderPipeline>> pipelines;
  gpu::RenderPipeline dissolve;  // additive, into layer targets
  gpu::Sampler sampler;          // "video linear"
  std::unordered_map<uint64_t, std::shared_ptr<SurfaceTextures>> textures;  // by surface identity
  std::vector<PreparedSurface> prepared;
  std::shared_ptr<TimestampPool> timestamps;
  std::shared_ptr<TimestampLease> lease;
  bool timestamps_written = false;  // the frame's pass carries the lease's queries
  bool not_srgb = false;
  uint64_t uploads = 0;  // plane uploads made, for the tests
};

// Builds the layout, the sampler and a source-over pipeline for `format` at once.
std::unique_ptr<SurfaceRenderer> surface_renderer_build(const gpu::GpuContext& ctx, gpu::TextureFormat format);
void surface_renderer_add_format(SurfaceRenderer& s, const gpu::GpuContext& ctx, gpu::TextureFormat format);

// Uploads changed frames and fills the per-draw blocks for this frame's draws.
void surface_renderer_prepare(SurfaceRenderer& s, const gpu::GpuContext& ctx, std::span<const VideoSurfaceDraw> draws,
                              uint32_t width, uint32_t height);

// Draws prepared slot `slot` into the pass; `dissolve` inside plus-lighter layers.
void surface_renderer_draw(SurfaceRenderer& s, gpu::RenderPass& pass, uint32_t slot, gpu::TextureFormat format,
                           bool dissolve);

// The frame pass's timestamp writes: the lease's pair when a surface drawn this frame listens
// for reports (and then marked written); none otherwise.
std::optional<gpu::TimestampWrites> surface_renderer_frame_timestamps(SurfaceRenderer& s);

// After the frame's submission: a report to every drawn surface now, and one more with the
// completion instant once the GPU has done the work, with the pass's GPU times when its
// queries were written.
void surface_renderer_submitted(SurfaceRenderer& s, const gpu::GpuContext& ctx);

// The renderer's side: builds the surface renderer on the first frame with surfaces, prepares
// the frame's draws and points each at the target it is drawn into. After `renderer_prepare`.
void renderer_prepare_surfaces(Renderer& r, const gpu::GpuContext& ctx, std::span<const VideoSurfaceDraw> draws,
                               uint32_t width, uint32_t height);

}  // namespace zarn::render
