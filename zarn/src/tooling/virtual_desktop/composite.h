#pragma once
// The virtual desktop's compositor: the backdrop over the whole output, then every shown window
// at its place, cut to rounded corners, over a soft drop shadow blurred at a quarter of its
// resolution. One output frame is one set of passes in the frame's command encoder.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/handles.h"

namespace zarn {

struct DesktopCompositor {
  gpu::ShaderModule shader;
  gpu::BindGroupLayout layout;
  gpu::PipelineLayout pipeline_layout;
  gpu::Sampler sampler;
  gpu::Texture backdrop;
  gpu::TextureView backdrop_view;
  gpu::Buffer backdrop_uniform;
  gpu::BindGroup backdrop_group;
  gpu::RenderPipeline backdrop_pipeline, window_pipeline, shadow_pipeline, mask_pipeline, blur_x_pipeline,
      blur_y_pipeline;
  uint32_t out_w = 1, out_h = 1;
};

struct WindowComposite {
  uint32_t pw = 0, ph = 0;  // the window's pixels when the resources were made
  uint32_t mw = 0, mh = 0;  // mask texels
  uint32_t pad = 0;         // pixels the shadow area exceeds the window by on every side
  gpu::Texture colour;
  gpu::TextureView colour_srgb, colour_unorm;
  gpu::Buffer uniform;
  gpu::Texture mask1, mask2;
  gpu::TextureView mask1_view, mask2_view;
  gpu::BindGroup window_group, mask1_group, mask2_group;
  bool filled() const { return colour != nullptr; }
};

// The shadow a window casts: points down, blur in points, peak opacity.
struct ShadowLook {
  float offset = 5, blur = 6, opacity = 0.32f;
};
ShadowLook shadow_look(bool key_window);

// The 64-byte record `W` of one window, as sixteen floats.
struct WindowPlace {
  float x = 0, y = 0;    // the window's frame origin, desktop points
  float ox = 0, oy = 0;  // the desktop point at the output's top-left corner
  float scale = 2;
  float corner_radius = 10;  // points
  bool key_window = false;
};
std::array<float, 16> window_uniform(const WindowComposite& slot, const WindowPlace& place, uint32_t out_w,
                                     uint32_t out_h);

// Pixels of a side in points at scale s: rounded half away from zero, at least 1.
uint32_t window_pixels(float points, float s);
// The blur reach of the key window's shadow in mask texels, for every window's resources.
uint32_t shadow_reach_texels(float s);

// Set-up with the backdrop's pixels already scaled to fill (out_w × out_h opaque RGBA).
DesktopCompositor desktop_compositor_new(const gpu::GpuContext& ctx, uint32_t out_w, uint32_t out_h,
                                         const std::vector<uint8_t>& backdrop);

// Keeps the slot's resources for pw × ph pixels, else makes new ones.
void window_resources_ensure(const gpu::GpuContext& ctx, const DesktopCompositor& c, WindowComposite& slot,
                             uint32_t pw, uint32_t ph, float s);

struct CompositeEntry {
  const WindowComposite* slot = nullptr;
  bool casts_shadow = true;
};

// The mask passes of the windows with shadows, then the output pass; entries bottom first.
void encode_desktop_frame(const DesktopCompositor& c, gpu::CommandEncoder& encoder, const std::vector<CompositeEntry>& list,
                          const gpu::TextureView& output);

}  // namespace zarn
