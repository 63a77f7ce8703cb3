/*
 * Records the GPU work that draws windows with blurred shadows over a backdrop texture. Set-up
 * builds one bind group layout shared by all six pipelines, so the backdrop and the windows differ
 * just in the uniform buffer and texture they bind. Each window has a slot with its colour
 * texture, two shadow masks and a uniform buffer. In a frame the caller first ensures the slot,
 * then draws the window into it and writes its uniform record, and lastly encodes the mask passes
 * and the output pass.
 */
#include "zarn/src/tooling/virtual_desktop/composite.h"

#include <cmath>

#include "zarn-base/src/saturate.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/gpu/resources.h"

namespace zarn {
namespace {

using gpu::TextureFormat;

// The shader words come from include files. desktop_compositor_new pairs each array with an entry
// point name, and the pipelines ask for it by that name.
const uint32_t kFullVert[] =
#include "desktop_full.vert.inc"
    ;
const uint32_t kWindowVert[] =
#include "desktop_window.vert.inc"
    ;
const uint32_t kShadowVert[] =
#include "desktop_shadow.vert.inc"
    ;
const uint32_t kBackdropFrag[] =
#include "desktop_backdrop.frag.inc"
    ;
const uint32_t kWindowFrag[] =
#include "desktop_window.frag.inc"
    ;
const uint32_t kMaskFrag[] =
#include "desktop_mask.frag.inc"
    ;
const uint32_t kBlurXFrag[] =
#include "desktop_blur_x.frag.inc"
    ;
const uint32_t kBlurYFrag[] =
#include "desktop_blur_y.frag.inc"
    ;
const uint32_t kShadowFrag[] =
#include "desktop_shadow.frag.inc"
    ;

// Sixteen floats of 4 bytes, the array window_uniform returns. Buffer size and bound range both
// use this value, so a longer record must raise it too.
constexpr uint64_t kUniformBytes = 64;

// Both names must be among the entries of c.shader, and c.pipeline_layout must exist already.
// Without blending the fragment overwrites the target; with it, the fragment's colour is taken as
// premultiplied by its alpha.
gpu::RenderPipeline pipeline(const gpu::GpuContext& ctx, const DesktopCompositor& c, const char* vs, const char* fs,
                             TextureFormat format, bool blend) {
  gpu::RenderPipelineDescriptor d;
  d.label = fs;
  d.layout = c.pipeline_layout;
  d.vertex.module = c.shader;
  d.vertex.entry_point = vs;
  gpu::FragmentState f;
  f.module = c.shader;
  f.entry_point = fs;
  std::optional<gpu::BlendState> b;
  if (blend) b = gpu::kBlendPremultipliedOver;
  f.targets.push_back(gpu::ColorTargetState{format, b, gpu::kWriteAll});
  d.fragment = std::move(f);
  return gpu::create_render_pipeline(ctx.device, d);
}

// The binding numbers 0, 1 and 2 must match the layout made in desktop_compositor_new. Groups made
// here differ in the uniform buffer and the view, while the sampler is shared.
gpu::BindGroup group(const gpu::GpuContext& ctx, const DesktopCompositor& c, const gpu::Buffer& uniform,
                     const gpu::TextureView& view) {
  gpu::BindGroupDescriptor d;
  d.label = "desktop";
  d.layout = c.layout;
  d.entries.push_back({0, gpu::BufferBinding{uniform, 0, kUniformBytes}});
  d.entries.push_back({1, view});
  d.entries.push_back({2, c.sampler});
  return gpu::create_bind_group(ctx.device, d);
}

gpu::Buffer uniform_buffer(const gpu::GpuContext& ctx) {
  return gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"desktop window", kUniformBytes,
                                                              gpu::kBufferUniform | gpu::kBufferCopyDst, false});
}

// Clears the target and draws three vertices with no vertex buffer bound, so the vertex shader has
// to derive their positions itself. The target must not be the texture that g samples, which is
// why the blur needs two masks.
void full_pass(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const gpu::RenderPipeline& p,
               const gpu::BindGroup& g) {
  gpu::RenderPassDescriptor d;
  d.label = "desktop";
  d.color_attachments.push_back({target, gpu::LoadClear{{0, 0, 0, 0}}, true});
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
  gpu::pass_set_pipeline(pass, p);
  gpu::pass_set_bind_group(pass, 0, g);
  gpu::pass_draw(pass, 3, 1, 0, 0);
  gpu::pass_end(pass);
}

