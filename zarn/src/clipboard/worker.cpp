#include "zarn/src/clipboard/worker.h"

#include <poll.h>
#include <string.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn/src/clipboard/html_sanitize.h"
#include "zarn/src/clipboard/own_copy.h"
#include "zarn/src/clipboard/x11_selection.h"

namespace zarn {
namespace {

using namespace std::chrono_literals;

// How long a paste waits for another program to hand over its content.
constexpr auto kReadLimit = 2000ms;
// Stopping never holds up the program's exit longer than this.
constexpr auto kStopLimit = 250ms;

struct Reply {
  std::function<void(ClipboardReadRequest, ClipboardContent)> to;
  ClipboardReadRequest read;
  ClipboardContent content;
};

// Shared by the thread and the ports; the thread keeps it alive if it has to be left behind.
struct Shared {
  std::mutex m;
  std::condition_variable done_cv;
  std::deque<ClipboardMessage> queue;
  std::vector<Reply> replies;
  bool stop = false;
  bool done = false;
  int event_fd = -1;
  std::function<void()> wake;

  ~Shared() {
    if (event_fd >= 0) close(event_fd);
  }

  void signal() {
    const uint64_t one = 1;
    (void)!::write(event_fd, &one, sizeof one);
  }
};

void drop(ClipboardMessage& m) {
  if (auto* w = std::get_if<clipboard_message::Write>(&m)) clipboard_content_wipe(w->write.content);
}

void serve(Shared& s) {
  pthread_setname_np(pthread_self(), "zarn-clipboard");
  std::unique_ptr<X11Selection> sel;
  OwnCopyMemory own = own_copy_memory_new();
  for (;;) {
    // Events xcb already read while it waited for a reply would not wake the poll.
    if (sel) sel->pump();
    pollfd fds[2] = {{s.event_fd, POLLIN, 0}, {sel ? sel->fd() : -1, POLLIN, 0}};
    (void)poll(fds, sel ? 2 : 1, -1);
    if (fds[0].revents & POLLIN) {
      uint64_t n = 0;
      (void)!::read(s.event_fd, &n, sizeof n);
    }
    if (sel) sel->pump();
    std::deque<ClipboardMessage> work;
    bool stop = false;
    {
      std::lock_guard lock(s.m);
      work.swap(s.queue);
      stop = s.stop;
    }
    for (ClipboardMessage& m : work) {
      if (stop) {
        drop(m);
        continue;
      }
      // The connection is opened by the first request that needs it, and tried again later.
      if (!sel) sel = X11Selection::open();
      if (!sel) {
        if (std::holds_alternative<clipboard_message::Write>(m)) log("the clipboard refused a copy: no clipboard");
        drop(m);
        continue;
      }
      if (std::holds_alternative<clipboard_message::Clear>(m)) {
        sel->clear();
        own_copy_forget(own);
      } else if (auto* w = std::get_if<clipboard_message::Write>(&m)) {
        OwnCopyMemory next = own;
        own_copy_note_write(next, w->write.content);
        if (sel->write(std::move(w->write.content)))
          own = std::move(next);
        else
          log("the clipboard refused a copy: the selection went elsewhere");
      } else if (auto* r = std::get_if<clipboard_message::Request>(&m)) {
        std::optional<ClipboardContent> content = sel->read(r->read.paste_kind == kPasteRich, kReadLimit);
        // A paste that finds nothing gets no answer.
        if (!content || !r->reply) continue;
        // Foreign HTML leaves the worker only in its safe form.
        if (content->html) {
          std::string safe = clipboard_html_sanitize(*content->html);
          explicit_bzero(content->html->data(), content->html->capacity());
          content->html = std::move(safe);
        }
        // The program's own copy keeps its pills.
        if (own_copy_recognised(own, *content)) content->flag = 1;
        std::function<void()> wake;
        {
          std::lock_guard lock(s.m);
          s.replies.push_back(Reply{std::move(r->reply), std::move(r->read), std::move(*content)});
          wake = s.wake;
        }
        if (wake) wake();
      }
    }
    if (stop) break;
  }
  sel.reset();
  std::lock_guard lock(s.m);
  s.done = true;
  s.done_cv.notify_all();
}

// The thread and its shared part; the last port that goes stops it.
struct Worker {
  std::shared_ptr<Shared> shared;
  std::thread thread;

  ~Worker() {
    {
      std::lock_guard lock(shared->m);
      shared->stop = true;
    }
    shared->signal();
    std::unique_lock lock(shared->m);
    const bool done = shared->done_cv.wait_for(lock, kStopLimit, [&] { return shared->done; });
    lock.unlock();
    // A thread stuck in a clipboard call is left behind; it holds its own share of the state.
    if (done) thread.join();
    else thread.detach();
    std::lock_guard again(shared->m);
    for (ClipboardMessage& m : shared->queue) drop(m);
    for (Reply& r : shared->replies) clipboard_content_wipe(r.content);
  }
};

std::shared_ptr<Worker> worker_new(std::function<void()> wake) {
  auto w = std::make_shared<Worker>();
  w->shared = std::make_shared<Shared>();
  w->shared->event_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->shared->event_fd < 0) fatal("clipboard worker");
  w->shared->wake = std::move(wake);
  w->thread = std::thread([s = w->shared] { serve(*s); });
  return w;
}

}  // namespace

ClipboardPort x11_clipboard_port(std::function<void(ClipboardReadRequest, ClipboardContent)> reply,
                                 std::function<void()> wake) {
  // Started on first use; the ports share it.
  auto cell = std::make_shared<std::shared_ptr<Worker>>();
  auto ensure = [cell, wake = std::move(wake)]() -> Worker& {
    if (!*cell) *cell = worker_new(wake);
    return **cell;
  };
  ClipboardPort port;
  port.running = [cell] { return *cell != nullptr; };
  port.start = [ensure] { (void)ensure(); };
  port.reply = std::move(reply);
  port.send = [ensure](ClipboardMessage m) {
    Shared& s = *ensure().shared;
    {
      std::lock_guard lock(s.m);
      if (s.stop) {
        drop(m);
        return false;
      }
      s.queue.push_back(std::move(m));
    }
    s.signal();
    return true;
  };
  port.deliver = [cell] {
    if (!*cell) return;
    std::vector<Reply> replies;
    {
      std::lock_guard lock((*cell)->shared->m);
      replies.swap((*cell)->shared->replies);
    }
    for (Reply& r : replies) r.to(std::move(r.read), std::move(r.content));
  };
  return port;
}

}  // namespace zarn
