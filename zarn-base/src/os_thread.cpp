/*
 * Starts a pthread with a chosen stack size and passes its name and body across in a heap-held
 * Start, which thread_entry takes over and frees on the new thread. joinable_ records whether the
 * handle still owes the system a join or a detach; join, detach and moves clear it, so the debt is
 * paid once.
 */
#include "zarn-base/src/os_thread.h"

#include <memory>
#include <utility>

#include "zarn-base/src/os_error.h"
#include "zarn-base/src/thread_name.h"

namespace zarn {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_entry(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  set_current_thread_name(start->name);
  start->body();
  return nullptr;
}

}  // namespace

OsThread::OsThread(OsThread&& other) noexcept
    : thread_(other.thread_), joinable_(std::exchange(other.joinable_, false)) {}

OsThread& OsThread::operator=(OsThread&& other) noexcept {
  if (this != &other) {
    // The thread held so far is let go before its handle is overwritten.
    detach();
    thread_ = other.thread_;
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

OsThread::~OsThread() { detach(); }

void OsThread::join() {
  if (!std::exchange(joinable_, false)) return;
  pthread_join(thread_, nullptr);
}

void OsThread::detach() {
  if (!std::exchange(joinable_, false)) return;
  pthread_detach(thread_);
}

Result<OsThread> os_thread_start(std::string name, size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return error(os_error_text(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
  OsThread t;
  // Until this succeeds the unique_ptr keeps the Start and t stays unjoinable, so the error return
  // frees the one and does nothing for the other.
  if (rc == 0) rc = pthread_create(&t.thread_, &attr, thread_entry, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return error(os_error_text(rc));
  start.release();  // the thread owns it now
  t.joinable_ = true;
  return t;
}

}  // namespace zarn
