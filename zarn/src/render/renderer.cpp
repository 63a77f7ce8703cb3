/*
 * Makes a renderer with its GPU objects and keeps one uber pipeline per colour format. The current
 * format's pipeline sits in `pipeline`, the others in `pipeline_cache`, and changing format swaps
 * them. The first pipeline is made on the spot, on a worker, or not before renderer_start_held;
 * renderer_settle must take a worker's result before `pipeline` is used, and the functions here
 * that change formats call it first. Bind group layouts, bind groups and pipeline descriptors are
 * built by separate functions whose binding numbers and record offsets have to agree. The
 * dual-source state is shared by the whole process.
 */
#include "zarn/src/render/renderer.h"

#include <atomic>
#include <cstring>
#include <future>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/kind_shaders.h"
#include "zarn/src/render/pipeline_aside.h"
#include "zarn/src/render/pipeline_warm.h"
#include "zarn/src/render/variant.h"

namespace zarn::render {

namespace {

const uint32_t kUberFrag[] =
#include "uber.frag.inc"
    ;

// Zero until a renderer is made or the subpixel variant fails, 1 when the newest renderer's device
// can blend from two sources, 2 when it cannot or the variant has failed.
std::atomic<uint8_t> g_dual_source{0};
// Nothing sets this back, so after one failure every renderer made later stores 2 above, whatever
// its device offers.
std::atomic<bool> g_subpixel_failed{false};

// Makes a backdrop for the format if the renderer already keeps one for some format. Without an
// earlier one there is no size to copy, and the frame's preparation makes it when an effect asks.
void refresh_for_format(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format) {
  if (r.effect_backdrop_size[0] != 0 && r.effect_backdrop_size[1] != 0 && !r.effect_backdrops.empty())
    ensure_effect_backdrop(r, ctx, format, r.effect_backdrop_size[0], r.effect_backdrop_size[1]);
  // The native-surface renderer, when one exists, follows here with its own pipelines.
}

}  // namespace

std::vector<gpu::VertexAttribute> instance_attributes() {
  using gpu::VertexFormat;
  // Eight attributes of 16 bytes each, so location 5 starts at 5 × 16 = 80 and the last ends at
  // byte 128. The offsets must follow the fields of Instance, and the locations the inputs of the
  // vertex stage.
  return {{VertexFormat::Float32x4, 0, 0},   {VertexFormat::Float32x4, 16, 1}, {VertexFormat::Float32x4, 32, 2},
          {VertexFormat::Float32x4, 48, 3},  {VertexFormat::Float32x4, 64, 4}, {VertexFormat::Float32x4, 80, 5},
          {VertexFormat::Float32x4, 96, 6},  {VertexFormat::Uint32x4, 112, 7}};
}

// Reads the shader, the layout, the vertex entry and split_kinds from the renderer, which must be
// set by then. The format is passed in, so that the layers' pipeline can be described while the
// renderer keeps its own.
gpu::RenderPipelineDescriptor uber_pipeline_descriptor(const Renderer& r, gpu::TextureFormat format) {
  gpu::RenderPipelineDescriptor d;
  d.label = "uber";
  d.layout = r.pipeline_layout;
  d.vertex.module = r.shader;
  d.vertex.entry_point = r.vertex_entry;
  // Stepping per instance, the four vertices of a strip all read the same record.
  d.vertex.buffers.push_back(gpu::VertexBufferLayout{sizeof(Instance), gpu::VertexStepMode::Instance, instance_attributes()});
  d.topology = gpu::PrimitiveTopology::TriangleStrip;
  d.front_face = gpu::FrontFace::Ccw;
  d.cull_mode = gpu::CullMode::None;
  gpu::FragmentState f;
  f.module = r.shader;
  f.entry_point = "fs";
  f.targets.push_back(gpu::ColorTargetState{format, gpu::kBlendPremultipliedOver, gpu::kWriteAll});
  // Where each kind draws through a pipeline of its own, this one only stands for them: it
  // compiles no kind's code, and the frame's kinds compile beside it instead of after it.
  if (r.split_kinds) uber_fragment_for_kinds(f, 0);
  d.fragment = std::move(f);
  return d;
}

// The count goes up before the device answers, so a refused pipeline is counted too.
gpu::RenderPipeline create_uber_pipeline(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format) {
  ++r.pipelines_created;
  return gpu::create_render_pipeline(ctx.device, uber_pipeline_descriptor(r, format));
}

// The entries must match those of build_uber_bind_group: bindings 0 to 3 in any case, and 4 when
// there are outlines. A group that has an entry more or less than its layout is refused.
gpu::BindGroupLayout create_uber_layout(const gpu::GpuContext& ctx, bool outlines) {
  gpu::BindGroupLayoutDescriptor d;
  const uint32_t both = gpu::kStageVertex | gpu::kStageFragment;
  gpu::TextureBindingLayout tex{gpu::TextureSampleType::UnfilterableFloat, false};
  d.entries.push_back({0, both, gpu::BufferBindingLayout{}});
  d.entries.push_back({1, gpu::kStageFragment, tex});
  d.entries.push_back({2, gpu::kStageFragment, tex});
  d.entries.push_back({3, both, gpu::BufferBindingLayout{}});
  if (outlines)
    d.entries.push_back({4, gpu::kStageFragment, gpu::TextureBindingLayout{gpu::TextureSampleType::Uint, false}});
  return gpu::create_bind_group_layout(ctx.device, d);
}

uint8_t dual_source_blend_state() { return g_dual_source.load(); }

void mark_subpixel_variant_failed() {
  // The flag is stored first: a renderer made after this call then finds it set and does not put
  // the state back to 1.
  g_subpixel_failed.store(true);
  g_dual_source.store(2);
}

gpu::TextureView renderer_outlines_view(const Renderer& r) {
  // `windfoil` is followed in that mode alone. The null view of the other modes makes
  // build_uber_bind_group leave out binding 4.
  return r.text_mode == TextMode::Windfoil ? r.windfoil->outlines_view : nullptr;
}

gpu::BindGroup build_uber_bind_group(const gpu::GpuContext& ctx, const gpu::BindGroupLayout& layout,
                                     const gpu::Buffer& globals, uint64_t projection_offset,
                                     const gpu::TextureView& outlines, const gpu::Texture& glyph_atlas,
                                     const gpu::Texture& image_atlas, const gpu::Buffer& projection) {
  gpu::BindGroupDescriptor d;
  d.layout = layout;
  d.entries.push_back({0, gpu::BufferBinding{globals, 0, 0}});
  d.entries.push_back({1, gpu::create_view(glyph_atlas)});
  d.entries.push_back({2, gpu::create_view(image_atlas)});
  // The projection is 16 bytes either way: at the start of a buffer of its own when one is given,
  // else inside the globals at the renderer's aligned offset.
  if (projection)
    d.entries.push_back({3, gpu::BufferBinding{projection, 0, 16}});
  else
    d.entries.push_back({3, gpu::BufferBinding{globals, projection_offset, 16}});
  if (outlines) d.entries.push_back({4, outlines});
  return gpu::create_bind_group(ctx.device, d);
}

namespace {

// When the first uber pipeline is made: before make_renderer returns, on a worker started by it,
// or once renderer_start_held is called.
enum class Ahead : uint8_t { No, Now, Held };

gpu::ShaderModule uber_module(const Renderer& r, const gpu::GpuContext& ctx) {
  gpu::ShaderModuleDescriptor sm;
  sm.label = "uber";
  sm.entries.push_back({"vs", gpu::kStageVertex, uber_vertex_code()});
  sm.entries.push_back({"fs", gpu::kStageFragment, kUberFrag});
  if (r.split_kinds) add_uber_kinds_entries(sm, UberVariant::Plain);
  return gpu::create_shader_module(ctx.device, sm);
}

// The window's uber pipeline on a worker, then the layers' and the first frame's kinds.
void start_ahead(Renderer& r, const gpu::GpuContext& ctx) {
  // The worker holds its own copies of the device handle and the descriptor and nothing of `r`, so
  // the renderer may be moved while it runs, as make_renderer's return may do. The future is
  // shared because renderer_warm_set_up may read the pipeline before renderer_settle takes it.
  r.pipeline_ahead = std::async(std::launch::async, [device = ctx.device, d = r.pipeline_ahead_desc] {
                       return create_pipeline_aside(device, d);
                     }).share();
  // The first frame of a window often holds a layer: its pipeline compiles beside the main one.
  renderer_warm_layer_pipelines(r, ctx);
  kind_pipelines_start_guess(r, ctx.device);
}

// The order matters: split_kinds decides what the module and the descriptor contain, the layout
// has to exist before the bind groups, and the format must be set before a worker is started.
Renderer make_renderer(const gpu::GpuContext& ctx, gpu::TextureFormat format, bool outlines, Ahead ahead) {
  Renderer r;
  r.split_kinds = ctx.adapter && gpu::adapter_info(ctx.adapter).device_type == gpu::DeviceType::Cpu;
  const uint64_t align = gpu::device_limits(ctx.device).min_uniform_buffer_offset_alignment;
  // A uniform binding must start at a multiple of the device's alignment. With 256 the projection
  // lies at 256 and the buffer is 272 bytes long; with 16 it lies at 32, past the globals' first
  // 32 bytes, and the buffer is 48.
  r.projection_offset = std::max<uint64_t>(32, align);
  r.globals = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"", r.projection_offset + 16,
                                                                   gpu::kBufferUniform | gpu::kBufferCopyDst, false});
  r.image_atlas = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"image atlas", 1, 1, 1, 1, 1,
                                                                         gpu::TextureFormat::Rgba8UnormSrgb,
                                                                         gpu::kTextureCopyDst | gpu::kTextureBinding});
  const bool dual = (gpu::device_features(ctx.device) & gpu::kFeatureDualSourceBlending) != 0;
  g_dual_source.store(dual && !g_subpixel_failed.load() ? 1 : 2);
  std::optional<OutlineUberSet> set;
  if (outlines) set = build_outline_variant(r, ctx, format);
  // A held renderer may never draw: its first page's texture is made when it starts.
  r.glyph_atlas = glyph_page_texture(r, ctx, ahead == Ahead::Held ? 1 : kGlyphFirstPageRows);
  // The set brings layout, module and pipeline that fit each other. If it was not asked for or
  // could not be built, the plain layout without binding 4 serves.
  if (set) {
    r.bind_group_layout = std::move(set->layout);
    r.pipeline_layout = std::move(set->pipeline_layout);
    r.shader = std::move(set->module);
    r.pipeline = std::move(set->pipeline);
  } else {
    r.bind_group_layout = create_uber_layout(ctx, false);
    r.pipeline_layout =
        gpu::create_pipeline_layout(ctx.device, gpu::PipelineLayoutDescriptor{"", {r.bind_group_layout}});
    // A held renderer's module, a copy of every stage's code, is made when it starts.
    if (ahead != Ahead::Held) r.shader = uber_module(r, ctx);
    if (ahead != Ahead::No) {
      // Set for both ways of making it later. For Ahead::Now the flag lasts until the end of this
      // function, so both start through renderer_start_held.
      r.pipelines_held = true;
    } else {
      r.pipeline = create_uber_pipeline(r, ctx, format);
    }
  }
  refresh_renderer_bindings(r, ctx);
  r.instances = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"instances", kInitialInstanceCapacity * sizeof(Instance),
                                                                     gpu::kBufferVertex | gpu::kBufferCopyDst, false});
  r.format = format;
  r.instance_capacity = kInitialInstanceCapacity;
  // Comes last because the descriptor made there takes its format from `r.format`.
  if (ahead == Ahead::Now) renderer_start_held(r, ctx);
  return r;
}

}  // namespace

