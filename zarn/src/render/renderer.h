#pragma once
// The GPU side of one window or headless run: the resources that draw the Instance stream
// with one instanced "uber" pipeline per target format.
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zarn-staging/src/lib/staging_belt.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/batches.h"
#include "zarn/src/render/layer_types.h"
#include "zarn/src/render/warm_pipeline.h"
#include "zarn/src/instance/instance.h"

namespace zarn::render {

struct SurfaceRenderer;

inline constexpr uint32_t kGlyphAtlasSize = 2048;
// The first page's texture starts with this many rows and doubles as its shelves reach further:
// a window holding a hundred glyphs keeps a few hundred KiB of texture, not 4 MiB.
inline constexpr uint32_t kGlyphFirstPageRows = 256;
inline constexpr uint64_t kInitialInstanceCapacity = 256;

// A texture has at least one texel a side: every target asked for with a side of 0 (an empty
// window, a 0-sized headless run, an effect backdrop) is drawn at 1.
inline uint32_t texture_side(uint32_t side) { return side == 0 ? 1 : side; }

// The uber shader's uniform at group 0 binding 0.
struct Globals {
  float viewport[2] = {0, 0};
  float pad[2] = {0, 0};
  float flags[4] = {0, 0, 0, 0};  // x = 1 under linear_blend
};
static_assert(sizeof(Globals) == 32);

struct EffectBackdrop {
  gpu::Texture texture;
  gpu::TextureView view;
  uint32_t width = 0, height = 0;
  gpu::TextureFormat format = gpu::TextureFormat::Undefined;
};

// A GPU texture of one extra glyph-atlas page, with the bind group that draws from it.
struct PageTexture {
  gpu::Texture texture;  // "glyph atlas", 2048 × 2048, r8unorm
  gpu::BindGroup bind_group;
};

// The GPU side of one image-atlas layer; empty while the layer holds no picture.
struct ImageLayerTexture {
  gpu::Texture texture;  // "image atlas", rgba8unorm-srgb
  gpu::BindGroup bind_group;
  uint32_t width = 0, height = 0;
};

// Whether glyphs can draw from their outlines; settled once by the outline variant's builder.
enum class TextMode : uint8_t { Classic = 0, Windfoil = 1, Unavailable = 2 };

// What the outline variant brings: the outlines texture and the GPU atlas fill.
struct WindfoilState {
  gpu::Texture outlines;  // "glyph outlines", rgba32uint, 1024 texels a row
  gpu::TextureView outlines_view;
  gpu::RenderPipeline fill_pipeline;  // "atlas fill", into r8unorm pages
  gpu::Buffer fill_projection;        // "atlas fill projection": (0, 0, 2048, 2048)
  gpu::BindGroup fill_bind_group;
  gpu::Buffer fill_instances;         // "instances"
  uint64_t fill_capacity = 64;        // records
  bool compiled = true;
};

// One pass of the atlas fill: instances [first, end) of the fill buffer into one page.
struct FillRange {
  uint64_t page = 0;
  uint32_t first = 0, end = 0;
  bool operator==(const FillRange&) const = default;
};

// The fill a preparation queued and the next draw runs; taken and stored under its lock.
struct PendingAtlasFill {
  std::mutex lock;
  std::optional<std::vector<FillRange>> ranges;
  gpu::Device device;
};

// A pipeline made from `base` for one kind.
struct KindPipeline {
  gpu::RenderPipeline base;
  uint8_t kind = 0;
  std::shared_future<gpu::RenderPipeline> pipeline;  // made on a worker
};

struct Renderer {
  gpu::TextureFormat format = gpu::TextureFormat::Undefined;
  gpu::RenderPipeline pipeline;
  std::vector<std::pair<gpu::TextureFormat, gpu::RenderPipeline>> pipeline_cache;
  std::vector<WarmPipeline> warm;  // made ahead on workers, waited for when first wanted
  // `pipeline` while a worker still makes it (renderer_new_ahead); taken by renderer_settle.
  std::shared_future<gpu::RenderPipeline> pipeline_ahead;
  // Whether a draw through it has compiled the driver's triangle set-up (renderer_warm_set_up).
  bool set_up_drawn = false;
  gpu::RenderPipelineDescriptor pipeline_ahead_desc;  // what the worker makes it from
  std::vector<KindAhead> pipeline_ahead_kinds;
  // Made ahead but not yet started (renderer_new_held): nothing compiles until a draw asks.
  bool pipelines_held = false;
  gpu::BindGroupLayout bind_group_layout;
  gpu::PipelineLayout pipeline_layout;
  gpu::ShaderModule shader;
  std::string vertex_entry = "vs";
  gpu::Buffer globals;
  uint64_t projection_offset = 32;  // P = max(32, the minimum uniform offset alignment)
  gpu::BindGroup bind_group;
  gpu::Texture glyph_atlas;
  gpu::Texture image_atlas;
  gpu::Buffer instances;
  uint64_t instance_capacity = kInitialInstanceCapacity;
  uint32_t instance_count = 0;
  // The fill of a first record that the frame pass may clear to instead (cover_clear.h).
  std::optional<Vec4> cover;
  // Colours arrive sRGB-encoded and blend as stored, in a target view without sRGB
  // conversion (true for every linear format): pictures, decoded by their sRGB textures, are
  // encoded back before they blend. The CPU painter's frame flag of the same name means the
  // same, and it paints only frames that have it.
  bool linear_blend = false;
  std::optional<std::array<uint32_t, 2>> written_viewport;
  uint8_t written_flag = 2;  // 2 = never written
  uint8_t subpixel_state = 0;  // 0 not built, 1 built, 2 unavailable
  std::vector<EffectBackdrop> effect_backdrops;
  std::array<uint32_t, 2> effect_backdrop_size = {0, 0};
  std::optional<staging::StagingBelt> belt;
  uint64_t lost_chunks_seen = 0;        // the belt's lost-chunk count as the preparation saw it
  uint64_t image_lost_chunks_seen = 0;  // the same, as the image-atlas upload saw it
  // What the instance buffer holds, record for record, as of the last preparation.
  std::vector<Instance> instance_shadow;
  bool batches_valid = false;
  bool has_composites = false;
  std::vector<DrawBatch> draw_batches;
  std::vector<KindRun> kind_runs;
  // Each run of one kind draws through a pipeline made for that kind (kind_pipelines.h): true
  // on a CPU device. Its uber pipelines then draw no kind themselves, so an owner that turns
  // it off makes `pipeline` again from uber_pipeline_descriptor first.
  bool split_kinds = false;
  std::vector<KindPipeline> kind_pipelines;
  // The kinds drawn so far through each format's uber pipeline, a bit each: a CPU device's driver
  // compiles a pipeline's draw-time code at its first draw (renderer_warm_draws).
  std::vector<std::pair<gpu::TextureFormat, uint32_t>> kinds_drawn;
  std::vector<EffectSlot> effect_slots;
  std::vector<PageTexture> page_textures;  // extra glyph page i at i - 1
  std::vector<ImageLayerTexture> image_layers;
  // Rises whenever a page or image-layer texture comes or goes: bind groups naming them are stale.
  uint64_t binding_generation = 0;
  TextMode text_mode = TextMode::Classic;
  std::string text_mode_reason;  // Unavailable: why
  std::optional<WindfoilState> windfoil;
  std::shared_ptr<PendingAtlasFill> pending_fill = std::make_shared<PendingAtlasFill>();
  gpu::RenderPipeline subpixel_pipeline;  // "uber subpixel", for `format`
  std::string subpixel_reason;
  bool subpixel_in_use = false;  // this frame draws with the subpixel pipeline
  // Whether any layer target is held, live or cached; the layer planner keeps it.
  bool has_layer_targets = false;
  LayerState layers;
  BackdropState backdrop;
  uint32_t pipelines_created = 0;
  // Video and native surfaces, made on the first frame that shows one.
  std::shared_ptr<SurfaceRenderer> surfaces;
};

// The process-wide dual-source blending state: 0 undetermined, 1 offered, 2 not offered or the
// subpixel variant failed to build.
uint8_t dual_source_blend_state();
// Once the subpixel variant has failed, no later renderer raises the state again.
void mark_subpixel_variant_failed();

// With `outlines`, the outline variant is built at once; otherwise when the outline store
// first holds a record.
Renderer renderer_new(const gpu::GpuContext& ctx, gpu::TextureFormat format, bool outlines = false);
// The same renderer, but its uber pipeline and the layers' one are made on workers, so that the
// caller goes on while the driver compiles; the first draw waits for them.
Renderer renderer_new_ahead(const gpu::GpuContext& ctx, gpu::TextureFormat format);
// The same, but its pipelines start only at renderer_start_held, which the device's first
// preparation or change of format calls: for an owner that may never draw through the device.
Renderer renderer_new_held(const gpu::GpuContext& ctx, gpu::TextureFormat format);
// Starts a held renderer's pipelines on their workers; nothing for any other renderer.
void renderer_start_held(Renderer& r, const gpu::GpuContext& ctx);
// Takes the uber pipeline a worker made, waiting for it; every use of `pipeline` comes after.
void renderer_settle(Renderer& r);
void renderer_set_format(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format);
void renderer_add_format(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format);
void ensure_effect_backdrop(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format, uint32_t width,
                            uint32_t height);

// The uber pipeline for `format` from the renderer's current module and layout.
gpu::RenderPipeline create_uber_pipeline(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format);
gpu::RenderPipelineDescriptor uber_pipeline_descriptor(const Renderer& r, gpu::TextureFormat format);
// The group-0 layout; with `outlines`, a fifth entry for the outlines texture.
gpu::BindGroupLayout create_uber_layout(const gpu::GpuContext& ctx, bool outlines);
std::vector<gpu::VertexAttribute> instance_attributes();

// The outlines texture that group 0 binds: none unless glyphs draw from their outlines.
gpu::TextureView renderer_outlines_view(const Renderer& r);
gpu::BindGroup build_uber_bind_group(const gpu::GpuContext& ctx, const gpu::BindGroupLayout& layout,
                                     const gpu::Buffer& globals, uint64_t projection_offset,
                                     const gpu::TextureView& outlines, const gpu::Texture& glyph_atlas,
                                     const gpu::Texture& image_atlas, const gpu::Buffer& projection);

// The uber pipeline for drawing into `format`; fatal when none was added.
const gpu::RenderPipeline& uber_pipeline_for(const Renderer& r, gpu::TextureFormat format);
const gpu::RenderPipeline& composite_pipeline_for(const Renderer& r, gpu::TextureFormat format);

// Byte for byte over the shorter run; true when that is empty.
bool instances_equal(std::span<const Instance> a, std::span<const Instance> b);

// Grows the instance buffer for a frame of n records (contents are not kept).
void grow_instance_buffer(Renderer& r, const gpu::GpuContext& ctx, uint64_t n);
uint64_t instance_capacity_for(uint64_t capacity, uint64_t n);

}  // namespace zarn::render
