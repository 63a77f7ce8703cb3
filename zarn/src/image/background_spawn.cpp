#include "zarn/src/image/background_spawn.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "zarn-base/src/thread_name.h"
#include "zarn-base/src/thread_priority.h"

namespace zarn {
namespace {

// One starter per process: a copy made by fork has none of its parent's threads, and makes its own.
struct Starter {
  pid_t owner = ::getpid();
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> asks;
};

// Never freed: the thread waits on it until the program ends, past every static destructor.
std::atomic<Starter*> g_starter{nullptr};

void serve(Starter* s) {
  set_current_thread_name("zarn-spawn");
  // A child takes the nice value of the thread that made it.
  lower_current_thread_priority(kBackgroundNice);
  for (;;) {
    std::function<void()> ask;
    {
      std::unique_lock g(s->lock);
      s->wake.wait(g, [&] { return !s->asks.empty(); });
      ask = std::move(s->asks.front());
      s->asks.pop_front();
    }
    // An empty ask ends a starter that lost the race to be the process's own.
    if (!ask) {
      delete s;
      return;
    }
    ask();
  }
}

// This process's starter, made with its thread on first use; none when no thread can be made.
Starter* starter() {
  Starter* s = g_starter.load();
  if (s && s->owner == ::getpid()) return s;
  auto* made = new Starter;
  try {
    std::thread(serve, made).detach();
  } catch (const std::system_error&) {
    delete made;
    return nullptr;
  }
  if (g_starter.compare_exchange_strong(s, made)) return made;
  // Another first ask made one at the same time: that one serves both.
  {
    // Told under its lock: once let go, the starter may be gone.
    std::lock_guard g(made->lock);
    made->asks.emplace_back();
    made->wake.notify_one();
  }
  return s;
}

}  // namespace

void background_spawn_thread_warm() { (void)starter(); }

int spawn_in_background(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  Starter* s = starter();
  if (!s) return ::posix_spawn(pid, path, actions, attr, argv, envp);
  std::promise<int> done;
  std::future<int> code = done.get_future();
  {
    std::lock_guard g(s->lock);
    s->asks.emplace_back([&] { done.set_value(::posix_spawn(pid, path, actions, attr, argv, envp)); });
  }
  s->wake.notify_one();
  return code.get();
}

}  // namespace zarn
