#include "zarn/src/clipboard/worker.h"

#include <poll.h>
#include <string.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn/src/clipboard/copy_release.h"
#include "zarn/src/clipboard/html_sanitize.h"
#include "zarn/src/clipboard/own_copy.h"
#include "zarn/src/clipboard/ownership.h"
#include "zarn/src/clipboard/wayland_selection.h"
#include "zarn/src/clipboard/x11_selection.h"

namespace zarn {
namespace {

using namespace std::chrono_literals;

// How long a paste waits for another program to hand over its content.
constexpr auto kReadLimit = 2000ms;
// Stopping never holds up the program's exit longer than this.
constexpr auto kStopLimit = 250ms;
// How long the check whether our secret is still on the clipboard waits for another owner.
constexpr auto kCheckLimit = 200ms;
constexpr std::string_view kOccupied = "The native clipboard is not accessible due to being held by another party.";

struct Reply {
  std::function<void(ClipboardReadRequest, ClipboardContent)> to;
  ClipboardReadRequest read;
  ClipboardContent content;
  bool ask_ui = false;  // nothing came: the UI thread's own clipboard is asked for the text
};

// Shared by the thread and the ports; the thread keeps it alive if it has to be left behind.
struct Shared {
  std::mutex m;
  std::condition_variable done_cv;
  std::deque<ClipboardMessage> queue;
  std::vector<std::shared_ptr<CopyStatus>> releases;  // writers ending their copies early
  std::vector<Reply> replies;
  bool stop = false;
  bool done = false;
  int event_fd = -1;
  std::function<void()> wake;
  bool ui_text = false;  // a paste that finds nothing is asked of the UI thread's clipboard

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

// Around the wait for the next request: xcb reads events only when asked; on Wayland the
// connection is SDL's too, and its reads are shared between the threads.
void wait_begin(X11Selection& s) { s.pump(); }
void wait_end(X11Selection& s, bool) { s.pump(); }
void wait_begin(WaylandSelection& s) { s.before_wait(); }
void wait_end(WaylandSelection& s, bool readable) { s.after_wait(readable); }

// What the worker keeps for the clipboard: the connection, opened by the first request that
// needs it, and the sensitive copy it owns.
template <class Sel>
struct Board {
  std::unique_ptr<Sel> sel;
  CopyOwnership own = copy_ownership_new();
  std::weak_ptr<Shared> shared;  // where an armed copy's release is sent

  static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

  bool still_ours() {
    if (!own.owned || !sel) return false;
    if (const std::string* held = sel->held_text()) return own_copy_text_hash(own.pills, *held) == own.owned->text_hash;
    // Somebody else holds the clipboard now; it is still our copy only if it is the same text.
    std::optional<ClipboardContent> c = sel->read(false, kCheckLimit);
    if (!c) return false;
    const bool same = own_copy_text_hash(own.pills, c->text) == own.owned->text_hash;
    clipboard_content_wipe(*c);
    return same;
  }

  void run(ClipboardEvent e) {
    clipboard_machine_run(own, std::move(e), [this] {
      sel->clear();
      return !sel->owned();
    });
  }

  // The deadline passed, or the clipboard changed under the copy we own.
  void tick() {
    if (own.timer && own.timer->deadline <= now()) {
      const uint32_t generation = own.timer->generation;
      own.timer.reset();
      if (own.owned && own.owned->generation == generation) {
        run(clipboard_event::Expired{generation, still_ours()});
        return;
      }
    }
    if (own.owned && !still_ours()) run(clipboard_event::Lost{});
  }

  // How long the wait for the next request may be: forever, unless a copy is owned.
  int wait_ms() const {
    if (!own.owned) return -1;
    double wait = 1.0;
    if (own.timer) wait = std::min(wait, std::max(0.0, own.timer->deadline - now()));
    return int(std::ceil(wait * 1000));
  }

  // The writer ends its copy early: taken off while still ours; a failed copy still on the
  // clipboard is cleared directly.
  void release(const std::shared_ptr<CopyStatus>& status) {
    if (!own.owned || own.owned->status.lock() != status) return;
    if (copy_status_state(*status).kind == CopyStateKind::Failed) {
      if (!still_ours()) return;
      sel->clear();
      if (still_ours()) return;
      own_copy_forget(own.pills);
      run(clipboard_event::ReleasedCleared{});
      return;
    }
    run(clipboard_event::ReleaseCheck{still_ours()});
  }

