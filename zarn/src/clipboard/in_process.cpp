/*
 * Keeps one clipboard content in memory behind a mutex and serves clears, writes and pastes
 * through the `apply` function it hands out. Each message first runs tick, which settles an
 * expired or replaced sensitive copy, so a paste after the deadline no longer finds the secret.
 * How a sensitive copy ends is decided by the ownership machine, which calls back into clear when
 * the content has to go. `version` ties the content to both the owned copy and the pill record. A
 * writer's early release comes in through the registered release target, which takes the same
 * mutex.
 */
#include "zarn/src/clipboard/in_process.h"

#include <string.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "zarn/src/clipboard/copy_release.h"
#include "zarn/src/clipboard/html_sanitize.h"
#include "zarn/src/clipboard/own_copy.h"
#include "zarn/src/clipboard/ownership.h"
#include "zarn/src/clipboard/x11_selection.h"

namespace zarn {
namespace {

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The methods take no lock on `m` themselves: the callers in `apply` and in the release target
// hold it, and it is not recursive.
struct InProcessClipboard : std::enable_shared_from_this<InProcessClipboard> {
  std::mutex m;
  CopyOwnership ownership = copy_ownership_new();
  std::optional<ClipboardContent> content;
  std::optional<std::string> failure_text;  // while set, every write fails with it
  uint64_t version = 0;                      // bumped whenever the content is replaced or cleared
  uint64_t pills_version = 0;                // the version the pill record was written at
  ClipboardClock clock;

  bool has_other_flavour() const {
    return content && (!content->files.empty() || content->html || content->rtf || content->png);
  }

  // Both version and text hash must match. The hash is comparable because it is made with the same
  // key as at the write.
  bool still_ours() const {
    const std::optional<OwnedCopy>& o = ownership.owned;
    if (!o || o->version != version || !content) return false;
    // An empty text beside a picture or files is not the secret we copied.
    if (content->text.empty() && has_other_flavour()) return false;
    return own_copy_text_hash(ownership.pills, content->text) == o->text_hash;
  }

  void drop_content() {
    if (content) clipboard_content_wipe(*content);
    content.reset();
    // The bump makes any owned copy or pill record of the old content recognisably stale.
    ++version;
  }

  bool clear() {
    drop_content();
    return true;  // a clear in memory never fails
  }

  // When the machine asks for a clear, clear() runs while the copy is still owned; the result
  // stepped afterwards is what ends it.
  void run(ClipboardEvent e) {
    clipboard_machine_run(ownership, std::move(e), [this] { return clear(); });
  }

  void tick(double now) {
    if (ownership.pills.last && pills_version != version) own_copy_forget(ownership.pills);
    if (ownership.timer && ownership.timer->deadline <= now) {
      // A timer can outlive its copy, since losing a copy does not stop it. The generation tells
      // whether the copy owned now is the one it was set for.
      const uint32_t generation = ownership.timer->generation;
      ownership.timer.reset();
      if (ownership.owned && ownership.owned->generation == generation) {
        run(clipboard_event::Expired{generation, still_ours()});
        // Expired ends the copy in either case, as Cleared or as Done, so nothing is left for the
        // check below.
        return;
      }
    }
    if (ownership.owned && ownership.owned->version != version) run(clipboard_event::Lost{});
  }

  void write(ClipboardWrite w, double now) {
    const std::shared_ptr<CopyStatus> status = w.responder ? w.responder->status : nullptr;
    if (status) {
      std::lock_guard lock(status->m);
      // Released before it was stored: the content is wiped and the clipboard keeps what it had.
      // The status is still Pending here and gets its end when the responder is dropped.
      if (status->released) {
        clipboard_content_wipe(w.content);
        return;
      }
    }
    if (failure_text) {
      if (status) (void)copy_status_update(*status, copy_update::Failed{*failure_text});
      clipboard_content_wipe(w.content);
      return;
    }
    const bool sensitive = w.clear_after.has_value();
    ClipboardContent stored = w.content;
    if (sensitive) {
      // The secret goes on alone.
      ClipboardContent only;
      only.text = stored.text;
      clipboard_content_wipe(stored);
      stored = std::move(only);
    }
    if (content) clipboard_content_wipe(*content);
    content = std::move(stored);
    ++version;
    // This must come before the Armed update below. If the same status is written twice, the end
    // of the first copy would otherwise overwrite the new Armed state with Done.
    run(clipboard_event::Lost{});
    if (!sensitive) {
      own_copy_note_write(ownership.pills, *content);
      pills_version = version;
    } else {
      // Only the record of pills goes; the hash key stays and is used for this copy's text just
      // below.
      own_copy_forget(ownership.pills);
    }
    if (sensitive && status) {
      (void)copy_status_update(*status, copy_update::Armed{});
      clipboard_event::Wrote wrote;
      wrote.deadline = copy_deadline(now, std::chrono::duration<double>(*w.clear_after).count());
      wrote.status = status;
      wrote.text_hash = own_copy_text_hash(ownership.pills, content->text);
      wrote.version = version;
      run(std::move(wrote));
      // The target holds the clipboard weakly, so a registered release does not keep it alive.
      copy_release_target_set(status, [to = weak_from_this()](std::shared_ptr<CopyStatus> released) {
        const std::shared_ptr<InProcessClipboard> board = to.lock();
        if (!board) return;
        std::lock_guard lock(board->m);
        board->tick(board->clock());
        board->release(released);
      });
      bool released = false;
      {
        std::lock_guard lock(status->m);
        released = status->released;
      }
      // A release made after Armed but before the target was registered found nobody to call, so
      // the flag is read once more. One made later waits for `m`; if both happen, the second finds
      // no owned copy and does nothing.
      if (released) release(status);
    }
    clipboard_content_wipe(w.content);
  }

