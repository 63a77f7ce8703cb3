/*
 * Shares picture loads by key and decodes them on detached worker threads. A load returns its
 * handle at once and queues a job; a worker decodes it, records the outcome, installs the picture
 * on success and calls wake. The cache's map holds only weak pointers, so handles and unfinished
 * jobs are what keep a load alive. Cache and workers co-own the queue, which therefore outlives
 * whichever ends first.
 */
#include "zarn/src/image/cache.h"

#include <system_error>
#include <thread>

#include "zarn-base/src/blake3.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/parallelism.h"
#include "zarn-base/src/thread_name.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/image/decode.h"
#include "zarn/src/image/jobs_in_flight.h"

namespace zarn {
namespace {

// Stores the outcome unless one is set already; says whether it was stored.
bool set_outcome(ImageLoad& load, ImageOutcome outcome) {
  std::lock_guard g(load.lock);
  if (load.outcome) return false;
  load.outcome = std::move(outcome);
  return true;
}

// Blocks until there is a job or the queue is closed. It returns nothing only when the queue is
// both closed and empty, so jobs already queued are still finished.
std::optional<ImageJob> take_job(ImageJobQueue& q) {
  std::unique_lock g(q.lock);
  q.ready.wait(g, [&] { return !q.jobs.empty() || q.closed; });
  if (q.jobs.empty()) return std::nullopt;
  ImageJob job = std::move(q.jobs.front());
  q.jobs.pop_front();
  return job;
}

Result<DecodedImage> decode_guarded(const ImageSource& source) {
  // A worker outlives any one picture: running out of memory fails that picture only.
  try {
    return image_decode_source(source);
  } catch (const std::bad_alloc&) {
    return error("out of memory decoding the picture");
  }
}

void image_worker_loop(Arc<ImageJobQueue> queue, ImageWake wake) {
  set_current_thread_name("zarn-images");
  while (std::optional<ImageJob> job = take_job(*queue)) {
    Result<DecodedImage> r = decode_guarded(job->source);
    if (r) {
      auto decoded = std::make_shared<const DecodedImage>(std::move(*r));
      // The outcome is recorded before the picture is installed, so code that reacts to the new
      // picture already finds the load Decoded.
      set_outcome(*job->load, {decoded, {}});
      pixels_install_decoded(job->pixels, decoded);
    } else {
      set_outcome(*job->load, {nullptr, r.error()});
    }
    // Runs after success and failure alike, once the outcome can be read. The test is needed
    // because calling an empty std::function throws.
    if (wake) wake();
    image_job_done();
  }
  std::lock_guard g(queue->lock);
  --queue->receivers;
}

}  // namespace

LoadState loaded_image_state(const LoadedImage& image) {
  std::lock_guard g(image.load->lock);
  if (!image.load->outcome) return LoadState::Pending;
  return image.load->outcome->decoded ? LoadState::Decoded : LoadState::Failed;
}

std::string loaded_image_failure(const LoadedImage& image) {
  std::lock_guard g(image.load->lock);
  return image.load->outcome && !image.load->outcome->decoded ? image.load->outcome->failure : std::string();
}

ImageCache::~ImageCache() {
  {
    std::lock_guard g(queue_->lock);
    // Set under the lock so that a worker between testing its condition and going to sleep cannot
    // miss it. The destructor does not wait for the workers to end.
    queue_->closed = true;
  }
  queue_->ready.notify_all();
}

LoadedImage ImageCache::load(const ImageKey& key, ImageSource source, Arc<const std::string> caller_text) {
  std::lock_guard g(lock_);
  auto with_keep_alive = [](const Arc<ImageLoad>& load) {
    LoadedImage out{load, load->pixels};
    // Only handed-out copies carry the load. Stored in load->pixels itself, the pointer would make
    // the load own itself and never be freed.
    out.pixels.keep_alive = load;
    return out;
  };
  if (auto it = entries_.find(key); it != entries_.end()) {
    // An entry whose load has died counts as a miss, and a new load takes its key.
    if (Arc<ImageLoad> live = it->second.lock()) return with_keep_alive(live);
  }
  // Every miss sweeps the dead entries; there is no other eviction.
  std::erase_if(entries_, [](const auto& e) { return e.second.expired(); });
  Arc<const std::string> source_text;
  if (const PathSource* p = std::get_if<PathSource>(&source)) {
    source_text = std::make_shared<const std::string>(utf8_lossy(p->path));
  } else if (const UrlSource* u = std::get_if<UrlSource>(&source)) {
    source_text = std::make_shared<const std::string>(u->url);
  }
  auto load = std::make_shared<ImageLoad>();
  load->pixels = pixels_new();
  load->pixels.source_text = source_text;
  load->pixels.caller_text = std::move(caller_text);
  load->key = key;
  LoadedImage out = with_keep_alive(load);
  entries_[key] = load;
  bool sent = false;
  {
    std::lock_guard q(queue_->lock);
    if (queue_->receivers > 0) {
      // Counted before any worker can take the job, so the matching image_job_done cannot come
      // first.
      image_job_queued();
      // The job holds the load too, so decoding completes even if the caller drops its handles
      // meanwhile.
      queue_->jobs.push_back(ImageJob{std::move(source), load, out.pixels});
      sent = true;
    }
  }
  if (sent) {
    queue_->ready.notify_one();
  } else {
    set_outcome(*load, {nullptr, "image worker stopped"});
  }
  return out;
}

uint32_t image_worker_count(std::optional<uint32_t> processors) {
  if (!processors || *processors == 0) return 1;
  return std::min<uint32_t>(*processors, 4);
}

std::unique_ptr<ImageCache> image_worker_spawn(ImageWake wake) {
  return image_worker_spawn_count(std::move(wake), image_worker_count(available_parallelism()));
}

std::unique_ptr<ImageCache> image_worker_spawn_count(ImageWake wake, uint32_t workers) {
  auto queue = std::make_shared<ImageJobQueue>();
  // Set before any thread starts, as each worker subtracts itself on leaving and load queues
  // nothing once the count is 0.
  queue->receivers = workers;
  for (uint32_t i = 0; i < workers; ++i) {
    try {
      std::thread(image_worker_loop, queue, wake).detach();
    } catch (const std::system_error& e) {
      fatal(std::string("image worker: ") + e.what());
    }
  }
  return std::make_unique<ImageCache>(queue);
}

ImageKey svg_image_key(uint32_t raster_size, std::span<const uint8_t> document) {
  static constexpr uint8_t kFraming[9] = {'z', 'a', 'r', 'n', '-', 's', 'v', 'g', 0};
  // Bytes are taken by shifting, so the key does not depend on the machine's byte order: size 256
  // gives 0, 1, 0, 0. Since the size is hashed, one document at two raster sizes makes two
  // separate loads.
  const uint8_t size[4] = {uint8_t(raster_size), uint8_t(raster_size >> 8), uint8_t(raster_size >> 16),
                           uint8_t(raster_size >> 24)};
  Blake3 h;
  h.update(kFraming);
  h.update(size);
  h.update(document);
  return h.finalize();
}

}  // namespace zarn
