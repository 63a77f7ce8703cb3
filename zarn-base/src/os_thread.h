#pragma once
// A named thread with a stack size of our choosing, which std::thread cannot set. Its handle
// joins or detaches explicitly; a handle dropped while the thread still runs detaches it, so
// the owner never blocks by accident.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

#include "zarn-base/src/result.h"

namespace zarn {

class OsThread {
 public:
  OsThread() = default;
  OsThread(OsThread&& other) noexcept;
  OsThread& operator=(OsThread&& other) noexcept;
  OsThread(const OsThread&) = delete;
  OsThread& operator=(const OsThread&) = delete;
  ~OsThread();

  bool joinable() const { return joinable_; }
  // Waits until the thread has ended. Does nothing on a handle that was joined or detached.
  void join();
  void detach();

 private:
  friend Result<OsThread> os_thread_start(std::string name, size_t stack_bytes, std::function<void()> body);
  pthread_t thread_{};
  bool joinable_ = false;
};

// The stack a thread gets by default on this platform.
inline constexpr size_t kDefaultThreadStack = size_t{8} << 20;

// Starts `body` on a new thread named `name` (cut to what the system keeps). When the system
// cannot create the thread the body is dropped unrun and the error is the system's text.
Result<OsThread> os_thread_start(std::string name, size_t stack_bytes, std::function<void()> body);

}  // namespace zarn
