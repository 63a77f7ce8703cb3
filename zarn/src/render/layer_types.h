#pragma once
// What the renderer keeps of the frame's layer scopes: the scopes found in the stream, their
// plans, and the offscreen "isolated group" targets they render into.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn/src/gpu/handles.h"
#include "zarn/src/instance/instance.h"

namespace zarn::render {

// A cache layer's identity: the element's node id and the hash of what its scope holds.
struct CacheKey {
  uint64_t node = 0, hash = 0;
  bool operator==(const CacheKey&) const = default;
};

// One stretch of the stream between a kind-8 begin record and its kind-9 end record.
// Rectangles here are min x, min y, max x, max y in window pixels.
struct LayerScope {
  int32_t parent = -1;
  Vec4 bounds{1e30f, 1e30f, -1e30f, -1e30f};  // grows with the contents; at the end, the target rect
  Vec4 region = kUnboundedClip;
  Vec4 clip = kUnboundedClip;
  UVec4 fade;
  Vec4 space;  // meaningful only with has_space
  Vec4 hole;
  uint32_t start = 0, end = 0;
  float opacity = 1, blur = 0, margin_sum = 0;
  float angle = 0, pivot_x = 0, pivot_y = 0;
  Vec4 visible;  // the visible rect
  bool additive = false, has_space = false, cache = false;
  CacheKey key;  // a cache layer's element and content hash
  uint8_t visibility = 2;  // 0 hidden, 1 inside a cache that is kept, 2 live
};

// Render draws the contents into the target this frame; Cached composites a target rendered
// in an earlier frame.
enum class PlanMode : uint8_t { None = 0, Inline = 1, Render = 2, Cached = 3 };

struct ScopePlan {
  PlanMode mode = PlanMode::None;
  float origin[2] = {0, 0};
  float size[2] = {0, 0};
  bool cache = false;  // Render: the target stays a cache; Cached: the claim fitted the budget
  CacheKey key;
};

// The blur passes' own resources, made on a target's first blurred frame.
struct LayerBlur {
  int32_t mode = 0;  // 0 made, uniforms not written; 1 plain (two passes); 2 reduced (four)
  float sigma = 0;
  uint32_t width = 0, height = 0, reduced_width = 0, reduced_height = 0;
  bool additive = false;
  gpu::Texture scratch;  // "layer gaussian scratch"
  gpu::TextureView scratch_view;
  gpu::Texture work;  // "gaussian reduced work", reduced blurs only
  gpu::TextureView work_view;
  std::array<gpu::Buffer, 4> taps;  // "gaussian taps", one per pass
  std::array<gpu::BindGroup, 4> inputs;
};

// The GPU side of one scope slot.
struct LayerTarget {
  gpu::Texture texture;  // "isolated group", rgba16float
  gpu::TextureView view;
  uint32_t width = 0, height = 0;
  gpu::Buffer projection;  // "layer projection": origin x, y, width, height
  gpu::Buffer instances;   // "instances": the composite record
  gpu::BindGroup composite_group;
  uint64_t composite_key = UINT64_MAX;  // the enclosing target's generation (0 = the window)
  uint64_t composite_binding = UINT64_MAX;
  // Drawing into the target: the default group, then one per image layer and glyph page.
  gpu::BindGroup draw_group;
  std::vector<gpu::BindGroup> image_groups, page_groups;
  uint64_t draw_binding = UINT64_MAX;  // the renderer's binding generation they were made for
  uint64_t generation = 0;
  uint64_t last_used = 0;
  std::optional<LayerBlur> blur;
  std::optional<CacheKey> cache;  // kept for a later claim of this key
  float rendered[2] = {0, 0};     // the size it was last rendered at
  // The pipeline kind of its composite record (kind_set.h).
  uint8_t composite_kind = uint8_t(InstanceKind::LayerBegin);
};

// One blurred backdrop record of the frame, as the pyramid places it.
struct PlacedBackdrop {
  Vec4 region;  // min x, min y, max x, max y: what the blur reads and writes
  uint32_t slot = 0;
  uint32_t levels = 1;
  float origin[2] = {0, 0};
  uint32_t index = 0;  // the record's place in the stream
};

// The backdrop blur's pyramid: down and up chains of seven levels, level 0 at half size.
struct BackdropState {
  std::vector<PlacedBackdrop> placed;  // by stream index
  uint32_t width = 0, height = 0;      // level 0
  gpu::Texture down, up;               // "backdrop blur down", "backdrop blur up"
  std::vector<gpu::TextureView> down_views, up_views;
  gpu::Buffer levels;  // "backdrop blur levels": four records of eight 256-byte slots
  gpu::BindGroupLayout level_layout, result_layout;
  gpu::Sampler sampler;
  gpu::Texture stand_in;  // the `fine` of the down passes
  gpu::TextureView stand_in_view;
  gpu::RenderPipeline down_pipeline, up_pipeline;
  // Per level: down k reading down k - 1 (k >= 1); up n reading down n + 1 or up n + 1.
  std::vector<gpu::BindGroup> down_groups, first_up_groups, up_groups;
  gpu::BindGroup result_group;
  // The first down pass reads the effect backdrop of the pass's format.
  struct CopyGroup {
    gpu::TextureFormat format;
    gpu::TextureView view;  // the effect backdrop's view it reads
    gpu::BindGroup group;
  };
  std::vector<CopyGroup> copy_groups;
  std::vector<std::pair<gpu::TextureFormat, gpu::RenderPipeline>> composite;
  gpu::BindGroupLayout composite_made_for;  // the uber group-0 layout the composites use
};

// The three pipeline sets layers need: isolated groups with their composites, plus-lighter
// blending and the layer blur. Each is made once, when a frame first needs it; one the GPU
// refuses stays failed and its feature off.
enum class LayerPipelineSet : uint8_t { Isolated = 0, PlusLighter = 1, Gaussian = 2 };
enum class PipelineSetState : uint8_t { Idle, Ready, Failed };

struct LayerState {
  std::vector<LayerScope> scopes;
  std::vector<ScopePlan> plans;
  std::vector<std::optional<LayerTarget>> slots;  // indexed like the scopes
  std::vector<LayerTarget> spare;                 // released targets, reused by size
  std::vector<LayerTarget> cached;                // cache targets waiting to be claimed by key
  std::vector<CacheKey> kept;                     // the keys of `cached`, for the scan
  std::vector<int32_t> open;                      // the scan's stack of open scopes
  std::array<PipelineSetState, 3> pipeline_sets{};
  // Counts of cache layers rendered into their target and composited from a kept one.
  uint64_t cache_renders = 0, cache_reuses = 0;
  uint32_t viewport[2] = {0, 0};
  uint64_t frame_stamp = 0;
  uint64_t target_generation = 0;
  uint32_t composite_kinds = 0;  // the pipeline kinds of this frame's composite records, a bit each
  gpu::RenderPipeline plus_lighter;  // one-plus-one blending into rgba16float
  gpu::ShaderModule plus_lighter_module;  // the uber module it was made from
  // The blur pipelines: separable, separable additive, prefilter, prefilter additive, scale.
  std::array<gpu::RenderPipeline, 5> gaussian;
  gpu::BindGroupLayout gaussian_layout;
  gpu::Sampler gaussian_sampler;
};

}  // namespace zarn::render
