#include "app/src/daemon/request_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace vantorell {
namespace {

// More idle threads than this end instead of waiting: a show asks for about six things at once.
constexpr int kKeptIdle = 8;

struct KeptThreads {
  std::mutex m;
  std::condition_variable handed_over;
  std::deque<std::function<void()>> handed;  // given to a waiting thread, not yet taken
  int idle = 0;                              // waiting threads no work has been given to
};

// Never destroyed: idle threads still wait on it while the program exits.
KeptThreads& kept() {
  static KeptThreads* k = new KeptThreads;
  return *k;
}

void serve(std::function<void()> work) {
  KeptThreads& k = kept();
  for (;;) {
    work();
    work = nullptr;
    std::unique_lock lock(k.m);
    if (k.idle >= kKeptIdle) return;
    ++k.idle;
    k.handed_over.wait(lock, [&] { return !k.handed.empty(); });
    work = std::move(k.handed.front());
    k.handed.pop_front();
  }
}

}  // namespace

void run_on_own_thread(std::function<void()> work) {
  KeptThreads& k = kept();
  {
    std::lock_guard lock(k.m);
    // Each handed piece of work has a waiting thread of its own, so none waits behind another.
    if (k.idle > 0) {
      --k.idle;
      k.handed.push_back(std::move(work));
      k.handed_over.notify_one();
      return;
    }
  }
  std::thread(serve, std::move(work)).detach();
}

}  // namespace vantorell
