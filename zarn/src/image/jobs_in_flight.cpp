/*
 * Keeps one count of running jobs for the whole process, guarded by a mutex, and wakes the waiters
 * when it reaches zero. Each image_job_queued needs one matching image_job_done, or
 * image_jobs_wait_idle sits out its full limit.
 */
#include "zarn/src/image/jobs_in_flight.h"

#include <condition_variable>
#include <mutex>

namespace zarn {
namespace {

struct InFlight {
  std::mutex lock;
  std::condition_variable idle;
  uint64_t jobs = 0;
};

InFlight& in_flight() {
  static InFlight* f = new InFlight;  // workers may still end jobs while the process exits
  return *f;
}

}  // namespace

void image_job_queued() {
  InFlight& f = in_flight();
  std::lock_guard g(f.lock);
  ++f.jobs;
}

void image_job_done() {
  InFlight& f = in_flight();
  {
    std::lock_guard g(f.lock);
    if (f.jobs > 0) --f.jobs;
    if (f.jobs > 0) return;
  }
  f.idle.notify_all();
}

uint64_t image_jobs_in_flight() {
  InFlight& f = in_flight();
  std::lock_guard g(f.lock);
  return f.jobs;
}

bool image_jobs_wait_idle(std::chrono::milliseconds limit) {
  InFlight& f = in_flight();
  std::unique_lock g(f.lock);
  // The count is tested before the first wait, so an idle process answers at once.
  return f.idle.wait_for(g, limit, [&] { return f.jobs == 0; });
}

}  // namespace zarn
