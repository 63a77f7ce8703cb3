#pragma once
// The painting pool: long-lived worker threads that join the caller on one job at
// a time. Inside a job, threads take work items from a shared atomic counter.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarn::cpu_boot {

struct PaintPool {
  std::mutex lock;
  // Guarded by lock.
  uint32_t state = 0;  // 0 idle, 1 a job is posted, anything else stop
  uint64_t generation = 0;
  uint64_t wanted = 0;
  const std::function<void()>* job = nullptr;
  uint64_t pending = 0;
  // Wait words: idle workers sleep on posted, the poster on done.
  std::atomic<uint32_t> posted{0};
  std::atomic<uint32_t> done{0};
};

// The painter's threads: count − 1 workers named "zarn-cpu-paint-<i>". Dropping it
// sets the stop state, wakes every worker and joins them (they are idle between jobs).
class PaintThreads {
 public:
  explicit PaintThreads(uint32_t count);
  ~PaintThreads();
  PaintThreads(const PaintThreads&) = delete;
  PaintThreads& operator=(const PaintThreads&) = delete;

  uint32_t worker_count() const { return static_cast<uint32_t>(workers_.size()); }

  // Runs job on the calling thread and on up to min(extra, worker_count()) workers;
  // returns when all of them have finished.
  void run(uint64_t extra, const std::function<void()>& job);

 private:
  std::shared_ptr<PaintPool> pool_;
  std::vector<std::thread> workers_;
};

// "zarn-cpu-paint-<i>"; the kernel's thread name (at most 15 bytes) is "zarn-paint-<i>".
std::string painting_thread_name(uint32_t i);

}  // namespace zarn::cpu_boot
