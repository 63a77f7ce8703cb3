#pragma once
// The staging belt: uploads copied at once into mapped staging chunks, recorded as GPU copies,
// encoded and submitted together, and the chunks recycled once the GPU is done with them.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace zarn::staging {

// A GPU object as the belt holds it; only the GPU side knows what is inside.
using Handle = std::shared_ptr<void>;

inline constexpr uint64_t kFinishThreshold = 16777216;  // pending bytes that force a finish
inline constexpr uint64_t kMinChunkSize = 131072;
inline constexpr uint64_t kBufferAlignment = 8;
inline constexpr uint64_t kTextureAlignment = 256;
inline constexpr uint32_t kRowAlignment = 256;
inline constexpr size_t kFreeChunksMax = 8;
inline constexpr uint64_t kFreeBytesMax = 4194304;
inline constexpr uint64_t kFreeChunkSizeMax = 1048576;

// A texture as a destination of whole rows.
struct StagingTexture {
  Handle texture;
  uint32_t width = 0;
  uint32_t texel_size = 0;  // bytes per texel; 0 for formats without one size
  uint32_t mip = 0, origin_x = 0, origin_z = 0;
};

struct BufferCopy {
  Handle dst;
  uint64_t dst_offset = 0;
  Handle src;
  uint64_t src_offset = 0;
  uint64_t size = 0;
};

struct TextureCopy {
  StagingTexture dst;
  uint32_t y = 0;
  uint32_t rows = 0;
  uint32_t bytes_per_row = 0;  // a multiple of 256
  Handle src;
  uint64_t src_offset = 0;
  uint64_t size = 0;
};

using StagingCopy = std::variant<BufferCopy, TextureCopy>;

// What the belt asks of the GPU interface.
struct StagingGpu {
  // A buffer "zarn staging" (map-write, copy-source) created mapped.
  std::function<Handle(uint64_t size)> create_chunk;
  // The mapped bytes of a chunk buffer (whole buffer).
  std::function<uint8_t*(const Handle& chunk)> mapped_range;
  std::function<void(const Handle& chunk)> unmap;
  std::function<Handle(const char* label)> create_encoder;
  // Encodes one copy; a copy the interface refuses goes to its error handler.
  std::function<void(const Handle& encoder, const StagingCopy& copy)> encode_copy;
  std::function<void(const Handle& encoder)> submit;
  // Maps the chunk again for writing once the work submitted so far is done, then calls back
  // once with the result, or drops the callback when that never happens.
  std::function<void(const Handle& chunk, std::function<void(bool ok)> done)> map_after_submit;
};

struct Chunk {
  Handle buffer;
  uint64_t size = 0;
  uint64_t offset = 0;       // next free byte
  uint8_t* view = nullptr;   // absent until written after being (re)mapped
};

struct RecallChannel {
  std::mutex lock;
  std::deque<Chunk> chunks;
};

struct BeltState {
  std::mutex lock;
  StagingGpu gpu;
  std::vector<Chunk> active;
  std::vector<Chunk> free;
  std::vector<StagingCopy> copies;
  uint64_t pending_bytes = 0;
  uint64_t chunks_created = 0;
  uint64_t writes = 0;
  uint64_t bytes = 0;
  uint64_t submissions = 0;
  std::shared_ptr<RecallChannel> recall = std::make_shared<RecallChannel>();
};

struct StagingBelt {
  std::shared_ptr<BeltState> belt;
  std::shared_ptr<std::atomic<uint64_t>> lost_chunks;
  std::shared_ptr<std::atomic<bool>> has_pending;
};

StagingBelt staging_belt_new(StagingGpu gpu);

// Lengths are multiples of 4 at every call site; 0 does nothing.
void staging_write_buffer(const StagingBelt& belt, const Handle& buffer, uint64_t offset, const void* data,
                          uint64_t len);
// Whole rows of the texture's width, tightly packed, for rows y onward; a trailing partial row
// is ignored.
void staging_write_texture(const StagingBelt& belt, const StagingTexture& texture, uint32_t y, const void* data,
                           uint64_t len);
// Encodes the recorded copies on an encoder "zarn uploads", submits it and sends the chunks off
// to be recalled.
void staging_finish(const StagingBelt& belt);
// The same into the caller's encoder, which the caller submits.
void staging_finish_into(const StagingBelt& belt, const Handle& encoder);
// Finishes when anything is pending.
void staging_flush(const StagingBelt& belt);

}  // namespace zarn::staging
