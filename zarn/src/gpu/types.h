/*
 * Holds the plain data the GPU code passes around: enums for choices, bit flags for sets, and
 * structs whose members start from defaults. Nothing here owns a GPU object or calls Vulkan, so
 * the values can be copied freely. The naming, sRGB and texel-size functions work from the enum
 * value alone.
 */
#pragma once
// Plain values and descriptors of the WebGPU-style GPU interface.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace zarn::gpu {

// Undefined comes first, so a value-initialised format names no format. An Srgb variant has the
// same layout as its plain twin and differs only in how colours are encoded on reading and
// writing.
enum class TextureFormat : uint16_t {
  Undefined,
  R8Unorm,
  R8Uint,
  R16Float,
  R16Uint,
  Rg8Unorm,
  R32Float,
  R32Uint,
  Rg16Float,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,
  Bgra8UnormSrgb,
  Rgb10a2Unorm,
  Rg32Float,
  Rgba16Float,
  Rgba16Uint,
  Rgba32Float,
  Rgba32Uint,
  Stencil8,
  Depth16Unorm,
  // This fixes a least precision, not a layout, so code must not assume how its texels are stored.
  Depth24Plus,
  Depth24PlusStencil8,
  Depth32Float,
  Depth32FloatStencil8,
  // The compressed formats are measured in blocks: a Bc1 block covers 4 x 4 texels in 8 bytes, so
  // a 16 x 16 image is 16 blocks, 128 bytes.
  Bc1RgbaUnorm,
  Bc1RgbaUnormSrgb,
  Bc3RgbaUnorm,
  Bc3RgbaUnormSrgb,
  Bc7RgbaUnorm,
  Bc7RgbaUnormSrgb,
  Etc2Rgb8Unorm,
  Etc2Rgb8UnormSrgb,
  Astc4x4Unorm,
  Astc4x4UnormSrgb,
  // An ASTC block takes 16 bytes at either size, so 8 x 8 costs 2 bits a texel where 4 x 4 costs
  // 8.
  Astc8x8Unorm,
  Astc8x8UnormSrgb,
  Nv12,
};

const char* format_name(TextureFormat f);
bool format_is_srgb(TextureFormat f);
// Bytes per texel (per block for compressed formats); 0 for formats without one size
// (combined depth-stencil, two-plane video).
uint32_t format_texel_size(TextureFormat f);

// Each value is one bit, so uses combine with |: a vertex buffer filled by copies is 32 + 8 = 40.
// The combination is a plain uint32_t, no longer a BufferUsage.
enum BufferUsage : uint32_t {
  kBufferMapRead = 1,
  kBufferMapWrite = 2,
  kBufferCopySrc = 4,
  kBufferCopyDst = 8,
  kBufferIndex = 16,
  kBufferVertex = 32,
  kBufferUniform = 64,
  kBufferStorage = 128,
  kBufferIndirect = 256,
  kBufferQueryResolve = 512,
};

// The bits overlap those of BufferUsage with other meanings: 4 is a copy source there and a shader
// binding here. Once combined, the compiler cannot tell the two sets apart.
enum TextureUsage : uint32_t {
  kTextureCopySrc = 1,
  kTextureCopyDst = 2,
  kTextureBinding = 4,
  kTextureStorage = 8,
  kTextureRenderAttachment = 16,
};

enum ShaderStage : uint32_t {
  kStageVertex = 1,
  kStageFragment = 2,
  kStageCompute = 4,
};

// WebGPU features the layer can offer.
enum Feature : uint32_t {
  kFeatureTimestampQuery = 1,
  kFeatureDualSourceBlending = 2,
};

enum class ErrorType : uint8_t { Validation, OutOfMemory, Internal };

struct GpuError {
  ErrorType type = ErrorType::Validation;
  std::string message;
};

enum class DeviceLostReason : uint8_t { Unknown, Destroyed };
const char* device_lost_reason_name(DeviceLostReason r);

enum class DeviceType : uint8_t { IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu, Other };
const char* device_type_name(DeviceType t);

enum class Backend : uint8_t { Vulkan };
const char* backend_name(Backend b);
inline constexpr uint32_t kAllBackends = 63;

enum class PowerPreference : uint8_t { None, LowPower, HighPerformance };

struct AdapterInfo {
  std::string name;
  uint32_t vendor = 0;
  uint32_t device = 0;
  DeviceType device_type = DeviceType::Other;
  Backend backend = Backend::Vulkan;
  std::string driver;       // for example "llvmpipe"
  std::string driver_info;  // for example "Mesa 22.3.6"
};

// A max_ member allows more as it rises, an alignment member as it falls, so comparing wanted with
// offered limits must turn round for the two alignments.
struct Limits {
  uint32_t max_texture_dimension_1d = 8192;
  uint32_t max_texture_dimension_2d = 8192;
  uint32_t max_texture_dimension_3d = 2048;
  uint32_t max_texture_array_layers = 256;
  uint32_t max_bind_groups = 4;
  uint32_t max_bind_groups_plus_vertex_buffers = 24;
  uint32_t max_bindings_per_bind_group = 1000;
  uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
  uint32_t max_sampled_textures_per_shader_stage = 16;
  uint32_t max_samplers_per_shader_stage = 16;
  uint32_t max_storage_buffers_per_shader_stage = 8;
  uint32_t max_storage_textures_per_shader_stage = 4;
  uint32_t max_uniform_buffers_per_shader_stage = 12;
  uint32_t max_binding_array_elements_per_shader_stage = 0;
  uint64_t max_uniform_buffer_binding_size = 65536;
  uint64_t max_storage_buffer_binding_size = 134217728;
  uint32_t min_uniform_buffer_offset_alignment = 256;
  uint32_t min_storage_buffer_offset_alignment = 256;
  uint32_t max_vertex_buffers = 8;
  uint64_t max_buffer_size = 268435456;
  uint32_t max_vertex_attributes = 16;
  uint32_t max_vertex_buffer_array_stride = 2048;
  uint32_t max_inter_stage_shader_variables = 16;
  uint32_t max_color_attachments = 8;
  // Wide formats reach this before the attachment count: two Rgba32Float targets at 16 bytes each
  // already use all 32.
  uint32_t max_color_attachment_bytes_per_sample = 32;
  uint32_t max_compute_workgroup_storage_size = 16384;
  // Bounds the product of the three workgroup sizes: 16 x 16 x 1 is 256 and fits, while 32 x 16 x
  // 1 is 512 and does not, though each side is within its own limit.
  uint32_t max_compute_invocations_per_workgroup = 256;
  uint32_t max_compute_workgroup_size_x = 256;
  uint32_t max_compute_workgroup_size_y = 256;
  uint32_t max_compute_workgroup_size_z = 64;
  uint32_t max_compute_workgroups_per_dimension = 65535;
  uint32_t max_immediate_size = 0;
  uint32_t max_non_sampler_bindings = 1000000;
  uint32_t max_buffers_and_acceleration_structures_per_shader_stage = 28;
  uint32_t max_task_mesh_and_ray_tracing = 0;
  // Compares every member, so a limit added later joins the comparison by itself.
  bool operator==(const Limits&) const = default;
};

struct Extent {
  uint32_t width = 0, height = 0;
  bool operator==(const Extent&) const = default;
};

enum class CompositeAlpha : uint8_t { Opaque, PreMultiplied, PostMultiplied, Inherit };
enum class PresentMode : uint8_t { Fifo, Mailbox, Immediate };

}  // namespace zarn::gpu