Renderer renderer_new(const gpu::GpuContext& ctx, gpu::TextureFormat format, bool outlines) {
  return make_renderer(ctx, format, outlines, Ahead::No);
}

Renderer renderer_new_ahead(const gpu::GpuContext& ctx, gpu::TextureFormat format) {
  return make_renderer(ctx, format, false, Ahead::Now);
}

Renderer renderer_new_held(const gpu::GpuContext& ctx, gpu::TextureFormat format) {
  return make_renderer(ctx, format, false, Ahead::Held);
}

void renderer_start_held(Renderer& r, const gpu::GpuContext& ctx) {
  // The flag is cleared as it is read, so a second call, such as the one at the start of each
  // renderer_prepare, does nothing.
  if (!std::exchange(r.pipelines_held, false)) return;
  if (!r.shader) r.shader = uber_module(r, ctx);
  // True for a renderer that was held, whose texture was made with one row; one started at once
  // already has the full first height. The new texture needs new bind groups, and the raised
  // generation marks that they changed.
  if (r.glyph_atlas && gpu::texture_descriptor(r.glyph_atlas).height < kGlyphFirstPageRows) {
    r.glyph_atlas = glyph_page_texture(r, ctx, kGlyphFirstPageRows);
    refresh_renderer_bindings(r, ctx);
    r.binding_generation += 1;
  }
  // A refusal reaches the device's handler as it would here; the pipeline is then invalid as a
  // refused one made here would be.
  r.pipeline_ahead_desc = uber_pipeline_descriptor(r, r.format);
  ++r.pipelines_created;
  start_ahead(r, ctx);
}

