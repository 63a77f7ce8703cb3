/*
 * Creates buffers, textures, views, samplers and query sets on a Vulkan device, and hands out CPU
 * access to host buffers. The create functions return an object even on failure: the error is
 * reported and the Vulkan handle stays null, which is what the destructors test. Buffers and
 * textures each get their own memory from allocate. Host buffers are zeroed at once, while other
 * buffers and plain color textures join lists on the device, under its lock. A map request becomes
 * a callback that waits in the device's ready list, in an in-flight submission or on the buffer
 * itself.
 */
#include "zarn/src/gpu/resources.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/objects.h"

namespace zarn::gpu {

// The buffer goes before the memory it is bound to. Freeing the memory also ends the mapping made
// in create_buffer, so nothing is unmapped here.
BufferObj::~BufferObj() {
  if (!device) return;
  const VkFns& f = device->fns;
  if (buffer) f.vkDestroyBuffer(device->device, buffer, nullptr);
  if (memory) f.vkFreeMemory(device->device, memory, nullptr);
}

// Swapchain images are wrapped with owned set to false: they belong to the swapchain, which
// destroys them itself, so they must not be destroyed here.
TextureObj::~TextureObj() {
  if (!device || !owned) return;
  const VkFns& f = device->fns;
  if (image) f.vkDestroyImage(device->device, image, nullptr);
  if (memory) f.vkFreeMemory(device->device, memory, nullptr);
}

// The device is reached through the texture. The view's reference to it is dropped only after this
// body has run, so the image outlives its view.
TextureViewObj::~TextureViewObj() {
  if (view) texture->device->fns.vkDestroyImageView(texture->device->device, view, nullptr);
}

SamplerObj::~SamplerObj() {
  if (sampler) device->fns.vkDestroySampler(device->device, sampler, nullptr);
}

QuerySetObj::~QuerySetObj() {
  if (pool) device->fns.vkDestroyQueryPool(device->device, pool, nullptr);
}

namespace {

#ifdef MADV_POPULATE_WRITE
// The headers of the build machine may lack the name while the running kernel knows the advice, so
// the build falls back to the number.
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14's value
#endif

// Rests on the order of the enum: every format from Stencil8 on counts as compressed or depth, so
// the place of a new format in TextureFormat decides how it is treated here.
bool is_compressed_or_depth(TextureFormat f) {
  return f >= TextureFormat::Stencil8;
}

// Returns the lowest memory type that the resource permits and that has all the wanted flags, or
// -1. With type_bits 0b0110 and flags only type 2 has, type 0 fails the mask, type 1 fails the
// flags, and 2 is returned. A want of 0 takes the first permitted type.
int find_memory(const DeviceObj& d, uint32_t type_bits, VkMemoryPropertyFlags want) {
  for (uint32_t i = 0; i < d.memory.memoryTypeCount; ++i)
    if ((type_bits & (1u << i)) && (d.memory.memoryTypes[i].propertyFlags & want) == want)
      return static_cast<int>(i);
  return -1;
}

// Host memory must be coherent as well as visible, because mapped bytes are written without any
// flush. There is no second choice for it, while device-local memory is only a preference.
VkResult allocate(DeviceObj& d, const VkMemoryRequirements& req, bool host, VkDeviceMemory* out,
                  bool* host_visible = nullptr) {
  int type = -1;
  if (host) {
    type = find_memory(d, req.memoryTypeBits,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  } else {
    type = find_memory(d, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type < 0) type = find_memory(d, req.memoryTypeBits, 0);
  }
  if (type < 0) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
  // Describes the type that was picked, not the one asked for: device-local memory can be host
  // visible too, and create_texture needs to know that before it maps the memory.
  if (host_visible) *host_visible = (d.memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
  auto ai = vk_struct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
  ai.allocationSize = req.size;
  ai.memoryTypeIndex = static_cast<uint32_t>(type);
  return d.fns.vkAllocateMemory(d.device, &ai, nullptr, out);
}

// A CPU device's memory is the program's own, and the first write to each of its pages faults.
// A new texture is written whole at its first use, by its zeroing or by a pass's clear spread
// over the driver's raster threads, which would fault the same pages side by side: the pages
// are made present here, at once, writing nothing.
void populate_pages(DeviceObj& d, VkDeviceMemory memory, VkDeviceSize size) {
  void* p = nullptr;
  if (d.fns.vkMapMemory(d.device, memory, 0, VK_WHOLE_SIZE, 0, &p) != VK_SUCCESS) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounds inward, so that only whole pages inside the mapping are touched. With 4096-byte pages,
  // p = 0x1010 and size = 0x3000, begin is 0x2000 and end is 0x4000: two pages. A size of 0x100
  // gives an end of 0x1000, below begin, and the call is skipped.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(page - 1);
  // Only a hint: a kernel without it refuses, and the first writes fault the pages as before.
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite);
  d.fns.vkUnmapMemory(d.device, memory);
}

// Mapped buffers reach the GPU through copies, so map-write implies a transfer source and map-read
// a transfer destination. kBufferMapWrite alone therefore yields both transfer bits, the second
// from the line that applies to every buffer.
VkBufferUsageFlags buffer_usage(uint32_t u) {
  VkBufferUsageFlags r = 0;
  if (u & (kBufferCopySrc | kBufferMapWrite)) r |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  if (u & (kBufferCopyDst | kBufferMapRead | kBufferQueryResolve)) r |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (u & kBufferIndex) r |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (u & kBufferVertex) r |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (u & kBufferUniform) r |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (u & kBufferStorage) r |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (u & kBufferIndirect) r |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  // Writes through the queue copy into any buffer.
  r |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  return r;
}

}  // namespace

Buffer create_buffer(const Device& device, const BufferDescriptor& desc) {
  // The descriptor's fields are stored before any check, so buffer_size also answers for a refused
  // buffer.
  auto b = std::make_shared<BufferObj>();
  b->device = device;
  b->label = desc.label;
  b->size = desc.size;
  b->usage = desc.usage;
  DeviceObj& d = *device;
  const bool map_read = desc.usage & kBufferMapRead, map_write = desc.usage & kBufferMapWrite;
  // Map-read goes only with copy-dst, and map-write only with copy-src. Asking for both map usages
  // is refused too, since each lies outside the other's mask.
  if ((map_read && (desc.usage & ~(kBufferMapRead | kBufferCopyDst))) ||
      (map_write && (desc.usage & ~(kBufferMapWrite | kBufferCopySrc)))) {
    report_error(d, ErrorType::Validation, "buffer \"" + desc.label + "\": map usage with other usages");
    return b;
  }
  if (desc.size > d.limits.max_buffer_size) {
    report_error(d, ErrorType::Validation, "buffer \"" + desc.label + "\" is larger than the device allows");
    return b;
  }
  auto ci = vk_struct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
  // Only the Vulkan buffer grows to 4 bytes: b->size stays 0, and the memset below then writes
  // nothing.
  ci.size = desc.size == 0 ? 4 : desc.size;  // Vulkan has no empty buffers
  ci.usage = buffer_usage(desc.usage);
  ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // A fault taken for this site skips the Vulkan call and follows the same error path as a real
  // failure.
  VkResult r = take_fault(FaultSite::CreateBuffer);
  if (r == VK_SUCCESS) r = d.fns.vkCreateBuffer(d.device, &ci, nullptr, &b->buffer);
  if (r != VK_SUCCESS) {
    b->buffer = VK_NULL_HANDLE;
    report_vk(d, r, "vkCreateBuffer");
    return b;
  }
  VkMemoryRequirements req;
  d.fns.vkGetBufferMemoryRequirements(d.device, b->buffer, &req);
  // A buffer mapped at creation needs host memory even without a map usage. The Vulkan mapping
  // then lasts as long as the memory, and b->mapped alone says whether callers may see it.
  const bool host = map_read || map_write || desc.mapped_at_creation;
  r = allocate(d, req, host, &b->memory);
  if (r == VK_SUCCESS) r = d.fns.vkBindBufferMemory(d.device, b->buffer, b->memory, 0);
  if (r == VK_SUCCESS && host) {
    void* p = nullptr;
    r = d.fns.vkMapMemory(d.device, b->memory, 0, VK_WHOLE_SIZE, 0, &p);
    b->host = static_cast<uint8_t*>(p);
  }
  if (r != VK_SUCCESS) {
    // Memory that was already allocated stays in b->memory for the destructor to free.
    d.fns.vkDestroyBuffer(d.device, b->buffer, nullptr);
    b->buffer = VK_NULL_HANDLE;
    report_vk(d, r, "vkAllocateMemory");
    return b;
  }
  b->mapped = desc.mapped_at_creation;
  // No GPU work can know the buffer yet, so host bytes are cleared directly. Device memory has no
  // pointer to write through and is put on the device's list instead.
  if (b->host) {
    std::memset(b->host, 0, desc.size);
  } else {
    std::lock_guard g(d.lock);
    d.zero_buffers.push_back(b);
  }
  return b;
}

// With no extra view formats the image is not made mutable, and its views must keep the texture's
// own format.
Texture create_texture(const Device& device, const TextureDescriptor& desc) { return create_texture(device, desc, {}); }

Texture create_texture(const Device& device, const TextureDescriptor& desc, std::vector<TextureFormat> view_formats) {
  auto t = std::make_shared<TextureObj>();
  t->view_formats = std::move(view_formats);
  t->device = device;
  t->label = desc.label;
  t->desc = desc;
  DeviceObj& d = *device;
  const uint32_t max2d = d.limits.max_texture_dimension_2d;
  if (desc.width == 0 || desc.height == 0 || desc.depth_or_layers == 0 || desc.mip_level_count == 0) {
    report_error(d, ErrorType::Validation,
                 "texture \"" + desc.label + "\" of size " + std::to_string(desc.width) + " x " +
                     std::to_string(desc.height) + " is empty");
    return t;
  }
  if (desc.width > max2d || desc.height > max2d) {
    report_error(d, ErrorType::Validation, "texture \"" + desc.label + "\" is larger than the device allows");
    return t;
  }
  if (desc.usage == 0) {
    report_error(d, ErrorType::Validation, "texture \"" + desc.label + "\" has no usage");
    return t;
  }
  auto ci = vk_struct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
  ci.imageType = VK_IMAGE_TYPE_2D;
  ci.format = to_vk(desc.format);
  // Vulkan allows views in another format only on images with this flag. It is left off when no
  // formats are listed, since it can keep a driver from using its best image layout.
  if (!t->view_formats.empty()) ci.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
  ci.extent = {desc.width, desc.height, 1};
  ci.mipLevels = desc.mip_level_count;
  // Images are always 2D here, so depth_or_layers counts array layers: a value of 6 makes six
  // layers, not a volume.
  ci.arrayLayers = desc.depth_or_layers;
  // The cast works because Vulkan's sample count bits equal the counts themselves: 4 samples is
  // VK_SAMPLE_COUNT_4_BIT, which is 4.
  ci.samples = static_cast<VkSampleCountFlagBits>(desc.sample_count);
  ci.tiling = VK_IMAGE_TILING_OPTIMAL;
  VkImageUsageFlags u = 0;
  if (desc.usage & kTextureCopySrc) u |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (desc.usage & kTextureCopyDst) u |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (desc.usage & kTextureBinding) u |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (desc.usage & kTextureStorage) u |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (desc.usage & kTextureRenderAttachment) u |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  ci.usage = u | VK_IMAGE_USAGE_TRANSFER_DST_BIT;  // for the zero clear
  ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkResult r = take_fault(FaultSite::CreateImage);
  if (r == VK_SUCCESS) r = d.fns.vkCreateImage(d.device, &ci, nullptr, &t->image);
  if (r != VK_SUCCESS) {
    t->image = VK_NULL_HANDLE;
    report_vk(d, r, "vkCreateImage");
    return t;
  }
  VkMemoryRequirements req;
  d.fns.vkGetImageMemoryRequirements(d.device, t->image, &req);
  bool host_visible = false;
  r = allocate(d, req, false, &t->memory, &host_visible);
  if (r == VK_SUCCESS) r = d.fns.vkBindImageMemory(d.device, t->image, t->memory, 0);
  if (r != VK_SUCCESS) {
    d.fns.vkDestroyImage(d.device, t->image, nullptr);
    t->image = VK_NULL_HANDLE;
    report_vk(d, r, "vkAllocateMemory");
    return t;
  }
  if (host_visible && d.adapter && d.adapter->info.device_type == DeviceType::Cpu) populate_pages(d, t->memory, req.size);
  // One entry per mip level, shared by all array layers of that level. The start value must match
  // ci.initialLayout.
  t->layouts.assign(desc.mip_level_count, VK_IMAGE_LAYOUT_UNDEFINED);
  if (format_texel_size(desc.format) != 0 && !is_compressed_or_depth(desc.format)) {
    std::lock_guard g(d.lock);
    d.zero_textures.push_back(t);
  }
  return t;
}

TextureView create_view(const Texture& texture, const TextureViewDescriptor& desc) {
  auto v = std::make_shared<TextureViewObj>();
  v->texture = texture;
  const TextureDescriptor& td = texture->desc;
  v->base_mip = desc.base_mip;
  // A count of 0 means all remaining levels: 5 levels from base 2 give 3. The min stops the
  // subtraction from wrapping when the base is too high: base 7 gives 0, which the range check
  // below refuses.
  v->mip_count = desc.mip_count ? desc.mip_count : td.mip_level_count - std::min(desc.base_mip, td.mip_level_count);
  // Each level halves the size, but never below 1: a 256 x 4 texture at level 4 is 16 x 1.
  v->width = std::max(td.width >> desc.base_mip, 1u);
  v->height = std::max(td.height >> desc.base_mip, 1u);
  v->format = desc.format == TextureFormat::Undefined ? td.format : desc.format;
  // The size and format above are filled in even for a refused texture, whose error has already
  // been reported; the view just gets no handle.
  if (!texture->valid()) return v;
  DeviceObj& d = *texture->device;
  if (desc.base_mip + v->mip_count > td.mip_level_count || v->mip_count == 0) {
    report_error(d, ErrorType::Validation, "view of \"" + texture->label + "\": mip range out of bounds");
    return v;
  }
  auto ci = vk_struct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
  ci.image = texture->image;
  // A count of 0 takes the layers from base_layer on: 6 layers from base 2 give 4, hence an array
  // view. A single layer gives a plain 2D view, even of an array texture.
  uint32_t layers = desc.layer_count ? desc.layer_count : td.depth_or_layers - desc.base_layer;
  ci.viewType = layers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
  // Only formats listed at creation are accepted, as an image made without them lacks the mutable
  // flag.
  if (v->format != td.format && std::find(texture->view_formats.begin(), texture->view_formats.end(), v->format) == texture->view_formats.end()) {
    report_error(d, ErrorType::Validation, "view of \"" + texture->label + "\": a format the texture was not made for");
    return v;
  }
  ci.format = to_vk(v->format);
  ci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, desc.base_mip, v->mip_count, desc.base_layer, layers};
  VkResult r = d.fns.vkCreateImageView(d.device, &ci, nullptr, &v->view);
  if (r != VK_SUCCESS) {
    v->view = VK_NULL_HANDLE;
    report_vk(d, r, "vkCreateImageView");
  }
  return v;
}

Sampler create_sampler(const Device& device, const SamplerDescriptor& desc) {
  auto s = std::make_shared<SamplerObj>();
  s->device = device;
  auto addr = [](AddressMode m) {
    switch (m) {
      case AddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
      case AddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
      default: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
  };
  auto filt = [](FilterMode m) { return m == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; };
  auto ci = vk_struct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
  ci.magFilter = filt(desc.mag);
  ci.minFilter = filt(desc.min);
  ci.mipmapMode = desc.mipmap == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  ci.addressModeU = ci.addressModeV = ci.addressModeW = addr(desc.address);
  // No upper limit, so sampling can reach the last mip level of whichever view is bound.
  ci.maxLod = VK_LOD_CLAMP_NONE;
  VkResult r = device->fns.vkCreateSampler(device->device, &ci, nullptr, &s->sampler);
  if (r != VK_SUCCESS) {
    s->sampler = VK_NULL_HANDLE;
    report_vk(*device, r, "vkCreateSampler");
  }
  return s;
}

QuerySet create_query_set(const Device& device, const QuerySetDescriptor& desc) {
  auto q = std::make_shared<QuerySetObj>();
  q->device = device;
  q->count = desc.count;
  if (!(device->features & kFeatureTimestampQuery)) {
    report_error(*device, ErrorType::Validation, "timestamp queries need the timestamp feature");
    return q;
  }
  auto ci = vk_struct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
  ci.queryType = VK_QUERY_TYPE_TIMESTAMP;
  // Vulkan refuses an empty pool, so a count of 0 makes one query while q->count stays 0.
  ci.queryCount = std::max(desc.count, 1u);
  VkResult r = device->fns.vkCreateQueryPool(device->device, &ci, nullptr, &q->pool);
  if (r != VK_SUCCESS) {
    q->pool = VK_NULL_HANDLE;
    report_vk(*device, r, "vkCreateQueryPool");
  }
  return q;
}

// The callback is not run from here, where the device lock is held: each path only stores it in a
// list. The wrapper keeps the buffer alive until then and sets mapped just before calling done, so
// the bytes are reachable inside the callback.
void buffer_map_async(const Buffer& buffer, DoneCallback done) {
  DeviceObj& d = *buffer->device;
  Buffer b = buffer;
  auto wrapped = [b, done = std::move(done)](bool ok) {
    if (ok) b->mapped = true;
    done(ok);
  };
  std::lock_guard g(d.lock);
  if (!buffer->valid() || !buffer->host || d.lost.load()) {
    // Ignores the flag it is given and passes false on, so mapped is not set.
    d.ready.push_back([done = std::move(wrapped)](bool) { done(false); });
    return;
  }
  if (buffer->pending_uses > 0) {
    buffer->deferred_maps.push_back(std::move(wrapped));
    return;
  }
  // With last_use 7 and completed_serial 5, the callback goes to the submission with serial 7.
  // With last_use 5, or when no such submission is in flight, it is ready at once.
  if (buffer->last_use > d.completed_serial) {
    for (Submission& s : d.in_flight)
      if (s.serial == buffer->last_use) {
        s.callbacks.push_back(std::move(wrapped));
        return;
      }
  }
  d.ready.push_back(std::move(wrapped));
}

uint8_t* buffer_mapped_range(const Buffer& buffer) { return buffer->mapped ? buffer->host : nullptr; }

// Only the flag changes. The memory stays mapped and coherent, so the GPU sees the written bytes
// without a flush, and a later map has no Vulkan call to make.
void buffer_unmap(const Buffer& buffer) { buffer->mapped = false; }

uint64_t buffer_size(const Buffer& buffer) { return buffer->size; }
bool buffer_valid(const Buffer& buffer) { return buffer->valid(); }
const TextureDescriptor& texture_descriptor(const Texture& texture) { return texture->desc; }
bool texture_valid(const Texture& texture) { return texture->valid(); }

Texture view_texture(const TextureView& view) { return view ? view->texture : nullptr; }

}  // namespace zarn::gpu