// Writes the pixels through a staging buffer with rows padded to 256 bytes.
void upload(const gpu::GpuContext& ctx, const gpu::Texture& texture, const std::vector<uint8_t>& rgba, uint32_t w,
            uint32_t h) {
  // A width of 1000 gives rows of 4000 bytes padded to 4096, while a width of 64 gives exactly 256
  // and no padding. The source vector must hold w * h * 4 tightly packed bytes.
  const uint32_t row = w * 4, padded = (row + 255) / 256 * 256;
  std::vector<uint8_t> staged(size_t(padded) * h);
  for (uint32_t y = 0; y < h; ++y) std::copy_n(&rgba[size_t(y) * row], row, &staged[size_t(y) * padded]);
  gpu::Buffer buffer = gpu::create_buffer(
      ctx.device, gpu::BufferDescriptor{"desktop backdrop upload", staged.size(), gpu::kBufferCopySrc | gpu::kBufferCopyDst, false});
  gpu::queue_write_buffer(ctx.device, buffer, 0, staged.data(), staged.size());
  gpu::CommandEncoder encoder = gpu::create_command_encoder(ctx.device, "desktop backdrop");
  gpu::copy_buffer_to_texture(encoder, gpu::BufferCopyLayout{buffer, 0, padded, h}, gpu::TextureCopyPlace{texture}, w, h);
  gpu::CommandBuffer cb = gpu::encoder_finish(encoder);
  gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
}

}  // namespace

// The key window's shadow falls lower, is softer and is stronger. Its blur of 14 is repeated in
// shadow_reach_texels, so the two must change together.
ShadowLook shadow_look(bool key_window) {
  return key_window ? ShadowLook{14, 14, 0.5f} : ShadowLook{5, 6, 0.32f};
}

// At scale 2 a side of 100.25 points is 200.5 and becomes 201 pixels, and a side of 0.1 points
// still gets 1, so no texture is made with an empty side.
uint32_t window_pixels(float points, float s) { return std::max<uint32_t>(round_saturate<uint32_t>(points * s), 1); }

// Takes three blur lengths of 14 points, scaled to pixels and then to the mask's quarter
// resolution: at scale 2 that is 2 * 14 * 3 * 0.25 = 21 texels. The larger blur is used for every
// window, so one that becomes key needs no new masks.
uint32_t shadow_reach_texels(float s) { return saturate_cast<uint32_t>(std::ceil(s * 14.0f * 3.0f * 0.25f)); }

std::array<float, 16> window_uniform(const WindowComposite& slot, const WindowPlace& p, uint32_t out_w, uint32_t out_h) {
  const ShadowLook look = shadow_look(p.key_window);
  const float s = p.scale;
  // The order of the values is the record's layout for the shaders, so the zeros keep their
  // places. The position is rounded to a whole output pixel: x 110.3 with ox 10 at scale 2 gives
  // 200.6, hence 201. Corner radius and offset are in output pixels, but the blur is multiplied by
  // 0.25 because it works on mask texels.
  return {std::round((p.x - p.ox) * s),
          std::round((p.y - p.oy) * s),
          float(slot.pw),
          float(slot.ph),
          float(out_w),
          float(out_h),
          0,
          look.offset * s,
          float(slot.mw),
          float(slot.mh),
          p.corner_radius * s,
          float(slot.pad),
          look.blur * s * 0.25f,
          look.opacity,
          0,
          0};
}