void renderer_settle(Renderer& r) {
  if (!r.pipeline_ahead.valid()) return;
  // Blocks until the worker is done. Emptying the future afterwards makes later calls return at
  // once, and the kinds' pipelines are filed after `pipeline` is set because they belong to it.
  r.pipeline = r.pipeline_ahead.get();
  r.pipeline_ahead = {};
  kind_pipelines_file_ahead(r, r.pipeline, r.pipeline_ahead_kinds);
}

void renderer_set_format(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format) {
  renderer_settle(r);
  if (format == r.format) return;
  // Nothing was made for the old format yet: the pipelines, when they start, are for this one.
  if (r.pipelines_held) {
    r.format = format;
    r.linear_blend = !gpu::format_is_srgb(format);
    refresh_for_format(r, ctx, format);
    return;
  }
  gpu::RenderPipeline next;
  for (size_t i = 0; i < r.pipeline_cache.size(); ++i) {
    // Takes the wanted pipeline out of the cache and fills its place with the last entry. With A
    // current and B, C cached, a change to B leaves C, then A is added: the cache holds C, A, and
    // the current format is not in it.
    if (r.pipeline_cache[i].first != format) continue;
    next = std::move(r.pipeline_cache[i].second);
    // The test keeps the last entry from being moved onto itself.
    if (i + 1 != r.pipeline_cache.size()) r.pipeline_cache[i] = std::move(r.pipeline_cache.back());
    r.pipeline_cache.pop_back();
    break;
  }
  if (!next) next = create_uber_pipeline(r, ctx, format);
  r.pipeline_cache.emplace_back(r.format, std::move(r.pipeline));
  r.pipeline = std::move(next);
  r.format = format;
  // The subpixel pipeline was for the old format: built again for this one when asked for.
  r.subpixel_state = 0;
  r.subpixel_pipeline = nullptr;
  r.subpixel_in_use = false;
  // The shader learns of the change at the next preparation, when write_globals finds that the
  // flag differs from the one last written.
  r.linear_blend = !gpu::format_is_srgb(format);
  refresh_for_format(r, ctx, format);
}

