/*
 * Ties the interface's enums to their Vulkan values and printable names. One constant table holds
 * a row per texture format; the small accessors look a format up in it by linear search, and the
 * way back from Vulkan searches the same rows. A format without a row is treated as Undefined in
 * both directions, so no lookup here fails. Nothing is allocated or locked, and the returned
 * strings are literals that last as long as the program.
 */
#include "zarn/src/gpu/objects.h"

namespace zarn::gpu {

namespace {
struct FormatRow {
  TextureFormat format;
  VkFormat vk;
  const char* name;
  uint32_t texel;  // bytes per texel or block; 0 = no single size
  bool srgb;
};

// Undefined must stay first, since row() falls back on index 0. Compressed formats count bytes per
// block: Bc1RgbaUnorm takes 8 bytes for 4x4 pixels, so a 16x8 region is 4 * 2 blocks, 64 bytes.
// Size arithmetic must expect the 0 of nv12 and of the packed depth formats.
constexpr FormatRow kFormats[] = {
    {TextureFormat::Undefined, VK_FORMAT_UNDEFINED, "undefined", 0, false},
    {TextureFormat::R8Unorm, VK_FORMAT_R8_UNORM, "r8unorm", 1, false},
    {TextureFormat::R8Uint, VK_FORMAT_R8_UINT, "r8uint", 1, false},
    {TextureFormat::R16Float, VK_FORMAT_R16_SFLOAT, "r16float", 2, false},
    {TextureFormat::R16Uint, VK_FORMAT_R16_UINT, "r16uint", 2, false},
    {TextureFormat::Rg8Unorm, VK_FORMAT_R8G8_UNORM, "rg8unorm", 2, false},
    {TextureFormat::R32Float, VK_FORMAT_R32_SFLOAT, "r32float", 4, false},
    {TextureFormat::R32Uint, VK_FORMAT_R32_UINT, "r32uint", 4, false},
    {TextureFormat::Rg16Float, VK_FORMAT_R16G16_SFLOAT, "rg16float", 4, false},
    {TextureFormat::Rgba8Unorm, VK_FORMAT_R8G8B8A8_UNORM, "rgba8unorm", 4, false},
    {TextureFormat::Rgba8UnormSrgb, VK_FORMAT_R8G8B8A8_SRGB, "rgba8unorm-srgb", 4, true},
    {TextureFormat::Bgra8Unorm, VK_FORMAT_B8G8R8A8_UNORM, "bgra8unorm", 4, false},
    {TextureFormat::Bgra8UnormSrgb, VK_FORMAT_B8G8R8A8_SRGB, "bgra8unorm-srgb", 4, true},
    {TextureFormat::Rgb10a2Unorm, VK_FORMAT_A2B10G10R10_UNORM_PACK32, "rgb10a2unorm", 4, false},
    {TextureFormat::Rg32Float, VK_FORMAT_R32G32_SFLOAT, "rg32float", 8, false},
    {TextureFormat::Rgba16Float, VK_FORMAT_R16G16B16A16_SFLOAT, "rgba16float", 8, false},
    {TextureFormat::Rgba16Uint, VK_FORMAT_R16G16B16A16_UINT, "rgba16uint", 8, false},
    {TextureFormat::Rgba32Float, VK_FORMAT_R32G32B32A32_SFLOAT, "rgba32float", 16, false},
    {TextureFormat::Rgba32Uint, VK_FORMAT_R32G32B32A32_UINT, "rgba32uint", 16, false},
    {TextureFormat::Stencil8, VK_FORMAT_S8_UINT, "stencil8", 1, false},
    {TextureFormat::Depth16Unorm, VK_FORMAT_D16_UNORM, "depth16unorm", 2, false},
    {TextureFormat::Depth24Plus, VK_FORMAT_X8_D24_UNORM_PACK32, "depth24plus", 0, false},
    {TextureFormat::Depth24PlusStencil8, VK_FORMAT_D24_UNORM_S8_UINT, "depth24plus-stencil8", 0, false},
    {TextureFormat::Depth32Float, VK_FORMAT_D32_SFLOAT, "depth32float", 4, false},
    {TextureFormat::Depth32FloatStencil8, VK_FORMAT_D32_SFLOAT_S8_UINT, "depth32float-stencil8", 0, false},
    {TextureFormat::Bc1RgbaUnorm, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, "bc1-rgba-unorm", 8, false},
    {TextureFormat::Bc1RgbaUnormSrgb, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, "bc1-rgba-unorm-srgb", 8, true},
    {TextureFormat::Bc3RgbaUnorm, VK_FORMAT_BC3_UNORM_BLOCK, "bc3-rgba-unorm", 16, false},
    {TextureFormat::Bc3RgbaUnormSrgb, VK_FORMAT_BC3_SRGB_BLOCK, "bc3-rgba-unorm-srgb", 16, true},
    {TextureFormat::Bc7RgbaUnorm, VK_FORMAT_BC7_UNORM_BLOCK, "bc7-rgba-unorm", 16, false},
    {TextureFormat::Bc7RgbaUnormSrgb, VK_FORMAT_BC7_SRGB_BLOCK, "bc7-rgba-unorm-srgb", 16, true},
    {TextureFormat::Etc2Rgb8Unorm, VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK, "etc2-rgb8unorm", 8, false},
    {TextureFormat::Etc2Rgb8UnormSrgb, VK_FORMAT_ETC2_R8G8B8_SRGB_BLOCK, "etc2-rgb8unorm-srgb", 8, true},
    {TextureFormat::Astc4x4Unorm, VK_FORMAT_ASTC_4x4_UNORM_BLOCK, "astc-4x4-unorm", 16, false},
    {TextureFormat::Astc4x4UnormSrgb, VK_FORMAT_ASTC_4x4_SRGB_BLOCK, "astc-4x4-unorm-srgb", 16, true},
    {TextureFormat::Astc8x8Unorm, VK_FORMAT_ASTC_8x8_UNORM_BLOCK, "astc-8x8-unorm", 16, false},
    {TextureFormat::Astc8x8UnormSrgb, VK_FORMAT_ASTC_8x8_SRGB_BLOCK, "astc-8x8-unorm-srgb", 16, true},
    {TextureFormat::Nv12, VK_FORMAT_G8_B8R8_2PLANE_420_UNORM, "nv12", 0, false},
};

// An enum value without a row yields the Undefined row: name "undefined", size 0,
// VK_FORMAT_UNDEFINED.
const FormatRow& row(TextureFormat f) {
  for (const FormatRow& r : kFormats)
    if (r.format == f) return r;
  return kFormats[0];
}
}  // namespace

const char* format_name(TextureFormat f) { return row(f).name; }
bool format_is_srgb(TextureFormat f) { return row(f).srgb; }
uint32_t format_texel_size(TextureFormat f) { return row(f).texel; }
VkFormat to_vk(TextureFormat f) { return row(f).vk; }

// Each VkFormat stands in one row only, which makes this the exact inverse of to_vk(). sRGB
// variants have rows of their own, so VK_FORMAT_B8G8R8A8_SRGB comes back as Bgra8UnormSrgb and not
// as Bgra8Unorm.
TextureFormat from_vk(VkFormat f) {
  for (const FormatRow& r : kFormats)
    if (r.vk == f) return r.format;
  return TextureFormat::Undefined;
}

// Any reason other than Destroyed reads as Unknown, including one added to the enum later.
const char* device_lost_reason_name(DeviceLostReason r) {
  return r == DeviceLostReason::Destroyed ? "Destroyed" : "Unknown";
}

const char* device_type_name(DeviceType t) {
  switch (t) {
    case DeviceType::IntegratedGpu: return "IntegratedGpu";
    case DeviceType::DiscreteGpu: return "DiscreteGpu";
    case DeviceType::VirtualGpu: return "VirtualGpu";
    case DeviceType::Cpu: return "Cpu";
    case DeviceType::Other: return "Other";
  }
  // The switch has no default label, so a compiler that checks enum switches can point out an
  // unlisted type; at run time such a value lands here.
  return "Other";
}

// The argument is ignored. A second backend would need a real choice here, because gpu_line() in
// pick.cpp prints this name.
const char* backend_name(Backend) { return "Vulkan"; }

}  // namespace zarn::gpu
