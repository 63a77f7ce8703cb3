/*
 * Builds the outline and subpixel variants of the uber shader and moves a renderer onto them. The
 * outline variant comes in two steps: one call builds the set and settles the text mode, and a
 * second call installs the set in the renderer and rebuilds what depends on it. The subpixel
 * variant can follow only in Windfoil mode, since its pipeline uses the installed outline layout.
 * Pipelines are created inside error scopes, so a refusal becomes a recorded reason and a
 * fallback.
 */
#include "zarn/src/render/variant.h"

#include <algorithm>

#include <cstring>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/error_scopes.h"
#include "zarn/src/render/kind_shaders.h"

namespace zarn::render {

namespace {

const uint32_t kUberVert[] =
#include "uber.vert.inc"
    ;
const uint32_t kOutlineFrag[] =
#include "uber_outline.frag.inc"
    ;
const uint32_t kSubpixelFrag[] =
#include "uber_subpixel.frag.inc"
    ;

// The first outline texture is 1024 × 16 = 16384 texels of Rgba32Uint, 16 bytes each, which makes
// 256 KiB.
constexpr uint32_t kOutlineRowTexels = 1024;
constexpr uint32_t kFirstOutlineRows = 16;
constexpr uint64_t kFirstFillCapacity = 64;

}  // namespace

std::span<const uint32_t> uber_vertex_code() { return kUberVert; }

namespace {

// Puts both stages into one module under the entry names "vs" and "fs"; with split kinds, the
// variant's further entries are added beside them.
gpu::ShaderModule uber_module(const Renderer& r, const gpu::GpuContext& ctx, std::span<const uint32_t> fragment,
                              UberVariant variant) {
  gpu::ShaderModuleDescriptor sm;
  sm.label = "uber";
  sm.entries.push_back({"vs", gpu::kStageVertex, kUberVert});
  sm.entries.push_back({"fs", gpu::kStageFragment, fragment});
  if (r.split_kinds) add_uber_kinds_entries(sm, variant);
  return gpu::create_shader_module(ctx.device, sm);
}

// Shared by the main, fill and subpixel pipelines. The vertex buffer advances once per instance,
// and the fragment entry is always "fs". Without a blend state the fragment's output replaces what
// the target holds.
gpu::RenderPipeline pipeline_with(const gpu::GpuContext& ctx, const char* label, const gpu::PipelineLayout& layout,
                                  const gpu::ShaderModule& module, const std::string& vertex_entry,
                                  gpu::TextureFormat format, std::optional<gpu::BlendState> blend) {
  gpu::RenderPipelineDescriptor d;
  d.label = label;
  d.layout = layout;
  d.vertex.module = module;
  d.vertex.entry_point = vertex_entry;
  d.vertex.buffers.push_back(
      gpu::VertexBufferLayout{sizeof(Instance), gpu::VertexStepMode::Instance, instance_attributes()});
  d.topology = gpu::PrimitiveTopology::TriangleStrip;
  gpu::FragmentState f;
  f.module = module;
  f.entry_point = "fs";
  f.targets.push_back(gpu::ColorTargetState{format, blend, gpu::kWriteAll});
  d.fragment = std::move(f);
  return gpu::create_render_pipeline(ctx.device, d);
}

gpu::BindGroup fill_bind_group(const Renderer& r, const gpu::GpuContext& ctx) {
  const WindfoilState& w = *r.windfoil;
  // The pages are the fill's targets: the image atlas stands in both texture slots.
  return build_uber_bind_group(ctx, r.bind_group_layout, r.globals, r.projection_offset, w.outlines_view,
                               r.image_atlas, r.image_atlas, w.fill_projection);
}

// Makes what the atlas fill needs, using the outline variant's own layout and module. The fill
// bind group is not made here: refresh_renderer_bindings builds it once the renderer has taken
// over the layout.
WindfoilState fill_resources(const gpu::GpuContext& ctx, const gpu::PipelineLayout& layout,
                             const gpu::ShaderModule& module) {
  WindfoilState w;
  w.outlines = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"glyph outlines", kOutlineRowTexels,
                                                                      kFirstOutlineRows, 1, 1, 1,
                                                                      gpu::TextureFormat::Rgba32Uint,
                                                                      gpu::kTextureCopyDst | gpu::kTextureBinding});
  w.outlines_view = gpu::create_view(w.outlines);
  // The target format must match the R8Unorm that glyph_page_texture gives the pages.
  w.fill_pipeline = pipeline_with(ctx, "atlas fill", layout, module, "vs", gpu::TextureFormat::R8Unorm, std::nullopt);
  w.fill_projection =
      gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"atlas fill projection", 16, gpu::kBufferUniform, true});
  const float projection[4] = {0, 0, float(kAtlasPageSide), float(kAtlasPageSide)};
  // The buffer was created mapped, so the four floats (16 bytes) are written directly, and it must
  // be unmapped before the GPU can use it.
  if (uint8_t* p = gpu::buffer_mapped_range(w.fill_projection)) std::memcpy(p, projection, sizeof projection);
  gpu::buffer_unmap(w.fill_projection);
  w.fill_capacity = kFirstFillCapacity;
  w.fill_instances = gpu::create_buffer(
      ctx.device, gpu::BufferDescriptor{"instances", kFirstFillCapacity * sizeof(Instance),
                                        gpu::kBufferVertex | gpu::kBufferCopyDst, false});
  w.compiled = true;
  return w;
}

}  // namespace

