/*
 * Holds a picture's current content behind a lock shared by all copies of the handle. Both setters
 * swap the new content in and raise the revision under the lock, then notify with it released, so
 * a listener may call pixels_size or pixels_revision without deadlock.
 */
#include "zarn/src/image/pixels.h"

#include <atomic>

#include "zarn-base/src/log.h"

namespace zarn {

Pixels pixels_new() {
  static std::atomic<uint64_t> next_id{1};
  Pixels px;
  px.state = std::make_shared<PixelCell>();
  px.signal = change_signal_new();
  // Relaxed order is enough: the ids only have to differ, and they order no other memory.
  px.image_id = next_id.fetch_add(1, std::memory_order_relaxed);
  return px;
}

void pixels_set_rgba(const Pixels& px, uint32_t width, uint32_t height, std::vector<uint8_t>&& rgba) {
  // 32-bit sides times 4 always fit in 64 bits.
  if (uint64_t(width) * height * 4 != rgba.size()) fatal("rgba must hold width * height pixels");
  // Declared outside the locked block, so the old content is released after the lock is dropped.
  Arc<const DecodedImage> old;
  std::vector<uint8_t> old_rgba;
  {
    std::lock_guard g(px.state->lock);
    PixelState& s = px.state->state;
    s.width = width;
    s.height = height;
    old_rgba = std::exchange(s.rgba, std::move(rgba));
    old = std::move(s.decoded);
    s.decoded = nullptr;
    ++s.revision;
  }
  change_signal_notify(*px.signal);
}

// The decoded picture must be non-null and have at least one level, since its first level gives
// the size.
void pixels_install_decoded(const Pixels& px, Arc<const DecodedImage> decoded) {
  Arc<const DecodedImage> old;
  {
    std::lock_guard g(px.state->lock);
    PixelState& s = px.state->state;
    s.width = decoded->mips.front().width;
    s.height = decoded->mips.front().height;
    s.rgba = {};
    old = std::exchange(s.decoded, std::move(decoded));
    ++s.revision;
  }
  change_signal_notify(*px.signal);
}

std::pair<uint32_t, uint32_t> pixels_size(const Pixels& px) {
  std::lock_guard g(px.state->lock);
  return {px.state->state.width, px.state->state.height};
}

std::pair<uint64_t, uint64_t> pixels_revision(const Pixels& px) {
  std::lock_guard g(px.state->lock);
  return {px.image_id, px.state->state.revision};
}

}  // namespace zarn
