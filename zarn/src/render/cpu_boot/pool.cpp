/*
 * Shares one job at a time between the calling thread and sleeping workers. run posts the job
 * under the lock with a new generation, wakes the workers, does its own share and sleeps until
 * pending reaches zero. Each worker remembers the last generation it saw, so it joins a job at
 * most once.
 */
#include "zarn/src/render/cpu_boot/pool.h"

#include <pthread.h>

#include <system_error>

#include "zarn-base/src/log.h"

namespace zarn::cpu_boot {
namespace {

void worker_loop(uint32_t index, std::shared_ptr<PaintPool> pool) {
  PaintPool& p = *pool;
  uint64_t seen = 0;
  std::unique_lock<std::mutex> held(p.lock);
  for (;;) {
    if (p.state != 0 && p.state != 1) return;
    if (p.state == 1 && p.generation != seen) {
      seen = p.generation;
      // Workers count from 1: with wanted at 2, workers 1 and 2 join and worker 3 goes back to
      // sleep.
      if (index <= p.wanted) {
        const std::function<void()>* job = p.job;
        held.unlock();
        (*job)();
        held.lock();
        if (--p.pending == 0) {
          p.done.fetch_add(1);
          p.done.notify_all();
        }
        continue;
      }
    }
    // Read under the lock: a job posted after this changes the word, so the wait returns at once
    // and no wake-up is lost.
    const uint32_t word = p.posted.load();
    held.unlock();
    p.posted.wait(word);
    held.lock();
  }
}

}  // namespace

std::string painting_thread_name(uint32_t i) { return "zarn-cpu-paint-" + std::to_string(i); }

PaintThreads::PaintThreads(uint32_t count) : pool_(std::make_shared<PaintPool>()) {
  for (uint32_t i = 1; i < count; ++i) {
    try {
      workers_.emplace_back(worker_loop, i, pool_);
    } catch (const std::system_error& e) {
      fatal(std::string("a painting thread: ") + e.what());
    }
    const std::string os_name = "zarn-paint-" + std::to_string(i);
    // Linux refuses names over 15 bytes; the 11-byte prefix leaves room for four digits.
    pthread_setname_np(workers_.back().native_handle(), os_name.substr(0, 15).c_str());
  }
}

PaintThreads::~PaintThreads() {
  {
    std::lock_guard<std::mutex> held(pool_->lock);
    pool_->state = 2;
  }
  pool_->posted.fetch_add(1);
  pool_->posted.notify_all();
  for (std::thread& t : workers_) t.join();
}

void PaintThreads::run(uint64_t extra, const std::function<void()>& job) {
  const uint64_t h = std::min<uint64_t>(extra, workers_.size());
  if (h == 0) {
    job();
    return;
  }
  PaintPool& p = *pool_;
  std::unique_lock<std::mutex> held(p.lock);
  if (p.state == 1) {
    // Busy (a job posted from inside a job): run it here alone, outside the lock.
    held.unlock();
    job();
    return;
  }
  p.pending = h;
  p.state = 1;
  p.generation += 1;
  p.wanted = h;
  // Points at the caller's object, which stays alive because run returns only once pending is
  // zero.
  p.job = &job;
  held.unlock();
  p.posted.fetch_add(1);
  p.posted.notify_all();

  job();

  held.lock();
  while (p.pending != 0) {
    const uint32_t word = p.done.load();
    held.unlock();
    p.done.wait(word);
    held.lock();
  }
  if (p.state == 1) p.state = 0;
}

}  // namespace zarn::cpu_boot