const char* uber_trace_name(const Renderer& r) {
  switch (r.text_mode) {
    case TextMode::Windfoil:
      return r.windfoil && r.windfoil->compiled ? "windfoil (compiled)" : "windfoil (precompiled)";
    case TextMode::Unavailable:
      return "unavailable";
    default:
      return "classic";
  }
}

// Reads the text mode, so the mode must be settled before pages are made. In Windfoil mode the
// requested row count is ignored and the page can also be rendered into and copied from. Otherwise
// the rows are clamped, so a request for 0 still gives a valid texture of 1 row.
gpu::Texture glyph_page_texture(const Renderer& r, const gpu::GpuContext& ctx, uint32_t rows) {
  uint32_t usage = gpu::kTextureCopyDst | gpu::kTextureBinding;
  if (r.text_mode == TextMode::Windfoil) {
    usage |= gpu::kTextureCopySrc | gpu::kTextureRenderAttachment;
    rows = kGlyphAtlasSize;
  }
  return gpu::create_texture(ctx.device, gpu::TextureDescriptor{"glyph atlas", kGlyphAtlasSize, std::clamp(rows, 1u, kGlyphAtlasSize),
                                                                1, 1, 1, gpu::TextureFormat::R8Unorm, usage});
}

std::optional<OutlineUberSet> build_outline_variant(Renderer& r, const gpu::GpuContext& ctx,
                                                    gpu::TextureFormat format) {
  // Both outcomes below leave Classic, so the build is attempted at most once while nothing sets
  // the mode back.
  if (r.text_mode != TextMode::Classic) return std::nullopt;
  OutlineUberSet set;
  set.layout = create_uber_layout(ctx, true);
  set.pipeline_layout = gpu::create_pipeline_layout(ctx.device, gpu::PipelineLayoutDescriptor{"", {set.layout}});
  push_pipeline_scopes(ctx);
  set.module = uber_module(r, ctx, kOutlineFrag, UberVariant::Outline);
  set.pipeline = pipeline_with(ctx, "uber", set.pipeline_layout, set.module, r.vertex_entry, format,
                               gpu::kBlendPremultipliedOver);
  // The scopes are popped before any return, which keeps push and pop paired. The validity check
  // catches a pipeline that failed without a scope reporting an error.
  std::optional<std::string> refusal = pop_pipeline_scopes(ctx);
  if (!refusal && !gpu::render_pipeline_valid(set.pipeline)) refusal = "the device refused the pipeline";
  if (refusal) {
    r.text_mode = TextMode::Unavailable;
    r.text_mode_reason = *refusal;
    log("glyphs can't draw from outlines here (" + *refusal + "); text draws from the atlas alone");
    return std::nullopt;
  }
  // The fill state is stored before the mode changes, because code that sees Windfoil dereferences
  // r.windfoil without a null check.
  r.windfoil = fill_resources(ctx, set.pipeline_layout, set.module);
  r.text_mode = TextMode::Windfoil;
  return set;
}

