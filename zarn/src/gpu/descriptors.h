/*
 * Plain parameter structs that say how a GPU object is to be made, without checking or creating
 * anything. They nest: entries form bind group layouts, those form a pipeline layout, and the
 * render pipeline descriptor joins that layout with shader modules, vertex input, blending and
 * target formats. Objects are named through shared_ptr handles, so a descriptor keeps what it
 * names alive for as long as it exists itself. The enums have their own numbering, which has to be
 * translated to Vulkan's rather than cast.
 */
#pragma once
// Descriptors with which GPU objects are created.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/gpu/types.h"

namespace zarn::gpu {

// Declared but not defined here: a shared_ptr may point to an incomplete type, so users of the
// descriptors need not see the objects' Vulkan members.
struct BufferObj;
struct TextureObj;
struct TextureViewObj;
struct SamplerObj;
struct BindGroupLayoutObj;
struct BindGroupObj;
struct PipelineLayoutObj;
struct ShaderModuleObj;
struct RenderPipelineObj;
struct QuerySetObj;
struct CommandBufferObj;

using Buffer = std::shared_ptr<BufferObj>;
using Texture = std::shared_ptr<TextureObj>;
using TextureView = std::shared_ptr<TextureViewObj>;
using Sampler = std::shared_ptr<SamplerObj>;
using BindGroupLayout = std::shared_ptr<BindGroupLayoutObj>;
using BindGroup = std::shared_ptr<BindGroupObj>;
using PipelineLayout = std::shared_ptr<PipelineLayoutObj>;
using ShaderModule = std::shared_ptr<ShaderModuleObj>;
using RenderPipeline = std::shared_ptr<RenderPipelineObj>;
using QuerySet = std::shared_ptr<QuerySetObj>;
using CommandBuffer = std::shared_ptr<CommandBufferObj>;

struct BufferDescriptor {
  std::string label;
  // Size in bytes. It and usage start at 0, which Vulkan accepts for neither, so a caller has to
  // set both.
  uint64_t size = 0;
  uint32_t usage = 0;  // BufferUsage bits
  bool mapped_at_creation = false;
};

struct TextureDescriptor {
  std::string label;
  uint32_t width = 1, height = 1, depth_or_layers = 1;
  uint32_t mip_level_count = 1;
  uint32_t sample_count = 1;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  uint32_t usage = 0;  // TextureUsage bits
};

// A view of mips [base_mip, base_mip + mip_count) and layers likewise; counts of 0 take the rest.
struct TextureViewDescriptor {
  std::string label;
  // With 5 mips, base_mip 2 and mip_count 0 give mips 2, 3 and 4; mip_count 1 gives mip 2 alone.
  uint32_t base_mip = 0, mip_count = 0;
  uint32_t base_layer = 0, layer_count = 0;
  TextureFormat format = TextureFormat::Undefined;  // Undefined: the texture's own
};

enum class FilterMode : uint8_t { Nearest, Linear };
// Not in Vulkan's order: 0 is clamp-to-edge here but repeat there.
enum class AddressMode : uint8_t { ClampToEdge, Repeat, MirrorRepeat };

struct SamplerDescriptor {
  std::string label;
  AddressMode address = AddressMode::ClampToEdge;
  FilterMode mag = FilterMode::Nearest, min = FilterMode::Nearest, mipmap = FilterMode::Nearest;
};

enum class BufferBindingType : uint8_t { Uniform, Storage, ReadOnlyStorage };
enum class TextureSampleType : uint8_t { Float, UnfilterableFloat, Uint, Sint, Depth };

struct BufferBindingLayout {
  BufferBindingType type = BufferBindingType::Uniform;
  bool has_dynamic_offset = false;
  uint64_t min_binding_size = 0;
};
struct TextureBindingLayout {
  TextureSampleType sample_type = TextureSampleType::Float;
  bool multisampled = false;
};
struct SamplerBindingLayout {
  bool filtering = true;
};

struct BindGroupLayoutEntry {
  uint32_t binding = 0;
  uint32_t visibility = 0;  // ShaderStage bits
  // A default entry holds the first alternative, a uniform buffer, so texture and sampler entries
  // must assign this.
  std::variant<BufferBindingLayout, TextureBindingLayout, SamplerBindingLayout> type;
};

struct BindGroupLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};

// size 0 binds the rest of the buffer.
struct BufferBinding {
  Buffer buffer;
  uint64_t offset = 0;
  uint64_t size = 0;
};