// The order matters: the helpers read the shader, layouts and sampler out of c, so these are made
// before any bind group or pipeline. The backdrop vector must already hold the output's size in
// pixels.
DesktopCompositor desktop_compositor_new(const gpu::GpuContext& ctx, uint32_t out_w, uint32_t out_h,
                                         const std::vector<uint8_t>& backdrop) {
  DesktopCompositor c;
  c.out_w = std::max(out_w, 1u);
  c.out_h = std::max(out_h, 1u);
  gpu::ShaderModuleDescriptor sm;
  sm.label = "desktop";
  sm.entries = {{"vs_full", gpu::kStageVertex, kFullVert},          {"vs_window", gpu::kStageVertex, kWindowVert},
                {"vs_shadow", gpu::kStageVertex, kShadowVert},      {"fs_backdrop", gpu::kStageFragment, kBackdropFrag},
                {"fs_window", gpu::kStageFragment, kWindowFrag},    {"fs_mask", gpu::kStageFragment, kMaskFrag},
                {"fs_blur_x", gpu::kStageFragment, kBlurXFrag},     {"fs_blur_y", gpu::kStageFragment, kBlurYFrag},
                {"fs_shadow", gpu::kStageFragment, kShadowFrag}};
  c.shader = gpu::create_shader_module(ctx.device, sm);
  gpu::BindGroupLayoutDescriptor ld;
  ld.label = "desktop";
  // The vertex stage reads just the uniform; the texture and the sampler are visible to the
  // fragment stage alone.
  ld.entries.push_back({0, gpu::kStageVertex | gpu::kStageFragment, gpu::BufferBindingLayout{}});
  ld.entries.push_back({1, gpu::kStageFragment, gpu::TextureBindingLayout{gpu::TextureSampleType::Float, false}});
  ld.entries.push_back({2, gpu::kStageFragment, gpu::SamplerBindingLayout{true}});
  c.layout = gpu::create_bind_group_layout(ctx.device, ld);
  c.pipeline_layout = gpu::create_pipeline_layout(ctx.device, gpu::PipelineLayoutDescriptor{"desktop", {c.layout}});
  gpu::SamplerDescriptor sd;
  sd.label = "desktop shadow";
  // Linear filtering smooths the quarter-size shadow mask when it is stretched over the output.
  sd.mag = sd.min = gpu::FilterMode::Linear;
  sd.mipmap = gpu::FilterMode::Nearest;
  c.sampler = gpu::create_sampler(ctx.device, sd);

  c.backdrop = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"desktop backdrop", c.out_w, c.out_h, 1, 1, 1,
                                                                      TextureFormat::Rgba8UnormSrgb,
                                                                      gpu::kTextureCopyDst | gpu::kTextureBinding});
  c.backdrop_view = gpu::create_view(c.backdrop);
  upload(ctx, c.backdrop, backdrop, c.out_w, c.out_h);
  c.backdrop_uniform = uniform_buffer(ctx);
  c.backdrop_group = group(ctx, c, c.backdrop_uniform, c.backdrop_view);

  // A pipeline's format must equal that of the view it draws into, so the output view passed to
  // encode_desktop_frame has to be Rgba8UnormSrgb. The masks hold one half-float channel, which
  // keeps faint blur values that 8 bits would round away.
  const TextureFormat srgb = TextureFormat::Rgba8UnormSrgb, mask = TextureFormat::R16Float;
  c.backdrop_pipeline = pipeline(ctx, c, "vs_full", "fs_backdrop", srgb, false);
  c.window_pipeline = pipeline(ctx, c, "vs_window", "fs_window", srgb, true);
  c.shadow_pipeline = pipeline(ctx, c, "vs_shadow", "fs_shadow", srgb, true);
  c.mask_pipeline = pipeline(ctx, c, "vs_full", "fs_mask", mask, false);
  c.blur_x_pipeline = pipeline(ctx, c, "vs_full", "fs_blur_x", mask, false);
  c.blur_y_pipeline = pipeline(ctx, c, "vs_full", "fs_blur_y", mask, false);
  return c;
}