// Expects the set from a successful build_outline_variant, with the mode already Windfoil. The
// order matters: layout and shader are replaced before the cached pipelines are rebuilt from the
// renderer, and the textures are replaced before the bind groups that name them.
void take_outline_variant(Renderer& r, const gpu::GpuContext& ctx, OutlineUberSet set, GlyphAtlas* atlas) {
  renderer_settle(r);
  r.bind_group_layout = std::move(set.layout);
  r.pipeline_layout = std::move(set.pipeline_layout);
  r.shader = std::move(set.module);
  r.pipeline = std::move(set.pipeline);
  for (auto& [format, pipeline] : r.pipeline_cache) pipeline = create_uber_pipeline(r, ctx, format);
  // State 0 lets build_subpixel_variant try again, now against the new pipeline layout.
  r.subpixel_state = 0;
  r.subpixel_pipeline = nullptr;
  // The fill renders into the pages: they need textures that can be render targets.
  r.glyph_atlas = glyph_page_texture(r, ctx);
  for (PageTexture& p : r.page_textures) p.texture = glyph_page_texture(r, ctx);
  r.binding_generation += 1;
  refresh_renderer_bindings(r, ctx);
  // The new page textures hold none of the pixels of the old ones, so the atlas has to supply its
  // contents again.
  if (atlas) atlas_reset_shelves(*atlas);
}

// State 0 means untried, 1 ready and 2 refused; anything but 0 returns at once, so a refusal is
// logged once per renderer state and not every frame.
void build_subpixel_variant(Renderer& r, const gpu::GpuContext& ctx) {
  if (r.text_mode != TextMode::Windfoil || r.subpixel_state != 0) return;
  std::optional<std::string> refusal;
  // Checked first because the blend below reads a second fragment output, which needs this device
  // feature.
  if (!(gpu::device_features(ctx.device) & gpu::kFeatureDualSourceBlending)) {
    refusal = "the device has no dual-source blending";
  } else {
    push_pipeline_scopes(ctx);
    const gpu::ShaderModule module = uber_module(r, ctx, kSubpixelFrag, UberVariant::Subpixel);
    // Each colour channel becomes source + destination × (1 - second output). With source 0.1,
    // destination 0.8 and second output 0.25 in one channel, the result is 0.1 + 0.8 × 0.75 = 0.7.
    // Alpha keeps the ordinary premultiplied over.
    const gpu::BlendState blend{{gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrc1, gpu::BlendOperation::Add},
                                {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendOperation::Add}};
    gpu::RenderPipeline p = pipeline_with(ctx, "uber subpixel", r.pipeline_layout, module, r.vertex_entry, r.format, blend);
    refusal = pop_pipeline_scopes(ctx);
    if (!refusal && !gpu::render_pipeline_valid(p)) refusal = "the device refused the pipeline";
    if (!refusal) {
      r.subpixel_state = 1;
      r.subpixel_pipeline = std::move(p);
      return;
    }
  }
  r.subpixel_state = 2;
  // Every path that gets here has set a refusal, so the dereference holds.
  r.subpixel_reason = *refusal;
  // One rule for every later renderer: the state stays 2 for the process.
  mark_subpixel_variant_failed();
  log("subpixel text can't blend by channel here (" + *refusal + "); it draws grayscale");
}

void refresh_renderer_bindings(Renderer& r, const gpu::GpuContext& ctx) {
  const gpu::TextureView outlines = renderer_outlines_view(r);
  r.bind_group = build_uber_bind_group(ctx, r.bind_group_layout, r.globals, r.projection_offset, outlines,
                                       r.glyph_atlas, r.image_atlas, nullptr);
  // A page stands in both texture slots of its own group, while an image layer keeps the glyph
  // atlas in the first slot and replaces only the second.
  for (PageTexture& p : r.page_textures)
    p.bind_group = build_uber_bind_group(ctx, r.bind_group_layout, r.globals, r.projection_offset, outlines, p.texture,
                                         p.texture, nullptr);
  for (ImageLayerTexture& layer : r.image_layers) {
    // A layer without a texture is skipped and keeps the bind group it had.
    if (!layer.texture) continue;
    layer.bind_group = build_uber_bind_group(ctx, r.bind_group_layout, r.globals, r.projection_offset, outlines,
                                             r.glyph_atlas, layer.texture, nullptr);
  }
  // The fill's group names the outlines view and the image atlas too, so it would go on using the
  // old ones if it were not rebuilt here.
  if (r.text_mode == TextMode::Windfoil) r.windfoil->fill_bind_group = fill_bind_group(r, ctx);
}

}  // namespace zarn::render