// Leaves the current format as it is and gives uber_pipeline_for an entry to find. A pipeline
// already started for this format is taken first, which may wait for its worker; if there is none
// or it was refused, one is made here.
void renderer_add_format(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format) {
  renderer_settle(r);
  bool known = format == r.format;
  for (const auto& [f, p] : r.pipeline_cache) known = known || f == format;
  if (!known) {
    gpu::RenderPipeline p = take_warm_pipeline(r, format);
    if (!p) p = create_uber_pipeline(r, ctx, format);
    r.pipeline_cache.emplace_back(format, std::move(p));
  }
  refresh_for_format(r, ctx, format);
}

void ensure_effect_backdrop(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format, uint32_t width,
                            uint32_t height) {
  // Adjusted before the search, so that the sides compared are those the entries store and a
  // repeated request finds its texture.
  width = texture_side(width);
  height = texture_side(height);
  for (const EffectBackdrop& e : r.effect_backdrops)
    if (e.format == format && e.width == width && e.height == height) return;
  EffectBackdrop e;
  e.texture = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"effect backdrop", width, height, 1, 1, 1, format,
                                                                     gpu::kTextureCopyDst | gpu::kTextureBinding |
                                                                         gpu::kTextureRenderAttachment});
  e.view = gpu::create_view(e.texture);
  e.width = width;
  e.height = height;
  e.format = format;
  // The backdrop blur, once it exists, takes the new view here.
  for (EffectBackdrop& old : r.effect_backdrops)
    if (old.format == format) {
      // Another size replaces the format's entry, which keeps one backdrop per format.
      old = std::move(e);
      return;
    }
  r.effect_backdrops.push_back(std::move(e));
}

// The reference points into the renderer: adding a format or changing it can move the cache, so
// take a copy of the handle to keep it across such a call. The renderer is const here, so a
// pipeline still on a worker must be settled beforehand.
const gpu::RenderPipeline& uber_pipeline_for(const Renderer& r, gpu::TextureFormat format) {
  if (format == r.format) return r.pipeline;
  for (const auto& [f, p] : r.pipeline_cache)
    if (f == format) return p;
  fatal("Renderer::add_format first");
}

// A layer composites through the same state as any other draw into its parent's format.
const gpu::RenderPipeline& composite_pipeline_for(const Renderer& r, gpu::TextureFormat format) {
  return uber_pipeline_for(r, format);
}

// Compares the records both spans have: of 3 and 5 records, the first three. The comparison is by
// bytes, so 0.0 and -0.0 differ. With an empty span the answer is true and memcmp, which must not
// be given null, is not called.
bool instances_equal(std::span<const Instance> a, std::span<const Instance> b) {
  const size_t n = std::min(a.size(), b.size());
  return n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(Instance)) == 0;
}

// Keeps a capacity that suffices, else takes the smallest power of two that holds n: from 1024,
// 1500 records give 2048, and so do exactly 2048.
uint64_t instance_capacity_for(uint64_t capacity, uint64_t n) {
  if (n <= capacity) return capacity;
  uint64_t c = 1;
  while (c < n) c <<= 1;
  return c;
}

// The old records are not copied over. A caller must write them all again, as upload_instances
// does by clearing its shadow.
void grow_instance_buffer(Renderer& r, const gpu::GpuContext& ctx, uint64_t n) {
  const uint64_t c = instance_capacity_for(r.instance_capacity, n);
  if (c == r.instance_capacity) return;
  r.instance_capacity = c;
  r.instances = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"instances", c * sizeof(Instance),
                                                                     gpu::kBufferVertex | gpu::kBufferCopyDst, false});
}

}  // namespace zarn::render
