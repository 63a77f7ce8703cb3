#pragma once
// The readback ring of a tooling run: three mappable buffers, so that the copy of the current
// frame is queued while the copies of up to two earlier frames are still in flight, and the run
// waits only when all three are busy; a run that reads back one frame at a time makes one. Frames leave in the order their copies were queued, each
// with the tag its caller gave it, as tightly packed RGBA rows.
//
// Per frame that an output wants: readback_make_room (handle what it returns), readback_copy
// into the frame's encoder after its pass, submit, readback_submitted, then a non-blocking poll
// and readback_collect without waiting until it answers nothing. At the end, readback_drain.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/tooling/pixels.h"

namespace zarn {

inline constexpr size_t kReadbackSlots = 3;

// What a headless run attaches to each copy.
struct FrameTag {
  uint64_t frame = 0;
  bool dump = false;  // PNG files and strips
  bool video = false;
  bool snapshot = false;
  bool operator==(const FrameTag&) const = default;
};

struct ReadbackFrame {
  FrameTag tag;
  FrameBytes pixels;  // width × 4 × height bytes
};

struct Readback {
  struct Slot {
    gpu::Buffer buffer;  // "readback ring"
    std::shared_ptr<std::atomic<bool>> ready = std::make_shared<std::atomic<bool>>(false);
  };
  struct Pending {
    FrameTag tag;
    size_t slot = 0;
    bool submitted = false;
  };
  std::vector<Slot> slots;
  std::deque<Pending> pending;  // oldest first
  size_t next = 0;
  uint32_t width = 0, height = 0;
  uint32_t padded_row = 0;
};

// The first slot is the target's own read-back buffer: a target is read through its ring or
// through offscreen_read_pixels, not both.
Readback readback_new(const gpu::GpuContext& ctx, const render::OffscreenTarget& target,
                      size_t slots = kReadbackSlots);

// With every slot busy, waits for the oldest copy and answers it; otherwise nothing.
std::vector<ReadbackFrame> readback_make_room(Readback& ring, const gpu::GpuContext& ctx);

// Records the copy of the whole texture into the next slot. Calling it with every slot busy
// is fatal ("Readback::make_room first").
void readback_copy(Readback& ring, gpu::CommandEncoder& encoder, const gpu::Texture& texture, FrameTag tag);

// After the submission that holds the copies: asks for every new copy's buffer to be mapped.
void readback_submitted(Readback& ring);

// The oldest copy once it can be read; without waiting, nothing while it is not, even when a
// later one is. A copy never marked submitted is fatal.
std::optional<ReadbackFrame> readback_collect(Readback& ring, const gpu::GpuContext& ctx, bool wait);

// Every pending copy, oldest first, waiting for each.
std::vector<ReadbackFrame> readback_drain(Readback& ring, const gpu::GpuContext& ctx);

}  // namespace zarn
