#pragma once
// Pixels: the one shared handle of a picture. Copies share the content, which is either
// straight-alpha RGBA set on the UI thread or a decoded picture installed by an image worker.
// Every content change adds 1 to the revision and then notifies the handle's change signal.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zarn-base/src/rc.h"
#include "zarn/src/image/decoded.h"
#include "zarn-base/src/change_signal.h"

namespace zarn {

struct PixelState {
  // Straight alpha; empty when the content is a decoded picture.
  std::vector<uint8_t> rgba;
  uint64_t revision = 0;
  Arc<const DecodedImage> decoded;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct PixelCell {
  // Held only for field reads and writes and while a draw copies texels; never while
  // decoding or notifying.
  std::mutex lock;
  PixelState state;
};

// Made by pixels_new (a default-constructed one has no state and must not be used).
struct Pixels {
  Arc<PixelCell> state;
  Arc<ChangeSignal> signal;
  // Never 0, never reused; shared by copies. The picture's identity in the image atlas.
  uint64_t image_id = 0;
  // The path or URL a cached load came from.
  Arc<const std::string> source_text;
  // A load's caller's own text, carried unchanged.
  Arc<const std::string> caller_text;
  // Keeps the load that fills this handle alive as long as any copy exists.
  Arc<const void> keep_alive;
};

Pixels pixels_new();

// Straight-alpha pixels; a byte count other than width * height * 4 is fatal.
void pixels_set_rgba(const Pixels& px, uint32_t width, uint32_t height, std::vector<uint8_t>&& rgba);

// Replaces the content with a decoded picture (the image workers' installation).
void pixels_install_decoded(const Pixels& px, Arc<const DecodedImage> decoded);

std::pair<uint32_t, uint32_t> pixels_size(const Pixels& px);

// (image id, revision).
std::pair<uint64_t, uint64_t> pixels_revision(const Pixels& px);

}  // namespace zarn