  void write(ClipboardWrite& w, const std::optional<ClipboardNotifier>& notifier) {
    const std::shared_ptr<CopyStatus> status = w.responder ? w.responder->status : nullptr;
    if (status) {
      std::lock_guard lock(status->m);
      if (status->released) return;
    }
    const bool sensitive = w.clear_after.has_value();
    ClipboardContent content;
    if (sensitive) {
      content.text = w.content.text;  // the secret goes on alone
    } else {
      content = w.content;
    }
    std::string text = content.text;
    OwnCopyMemory next = own.pills;
    if (!sensitive) own_copy_note_write(next, content);
    if (!sel->write(std::move(content), sensitive)) {
      log("the clipboard refused a copy: the selection went elsewhere");
      if (status) (void)copy_status_update(*status, copy_update::Failed{std::string(kOccupied)});
      if (notifier) clipboard_notify(*notifier);
      return;
    }
    run(clipboard_event::Lost{});
    if (!sensitive) {
      own.pills = std::move(next);
      return;
    }
    own_copy_forget(own.pills);
    if (!status) return;
    (void)copy_status_update(*status, copy_update::Armed{});
    clipboard_event::Wrote wrote;
    wrote.deadline = copy_deadline(now(), std::chrono::duration<double>(*w.clear_after).count());
    wrote.status = status;
    wrote.notifier = notifier;
    wrote.text_hash = own_copy_text_hash(own.pills, text);
    explicit_bzero(text.data(), text.capacity());
    run(std::move(wrote));
    copy_release_target_set(status, [to = shared](std::shared_ptr<CopyStatus> released) {
      const std::shared_ptr<Shared> s = to.lock();
      if (!s) return;
      {
        std::lock_guard lock(s->m);
        if (s->stop) return;
        s->releases.push_back(std::move(released));
      }
      s->signal();
    });
    // Released while it was being written.
    bool released = false;
    {
      std::lock_guard lock(status->m);
      released = status->released;
    }
    if (released) release(status);
  }
};

template <class Sel>
void serve(const std::shared_ptr<Shared>& shared, const std::function<std::unique_ptr<Sel>()>& open, bool open_at_start) {
  pthread_setname_np(pthread_self(), "zarn-clipboard");
  Shared& s = *shared;
  Board<Sel> b;
  b.shared = shared;
  // On Wayland offers come only while the window has the keyboard: the data device is made
  // with the window, not at the first paste.
  if (open_at_start) b.sel = open();
  for (;;) {
    // Events already read while waiting for a reply would not wake the poll.
    if (b.sel) wait_begin(*b.sel);
    pollfd fds[2] = {{s.event_fd, POLLIN, 0}, {b.sel ? b.sel->fd() : -1, POLLIN, 0}};
    (void)poll(fds, b.sel ? 2 : 1, b.wait_ms());
    if (fds[0].revents & POLLIN) {
      uint64_t n = 0;
      (void)!::read(s.event_fd, &n, sizeof n);
    }
    if (b.sel) {
      wait_end(*b.sel, fds[1].revents & POLLIN);
      b.tick();
    }
    std::deque<ClipboardMessage> work;
    std::vector<std::shared_ptr<CopyStatus>> releases;
    bool stop = false;
    {
      std::lock_guard lock(s.m);
      work.swap(s.queue);
      releases.swap(s.releases);
      stop = s.stop;
    }
    // A release is sent only for a copy this worker armed, after its write.
    if (b.sel && !stop)
      for (const std::shared_ptr<CopyStatus>& r : releases) b.release(r);
    for (ClipboardMessage& m : work) {
      if (stop) {
        drop(m);
        continue;
      }
      // The connection is opened by the first request that needs it, and tried again later.
      if (!b.sel) b.sel = open();
      if (!b.sel) {
        if (auto* w = std::get_if<clipboard_message::Write>(&m)) {
          log("the clipboard refused a copy: no clipboard");
          if (w->write.responder) (void)copy_status_update(*w->write.responder->status, copy_update::Failed{"no clipboard"});
          if (w->notifier) clipboard_notify(*w->notifier);
        }
        drop(m);
        continue;
      }
      if (std::holds_alternative<clipboard_message::Clear>(m)) {
        if (b.own.owned) b.run(clipboard_event::ReleaseCheck{b.still_ours()});
        b.sel->clear();
        own_copy_forget(b.own.pills);
      } else if (auto* w = std::get_if<clipboard_message::Write>(&m)) {
        b.write(w->write, w->notifier);
        drop(m);
      } else if (auto* r = std::get_if<clipboard_message::Request>(&m)) {
        std::optional<ClipboardContent> content =
            b.sel->read(r->read.paste_kind == kPasteRich || r->read.paste_kind == kPasteAll, kReadLimit,
                        r->read.paste_kind == kPasteAll);
        // A paste that finds nothing gets no answer, unless the UI thread has a clipboard of its
        // own to ask.
        if (!content && s.ui_text && r->reply) {
          std::function<void()> wake;
          {
            std::lock_guard lock(s.m);
            s.replies.push_back(Reply{std::move(r->reply), std::move(r->read), {}, true});
            wake = s.wake;
          }
          if (wake) wake();
        }
        if (!content || !r->reply) continue;
        // Foreign HTML leaves the worker only in its safe form.
        if (content->html) {
          std::string safe = clipboard_html_sanitize(*content->html);
          explicit_bzero(content->html->data(), content->html->capacity());
          content->html = std::move(safe);
        }
        // The program's own copy keeps its pills.
        if (own_copy_recognised(b.own.pills, *content)) content->flag = 1;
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
  // A secret still on the clipboard does not outlive the program.
  if (b.sel && b.own.owned) b.run(clipboard_event::ReleaseCheck{b.still_ours()});
  b.sel.reset();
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

template <class Sel>
std::shared_ptr<Worker> worker_new(std::function<void()> wake, std::function<std::unique_ptr<Sel>()> open,
                                   bool open_at_start, bool ui_text) {
  auto w = std::make_shared<Worker>();
  w->shared = std::make_shared<Shared>();
  w->shared->ui_text = ui_text;
  w->shared->event_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->shared->event_fd < 0) fatal("clipboard worker");
  w->shared->wake = std::move(wake);
  w->thread = std::thread([s = w->shared, open = std::move(open), open_at_start] { serve<Sel>(s, open, open_at_start); });
  return w;
}

template <class Sel>
ClipboardPort worker_port(std::function<void(ClipboardReadRequest, ClipboardContent)> reply, std::function<void()> wake,
                          std::function<std::unique_ptr<Sel>()> open, bool open_at_start,
                          std::function<std::optional<std::string>()> ui_text = {}) {
  // Started on first use; the ports share it.
  auto cell = std::make_shared<std::shared_ptr<Worker>>();
  auto ensure = [cell, wake = std::move(wake), open = std::move(open), open_at_start, asks = bool(ui_text)]() -> Worker& {
    if (!*cell) *cell = worker_new<Sel>(wake, open, open_at_start, asks);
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
  port.deliver = [cell, ui_text = std::move(ui_text)]() -> size_t {
    if (!*cell) return 0;
    std::vector<Reply> replies;
    {
      std::lock_guard lock((*cell)->shared->m);
      replies.swap((*cell)->shared->replies);
    }
    size_t given = 0;
    for (Reply& r : replies) {
      if (r.ask_ui) {
        std::optional<std::string> text = ui_text ? ui_text() : std::nullopt;
        if (!text || text->empty()) continue;
        r.content.text = std::move(*text);
      }
      r.to(std::move(r.read), std::move(r.content));
      ++given;
    }
    return given;
  };
  return port;
}

}  // namespace

ClipboardPort x11_clipboard_port(std::function<void(ClipboardReadRequest, ClipboardContent)> reply,
                                 std::function<void()> wake) {
  return worker_port<X11Selection>(std::move(reply), std::move(wake), [] { return X11Selection::open(); }, false);
}

ClipboardPort wayland_clipboard_port(std::shared_ptr<const std::atomic<wl_display*>> display,
                                     std::function<void(ClipboardReadRequest, ClipboardContent)> reply,
                                     std::function<void()> wake, std::function<std::optional<std::string>()> ui_text) {
  auto open = [display] { return WaylandSelection::open(display->load()); };
  return worker_port<WaylandSelection>(std::move(reply), std::move(wake), std::move(open), true, std::move(ui_text));
}

}  // namespace zarn
