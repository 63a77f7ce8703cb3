#pragma once
// The image cache: a source becomes a Pixels handle at once, filled later by one of the
// cache's "zarn-images" workers. Loads are shared by a caller-given 32-byte key while any
// handle of the load lives; each finished job installs its picture, notifies the handle and
// calls the cache's wake callable (which wakes the UI thread's event loop).
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "zarn-base/src/rc.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/image/source.h"

namespace zarn {

using ImageKey = std::array<uint8_t, 32>;

// A load's result: the decoded picture, or (decoded empty) the failure text.
struct ImageOutcome {
  Arc<const DecodedImage> decoded;
  std::string failure;
};

struct ImageLoad {
  // Its keep-alive is empty: the load is what handles keep alive.
  Pixels pixels;
  ImageKey key{};
  // Set at most once.
  mutable std::mutex lock;
  std::optional<ImageOutcome> outcome;
};

struct LoadedImage {
  Arc<ImageLoad> load;
  // Carries the load as its keep-alive, as do all copies made of it.
  Pixels pixels;
};

enum class LoadState { Pending, Decoded, Failed };

LoadState loaded_image_state(const LoadedImage& image);
// The failure text; empty unless the load failed.
std::string loaded_image_failure(const LoadedImage& image);

struct ImageJob {
  ImageSource source;
  Arc<ImageLoad> load;
  Pixels pixels;
};

// The queue the cache sends on and its workers share.
struct ImageJobQueue {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<ImageJob> jobs;
  bool closed = false;
  uint32_t receivers = 0;
};

using ImageWake = std::function<void()>;

class ImageCache {
 public:
  ImageCache(Arc<ImageJobQueue> queue) : queue_(std::move(queue)) {}
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;
  // Closes the queue: the workers finish what is queued and end.
  ~ImageCache();

  LoadedImage load(const ImageKey& key, ImageSource source, Arc<const std::string> caller_text = nullptr);

 private:
  Arc<ImageJobQueue> queue_;
  std::mutex lock_;
  std::map<ImageKey, std::weak_ptr<ImageLoad>> entries_;
};

// How many workers a cache starts for the processors available: at most 4, 1 when unknown.
uint32_t image_worker_count(std::optional<uint32_t> processors);

// A cache with image_worker_count() workers.
std::unique_ptr<ImageCache> image_worker_spawn(ImageWake wake);

// A cache with exactly this many workers (0: every load fails at once).
std::unique_ptr<ImageCache> image_worker_spawn_count(ImageWake wake, uint32_t workers);

inline LoadedImage image_cache_load(ImageCache& cache, const ImageKey& key, ImageSource source,
                                    Arc<const std::string> caller_text = nullptr) {
  return cache.load(key, std::move(source), std::move(caller_text));
}

// The application's key of an SVG picture: BLAKE3 of "zarn-svg", one zero byte, the raster
// size as u32 little-endian, then the document.
ImageKey svg_image_key(uint32_t raster_size, std::span<const uint8_t> document);

}  // namespace zarn
