/*
 * Gathers uploads in mapped chunks and turns them into GPU copies that go out in one submission. A
 * write reserves an aligned range in an active chunk, copies its bytes there and records the copy.
 * Finishing encodes the records, unmaps the chunks and asks for them to be mapped again. Chunks
 * that come back wait in the recall channel until a later write finds no room in the active ones.
 * The belt's lock guards its state, while the channel has a lock of its own, so a mapping callback
 * never needs the belt's.
 */
#include "zarn-staging/src/lib/staging_belt.h"

#include <cstring>

#include "zarn-base/src/log.h"

namespace zarn::staging {

namespace {

uint64_t round_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

uint64_t next_pow2(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Owns a chunk on its way back from the GPU. A chunk that never comes back (a failed mapping,
// a submission that never ran) is counted as lost when its ticket goes.
struct RecallTicket {
  // The callback shares ownership of the ticket, so the destructor runs when the last copy of that
  // callback goes, whether it ran or not.
  Chunk chunk;
  std::shared_ptr<RecallChannel> channel;
  std::shared_ptr<std::atomic<uint64_t>> lost;
  bool sent = false;
  ~RecallTicket() {
    if (!sent) lost->fetch_add(1);
  }
};

// Takes every chunk waiting in the recall channel; keeps the ones the free list has room for.
void recall(BeltState& b) {
  std::deque<Chunk> back;
  {
    // Swapping keeps the channel lock short: sorting the chunks and destroying buffers happen
    // after it is released.
    std::lock_guard g(b.recall->lock);
    back.swap(b.recall->chunks);
  }
  for (Chunk& c : back) {
    uint64_t free_bytes = 0;
    // Summed again for each chunk, since the one before may have been kept. With four 1 MiB chunks
    // in the list, even a 128 KiB one is refused.
    for (const Chunk& f : b.free) free_bytes += f.size;
    if (c.size <= kFreeChunkSizeMax && b.free.size() < kFreeChunksMax && free_bytes + c.size <= kFreeBytesMax)
      b.free.push_back(std::move(c));
    // else the chunk is dropped here, which destroys its buffer
  }
}

// A chunk with room for `need` bytes at `align`, made active.
Chunk& find_chunk(BeltState& b, uint64_t need, uint64_t align) {
  // The aligned start counts against the room: 4 bytes at offset 12 with alignment 8 start at 16,
  // so the chunk needs 20. The returned reference holds only until active changes again.
  for (Chunk& c : b.active)
    if (c.size >= need + round_up(c.offset, align)) return c;
  recall(b);
  for (size_t i = 0; i < b.free.size(); ++i) {
    if (b.free[i].size < need) continue;
    Chunk c = std::move(b.free[i]);
    // The last entry fills the gap, as order in the free list doesn't matter; the test avoids
    // moving an entry onto itself.
    if (i + 1 != b.free.size()) b.free[i] = std::move(b.free.back());
    b.free.pop_back();
    c.offset = 0;
    c.view = nullptr;
    b.active.push_back(std::move(c));
    return b.active.back();
  }
  Chunk c;
  c.size = std::max(next_pow2(need), kMinChunkSize);
  c.buffer = b.gpu.create_chunk(c.size);
  ++b.chunks_created;
  b.active.push_back(std::move(c));
  return b.active.back();
}

void encode_and_send(BeltState& b, const Handle& encoder) {
  for (const StagingCopy& c : b.copies) b.gpu.encode_copy(encoder, c);
  b.copies.clear();
  b.pending_bytes = 0;
  for (Chunk& c : b.active) {
    // The pointer belongs to the mapping that ends here, so a reused chunk must fetch a new one.
    c.view = nullptr;
    b.gpu.unmap(c.buffer);
  }
}

void register_recalls(BeltState& b, const StagingBelt& belt) {
  for (Chunk& c : b.active) {
    auto ticket = std::make_shared<RecallTicket>();
    // Copied first, because the next line moves the chunk, handle included, into the ticket.
    Handle buffer = c.buffer;
    ticket->chunk = std::move(c);
    ticket->channel = b.recall;
    ticket->lost = belt.lost_chunks;
    b.gpu.map_after_submit(buffer, [ticket](bool ok) {
      if (!ok || ticket->sent) return;
      ticket->sent = true;
      std::lock_guard g(ticket->channel->lock);
      ticket->channel->chunks.push_back(std::move(ticket->chunk));
    });
  }
  b.active.clear();
}

// With the belt locked.
void finish_locked(BeltState& b, const StagingBelt& belt) {
  if (b.copies.empty()) return;
  Handle encoder = b.gpu.create_encoder("zarn uploads");
  encode_and_send(b, encoder);
  belt.has_pending->store(false);
  // The mappings are requested after this submit, so that they wait for the copies that read the
  // chunks.
  b.gpu.submit(encoder);
  register_recalls(b, belt);
  ++b.submissions;
}

}  // namespace

StagingBelt staging_belt_new(StagingGpu gpu) {
  StagingBelt belt;
  belt.belt = std::make_shared<BeltState>();
  belt.belt->gpu = std::move(gpu);
  belt.lost_chunks = std::make_shared<std::atomic<uint64_t>>(0);
  belt.has_pending = std::make_shared<std::atomic<bool>>(false);
  return belt;
}

void staging_write_buffer(const StagingBelt& belt, const Handle& buffer, uint64_t offset, const void* data,
                          uint64_t len) {
  if (len == 0) return;
  BeltState& b = *belt.belt;
  std::lock_guard g(b.lock);
  const uint64_t t = round_up(len, 4);
  // Finishing comes before the range is reserved, so the crossing write belongs to the next batch.
  // Reaching the threshold exactly doesn't trigger it.
  if (b.pending_bytes + t > kFinishThreshold) finish_locked(b, belt);
  Chunk& c = find_chunk(b, t, kBufferAlignment);
  const uint64_t o = round_up(c.offset, kBufferAlignment);
  c.offset = o + t;
  if (!c.view) c.view = b.gpu.mapped_range(c.buffer);
  std::memcpy(c.view + o, data, len);
  b.pending_bytes += t;
  ++b.writes;
  b.bytes += t;
  belt.has_pending->store(true);
  b.copies.push_back(BufferCopy{buffer, offset, c.buffer, o, len});
}

void staging_write_texture(const StagingBelt& belt, const StagingTexture& texture, uint32_t y, const void* data,
                           uint64_t len) {
  if (texture.texel_size == 0) fatal("a color format");
  const uint64_t row = uint64_t{texture.width} * texture.texel_size;
  const uint64_t rows = row ? len / row : 0;
  if (rows == 0) return;
  const uint64_t padded = round_up(row, kRowAlignment);
  const uint64_t total = padded * rows;
  // Padded rows are multiples of 256, so this equals total. For 100 texels of 4 bytes and 1217
  // bytes of data: rows of 400, three whole ones, padded to 512, total 1536.
  const uint64_t m = total / 4 * 4;
  BeltState& b = *belt.belt;
  std::lock_guard g(b.lock);
  if (b.pending_bytes + m > kFinishThreshold) finish_locked(b, belt);
  Chunk& c = find_chunk(b, m, kTextureAlignment);
  const uint64_t o = round_up(c.offset, kTextureAlignment);
  c.offset = o + m;
  if (!c.view) c.view = b.gpu.mapped_range(c.buffer);
  const uint8_t* src = static_cast<const uint8_t*>(data);
  if (row == padded) {
    std::memcpy(c.view + o, src, total);
  } else {
    for (uint64_t r = 0; r < rows; ++r) std::memcpy(c.view + o + r * padded, src + r * row, row);
  }
  b.pending_bytes += m;
  ++b.writes;
  b.bytes += m;
  belt.has_pending->store(true);
  b.copies.push_back(TextureCopy{texture, y, static_cast<uint32_t>(rows), static_cast<uint32_t>(padded), c.buffer, o,
                                 total});
}

void staging_finish(const StagingBelt& belt) {
  std::lock_guard g(belt.belt->lock);
  finish_locked(*belt.belt, belt);
}

void staging_finish_into(const StagingBelt& belt, const Handle& encoder) {
  // Read without the lock, which makes a call on an idle belt cheap.
  if (!belt.has_pending->load()) return;
  BeltState& b = *belt.belt;
  std::lock_guard g(b.lock);
  if (b.copies.empty() && b.active.empty()) return;
  encode_and_send(b, encoder);
  // The caller submits the encoder; the GPU side starts these mappings with that submission.
  register_recalls(b, belt);
  ++b.submissions;
  belt.has_pending->store(false);
}

void staging_flush(const StagingBelt& belt) {
  if (!belt.has_pending->load()) return;
  staging_finish(belt);
}

}  // namespace zarn::staging