struct BindGroupEntry {
  // Pairs the resource with the layout entry of the same binding number; the alternative held must
  // suit that entry's type.
  uint32_t binding = 0;
  std::variant<BufferBinding, TextureView, Sampler> resource;
};

struct BindGroupDescriptor {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
};

struct PipelineLayoutDescriptor {
  std::string label;
  // Order matters: in Vulkan a set layout's index in the pipeline layout is its set number.
  std::vector<BindGroupLayout> bind_group_layouts;
};

// GLSL has one entry per module; a module of this interface holds several named ones.
struct ShaderEntry {
  std::string name;
  ShaderStage stage = kStageVertex;
  std::span<const uint32_t> spirv;
};

// The entries' spans own no memory, so the SPIR-V words must stay valid while the descriptor is in
// use.
struct ShaderModuleDescriptor {
  std::string label;
  std::vector<ShaderEntry> entries;
};

enum class VertexFormat : uint8_t { Float32, Float32x2, Float32x3, Float32x4, Uint32, Uint32x2, Uint32x4, Unorm8x4 };
enum class VertexStepMode : uint8_t { Vertex, Instance };

struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32x4;
  uint64_t offset = 0;
  uint32_t location = 0;
};

// A two-float position at offset 0 and a Unorm8x4 colour at offset 8 make a stride of 12 bytes.
// The step mode decides whether the buffer advances per vertex or per instance.
struct VertexBufferLayout {
  uint64_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes;
};

// An overridable constant: a specialization constant id and its value.
struct PipelineConstant {
  uint32_t id = 0;
  std::variant<float, uint32_t, int32_t, bool> value;
};

// Vulkan's order differs: value 4 is SrcAlpha here but the destination colour there. The Src1
// factors read a second fragment output and need the dual source blending feature, which
// request_device enables only on request.
enum class BlendFactor : uint8_t {
  Zero,
  One,
  Src,
  OneMinusSrc,
  SrcAlpha,
  OneMinusSrcAlpha,
  Dst,
  OneMinusDst,
  DstAlpha,
  OneMinusDstAlpha,
  Src1,
  OneMinusSrc1,
  Src1Alpha,
  OneMinusSrc1Alpha,
};
// Vulkan's min and max ignore the blend factors.
enum class BlendOperation : uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

// The result is source times src, combined by op with destination times dst. The defaults give
// source * 1 + destination * 0, which is the source unchanged.
struct BlendComponent {
  BlendFactor src = BlendFactor::One;
  BlendFactor dst = BlendFactor::Zero;
  BlendOperation op = BlendOperation::Add;
};

struct BlendState {
  BlendComponent color, alpha;
};

// Premultiplied source-over.
inline constexpr BlendState kBlendPremultipliedOver{
    {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add},
    {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}};

// Bits to be combined: red and green alone are 1 | 2 = 3, and all four add up to 15.
enum ColorWrite : uint32_t { kWriteRed = 1, kWriteGreen = 2, kWriteBlue = 4, kWriteAlpha = 8, kWriteAll = 15 };

struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;
  uint32_t write_mask = kWriteAll;
};

enum class PrimitiveTopology : uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };
enum class FrontFace : uint8_t { Ccw, Cw };
enum class CullMode : uint8_t { None, Front, Back };

struct VertexState {
  ShaderModule module;
  std::string entry_point;
  std::vector<PipelineConstant> constants;
  std::vector<VertexBufferLayout> buffers;
};

struct FragmentState {
  ShaderModule module;
  std::string entry_point;
  std::vector<PipelineConstant> constants;
  std::vector<ColorTargetState> targets;
};

struct RenderPipelineDescriptor {
  std::string label;
  PipelineLayout layout;
  VertexState vertex;
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  FrontFace front_face = FrontFace::Ccw;
  CullMode cull_mode = CullMode::None;
  uint32_t sample_count = 1;
  uint32_t sample_mask = 0xffffffffu;
  bool alpha_to_coverage = false;
  // Without a fragment state the pipeline has no colour targets, since these are listed only
  // there.
  std::optional<FragmentState> fragment;
};

struct QuerySetDescriptor {
  std::string label;
  uint32_t count = 0;  // timestamp queries
};

struct SurfaceConfiguration {
  TextureFormat format = TextureFormat::Bgra8Unorm;
  uint32_t usage = kTextureRenderAttachment;
  uint32_t width = 0, height = 0;
  PresentMode present_mode = PresentMode::Fifo;
  CompositeAlpha alpha_mode = CompositeAlpha::Opaque;
  std::vector<TextureFormat> view_formats;  // other formats the frames' views may take
};

}  // namespace zarn::gpu