  // The writer ends its copy early.
  void release(const std::shared_ptr<CopyStatus>& status) {
    const std::optional<OwnedCopy>& o = ownership.owned;
    if (status) {
      // A release of a copy that has since been replaced must not touch the newer content.
      if (!o || o->status.lock() != status) return;
      // The status can read Failed while its earlier copy is still held, when a later write with
      // the same status failed. If that copy is still there it is cleared and the status ends
      // Cleared; if not, the failure stays readable.
      if (copy_status_state(*status).kind == CopyStateKind::Failed) {
        if (still_ours()) {
          clear();
          own_copy_forget(ownership.pills);
          run(clipboard_event::ReleasedCleared{});
        }
        return;
      }
    }
    run(clipboard_event::ReleaseCheck{still_ours()});
  }

  std::optional<ClipboardContent> paste_reply(uint8_t kind) {
    if (kind == kPastePlain) {
      // An empty text beside other flavours means there is no text to paste, whereas an empty text
      // alone is answered as an empty paste.
      if (!content || (content->text.empty() && has_other_flavour())) return std::nullopt;
      ClipboardContent reply;
      reply.text = content->text;
      return reply;
    }
    if (!content) return std::nullopt;
    ClipboardContent reply;
    reply.text = content->text;
    reply.html = content->html;
    reply.rtf = content->rtf;
    if (kind == kPasteAll) {
      reply.files = content->files;
      reply.png = content->png;
    } else if (reply.text.empty() && !reply.html && !reply.rtf && has_other_flavour()) {
      return std::nullopt;
    }
    if (reply.html) {
      std::string safe = clipboard_html_sanitize(*reply.html);
      // This is the reply's own copy of the HTML; the stored content keeps its HTML as written.
      explicit_bzero(reply.html->data(), reply.html->capacity());
      reply.html = std::move(safe);
    }
    // Recognition runs on the sanitised HTML while the record was made from the HTML as written,
    // so the pills must come through the sanitiser unchanged to match.
    if (pills_version == version && own_copy_recognised(ownership.pills, reply)) reply.flag = 1;
    return reply;
  }
};

}  // namespace

std::shared_ptr<OwnClipboard> in_process_clipboard(ClipboardDeliver deliver, ClipboardClock clock) {
  auto board = std::make_shared<InProcessClipboard>();
  // The default clock is steady, so setting the system time does not shift a deadline.
  board->clock = clock ? std::move(clock) : ClipboardClock(monotonic_seconds);
  auto own = std::make_shared<OwnClipboard>();
  own->apply = [board, deliver = std::move(deliver)](ClipboardMessage m) {
    std::unique_lock lock(board->m);
    board->tick(board->clock());
    if (std::holds_alternative<clipboard_message::Clear>(m)) {
      // A sensitive copy of ours ends Cleared; the clipboard is emptied either way.
      if (board->ownership.owned) board->release(nullptr);
      if (board->content) board->clear();
      own_copy_forget(board->ownership.pills);
    } else if (auto* w = std::get_if<clipboard_message::Write>(&m)) {
      board->write(std::move(w->write), board->clock());
    } else if (auto* r = std::get_if<clipboard_message::Request>(&m)) {
      // A paste that finds nothing gets no answer.
      std::optional<ClipboardContent> reply = board->paste_reply(r->read.paste_kind);
      // The callbacks run unlocked, because one that sends another message or releases a copy
      // would lock `m` again.
      lock.unlock();
      if (!reply) return;
      if (r->reply) return r->reply(std::move(r->read), std::move(*reply));
      if (deliver) deliver(std::move(r->read), std::move(*reply));
    }
  };
  return own;
}

}  // namespace zarn
