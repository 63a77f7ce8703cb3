#pragma once
// The clipboard work a window's handlers leave behind and where it goes: a clear, a copy to
// store, the paste to read and further reads, in that order, to the clipboard worker or to a
// clipboard the runtime carries itself. A read names the element its content is for and how
// that element takes it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/clipboard/content.h"
#include "zarn/src/clipboard/notifier.h"

namespace zarn {

struct ClipboardRead;  // a handler's clipboard read with the callback that waits for it

// 0 plain text, 1 an editable field that is not secure, 2 a target that takes rich text, 3 the
// window's own paste handler, which takes every flavour (pictures and files too).
inline constexpr uint8_t kPastePlain = 0;
inline constexpr uint8_t kPasteField = 1;
inline constexpr uint8_t kPasteRich = 2;
inline constexpr uint8_t kPasteAll = 3;

struct ClipboardReadRequest {
  std::optional<std::string> target_key;  // none: the focused element, else the root content
  uint8_t paste_kind = kPastePlain;
  std::shared_ptr<ClipboardRead> waiting;  // a handler's read with its callback, when it is one
};

namespace clipboard_message {
struct Clear {};
struct Write {
  ClipboardWrite write;
  std::optional<ClipboardNotifier> notifier;  // the writing window's: woken as the copy's status moves on
};
// Answered through `reply`, which brings the content back to the asking window.
struct Request {
  ClipboardReadRequest read;
  std::function<void(ClipboardReadRequest, ClipboardContent)> reply;
};
}  // namespace clipboard_message

using ClipboardMessage = std::variant<clipboard_message::Clear, clipboard_message::Write, clipboard_message::Request>;

// The clipboard worker's side, as a window host reaches it. `send` answers false when the worker
// is gone (the message is dropped); `start` starts it on first use.
struct ClipboardPort {
  std::function<bool()> running;
  std::function<void()> start;
  std::function<bool(ClipboardMessage)> send;
  std::function<void(ClipboardReadRequest, ClipboardContent)> reply;
  // For a worker on a thread of its own: hands the replies that came back to `reply`, on the
  // UI thread. Empty for a port that replies at once.
  std::function<void()> deliver;
};

// A clipboard held by the runtime itself (tests and tool runs): it takes every message at once.
struct OwnClipboard {
  std::function<void(ClipboardMessage)> apply;
};

// What a window's runtime holds for the clipboard until the host flushes it.
struct ClipboardPending {
  bool clear = false;
  std::optional<ClipboardWrite> write;
  std::optional<ClipboardReadRequest> read;
  std::vector<ClipboardReadRequest> queue;
  std::shared_ptr<OwnClipboard> own;
  std::optional<ClipboardNotifier> notifier;  // the window's, given to its writes
};

}  // namespace zarn
