/*
 * Moves rendered textures into CPU memory through a ring of mappable buffers, so that a frame's
 * copy can be queued while earlier ones are still being read. The pending queue carries the state:
 * a copy adds an entry, submission starts the mapping of its buffer, the map callback raises the
 * slot's ready flag, and collecting pops the entry and strips the row padding. Slots are taken in
 * turn and freed oldest first, so a single index is enough to find the next free one.
 */
#include "zarn/src/tooling/readback.h"

#include <algorithm>
#include <cstring>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/resources.h"

namespace zarn {

Readback readback_new(const gpu::GpuContext& ctx, const render::OffscreenTarget& target, size_t slots) {
  Readback ring;
  // Zero slots become one, because readback_copy takes its index modulo the slot count.
  ring.slots.resize(std::max<size_t>(slots, 1));
  ring.width = target.width;
  ring.height = target.height;
  ring.padded_row = target.padded_row_bytes;
  // The target's own read-back buffer is the first slot: a frame of memory made and zeroed once.
  for (size_t i = 0; i < ring.slots.size(); ++i)
    ring.slots[i].buffer =
        i == 0 && target.readback
            ? target.readback
            : gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"readback ring", uint64_t{ring.padded_row} * ring.height,
                                                                   gpu::kBufferMapRead | gpu::kBufferCopyDst, false});
  return ring;
}

std::vector<ReadbackFrame> readback_make_room(Readback& ring, const gpu::GpuContext& ctx) {
  std::vector<ReadbackFrame> out;
  // Freeing one slot is enough, since each readback_copy takes just one.
  if (ring.pending.size() < ring.slots.size()) return out;
  if (std::optional<ReadbackFrame> f = readback_collect(ring, ctx, true)) out.push_back(std::move(*f));
  return out;
}

void readback_copy(Readback& ring, gpu::CommandEncoder& encoder, const gpu::Texture& texture, FrameTag tag) {
  // While fewer copies are pending than there are slots, the slot at `next` is free: with three
  // slots and copies pending in 1 and 2, `next` is 0.
  if (ring.pending.size() >= ring.slots.size()) fatal("Readback::make_room first");
  const size_t slot = ring.next;
  gpu::copy_texture_to_buffer(encoder, gpu::TextureCopyPlace{texture},
                              gpu::BufferCopyLayout{ring.slots.at(slot).buffer, 0, ring.padded_row, ring.height},
                              ring.width, ring.height);
  ring.pending.push_back({tag, slot, false});
  ring.next = (ring.next + 1) % ring.slots.size();
}

void readback_submitted(Readback& ring) {
  for (Readback::Pending& p : ring.pending) {
    if (p.submitted) continue;
    Readback::Slot& s = ring.slots.at(p.slot);
    // The flag may still be true from the slot's previous frame, so it is cleared before the new
    // map request; otherwise readback_collect would read too early. The callback shares ownership
    // of the flag, not of the ring.
    s.ready->store(false);
    gpu::buffer_map_async(s.buffer, [ready = s.ready](bool ok) {
      if (!ok) fatal("map readback");
      ready->store(true);
    });
    p.submitted = true;
  }
}

std::optional<ReadbackFrame> readback_collect(Readback& ring, const gpu::GpuContext& ctx, bool wait) {
  if (ring.pending.empty()) return std::nullopt;
  // Taken by value, because the entry is popped before the function is done.
  const Readback::Pending oldest = ring.pending.front();
  if (!oldest.submitted) fatal("Readback::submitted after submitting the copy");
  Readback::Slot& s = ring.slots.at(oldest.slot);
  const size_t row = size_t{ring.width} * 4;
  ReadbackFrame f{oldest.tag, {}};
  while (!s.ready->load()) {
    // Nothing has been popped yet, so a later call can try the same copy again.
    if (!wait) return std::nullopt;
    // The frame's pages are made while the device still draws it, not after.
    if (f.pixels.empty()) f.pixels.resize(row * ring.height);
    gpu::device_poll(ctx.device, true);
  }
  ring.pending.pop_front();
  const uint8_t* view = gpu::buffer_mapped_range(s.buffer);
  if (!view) fatal("mapped range");
  if (f.pixels.empty()) {
    // Ready at once: the rows go in without a zero fill before them.
    f.pixels.reserve(row * ring.height);
    // Rows are `padded_row` apart in the buffer but tightly packed in the result. With a width of
    // 100 and a padded row of 512, row 2 is read at byte 1024 and lands at byte 800.
    for (uint32_t y = 0; y < ring.height && row > 0; ++y) {
      const uint8_t* from = view + size_t{y} * ring.padded_row;
      f.pixels.insert(f.pixels.end(), from, from + row);
    }
  } else {
    for (uint32_t y = 0; y < ring.height && row > 0; ++y)
      std::memcpy(f.pixels.data() + y * row, view + size_t{y} * ring.padded_row, row);
  }
  // Unmapped only after the rows are copied out, since `view` points into the mapping, and before
  // the slot comes round for another copy.
  gpu::buffer_unmap(s.buffer);
  return f;
}

std::vector<ReadbackFrame> readback_drain(Readback& ring, const gpu::GpuContext& ctx) {
  std::vector<ReadbackFrame> out;
  while (std::optional<ReadbackFrame> f = readback_collect(ring, ctx, true)) out.push_back(std::move(*f));
  return out;
}

}  // namespace zarn
