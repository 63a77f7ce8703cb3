#pragma once
// Buffers, textures, views, samplers and query sets.
#include "zarn/src/gpu/handles.h"

namespace zarn::gpu {

// Creation never fails here: a refused object is invalid and the error goes to the device's
// error scopes or its uncaptured-error handler.
Buffer create_buffer(const Device& device, const BufferDescriptor& desc);
Texture create_texture(const Device& device, const TextureDescriptor& desc);
// A texture whose views may also take the other formats listed.
Texture create_texture(const Device& device, const TextureDescriptor& desc, std::vector<TextureFormat> view_formats);
TextureView create_view(const Texture& texture, const TextureViewDescriptor& desc = {});
Sampler create_sampler(const Device& device, const SamplerDescriptor& desc);
QuerySet create_query_set(const Device& device, const QuerySetDescriptor& desc);

// Maps the buffer once the GPU is done with it: `done(true)` at a later device_poll, or
// `done(false)` when that never happens (device lost, buffer invalid).
void buffer_map_async(const Buffer& buffer, DoneCallback done);
// The mapped bytes, or null when the buffer is not mapped.
uint8_t* buffer_mapped_range(const Buffer& buffer);
void buffer_unmap(const Buffer& buffer);

// What callers may read of the objects; an invalid object is one the device refused.
uint64_t buffer_size(const Buffer& buffer);
bool buffer_valid(const Buffer& buffer);
const TextureDescriptor& texture_descriptor(const Texture& texture);
bool texture_valid(const Texture& texture);
// The texture a view shows; none for no view.
Texture view_texture(const TextureView& view);

}  // namespace zarn::gpu