// Only the pixel size decides whether the slot is kept. The scale is not compared although the
// mask sizes depend on it, so a slot must be used with one scale throughout.
void window_resources_ensure(const gpu::GpuContext& ctx, const DesktopCompositor& c, WindowComposite& slot,
                             uint32_t pw, uint32_t ph, float s) {
  if (slot.filled() && slot.pw == pw && slot.ph == ph) return;
  // Starting from an empty slot drops all textures and groups of the old size together, so no
  // group is left pointing at a replaced mask.
  slot = WindowComposite{};
  const uint32_t reach = shadow_reach_texels(s);
  slot.pw = pw;
  slot.ph = ph;
  // One mask texel covers 4 pixels. At scale 2 the reach is 21, so pad is 84 pixels, and a window
  // 801 pixels wide gets (801 + 3) / 4 + 42 = 243 texels, the last partly covered texel included.
  slot.pad = 4 * reach;
  slot.mw = std::max((pw + 3) / 4 + 2 * reach, 1u);
  slot.mh = std::max((ph + 3) / 4 + 2 * reach, 1u);
  // The texture gets two views. The window is painted through the plain view, which stores the
  // values as written, and the compositor samples through the sRGB view, which decodes them to
  // linear light.
  slot.colour = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"desktop window", pw, ph, 1, 1, 1,
                                                                       TextureFormat::Rgba8UnormSrgb,
                                                                       gpu::kTextureBinding | gpu::kTextureRenderAttachment},
                                  {TextureFormat::Rgba8Unorm});
  slot.colour_srgb = gpu::create_view(slot.colour);
  gpu::TextureViewDescriptor unorm;
  unorm.format = TextureFormat::Rgba8Unorm;
  slot.colour_unorm = gpu::create_view(slot.colour, unorm);
  slot.uniform = uniform_buffer(ctx);
  // Both masks have the same size, because the blur reads one and writes the other and then goes
  // back.
  const gpu::TextureDescriptor md{"desktop shadow", slot.mw, slot.mh, 1, 1, 1, TextureFormat::R16Float,
                                  gpu::kTextureBinding | gpu::kTextureRenderAttachment};
  slot.mask1 = gpu::create_texture(ctx.device, md);
  slot.mask1_view = gpu::create_view(slot.mask1);
  slot.mask1_group = group(ctx, c, slot.uniform, slot.mask1_view);
  slot.mask2 = gpu::create_texture(ctx.device, md);
  slot.mask2_view = gpu::create_view(slot.mask2);
  slot.mask2_group = group(ctx, c, slot.uniform, slot.mask2_view);
  slot.window_group = group(ctx, c, slot.uniform, slot.colour_srgb);
}

void encode_desktop_frame(const DesktopCompositor& c, gpu::CommandEncoder& encoder, const std::vector<CompositeEntry>& list,
                          const gpu::TextureView& output) {
  for (const CompositeEntry& e : list) {
    if (!e.casts_shadow) continue;
    // The mask pass binds the window's group, since mask1 is the target here and cannot be sampled
    // at the same time. The blur then goes to mask2 and back, so the finished shadow lies in
    // mask1, where the output pass reads it. One more blur pass would leave it in mask2.
    full_pass(encoder, e.slot->mask1_view, c.mask_pipeline, e.slot->window_group);
    full_pass(encoder, e.slot->mask2_view, c.blur_x_pipeline, e.slot->mask1_group);
    full_pass(encoder, e.slot->mask1_view, c.blur_y_pipeline, e.slot->mask2_group);
  }
  // Render passes cannot nest, so all masks are finished before the output pass begins.
  gpu::RenderPassDescriptor d;
  d.label = "desktop";
  d.color_attachments.push_back({output, gpu::LoadClear{{0, 0, 0, 0}}, true});
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
  gpu::pass_set_pipeline(pass, c.backdrop_pipeline);
  gpu::pass_set_bind_group(pass, 0, c.backdrop_group);
  gpu::pass_draw(pass, 3, 1, 0, 0);
  // Each shadow is drawn just before its own window. It therefore darkens the backdrop and the
  // windows below, while its window covers the part that lies underneath.
  for (const CompositeEntry& e : list) {
    if (e.casts_shadow) {
      gpu::pass_set_pipeline(pass, c.shadow_pipeline);
      gpu::pass_set_bind_group(pass, 0, e.slot->mask1_group);
      gpu::pass_draw(pass, 6, 1, 0, 0);
    }
    gpu::pass_set_pipeline(pass, c.window_pipeline);
    gpu::pass_set_bind_group(pass, 0, e.slot->window_group);
    gpu::pass_draw(pass, 6, 1, 0, 0);
  }
  gpu::pass_end(pass);
}

}  // namespace zarn
