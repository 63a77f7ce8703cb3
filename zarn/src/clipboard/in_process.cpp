#include "zarn/src/clipboard/in_process.h"

#include <string.h>

#include <optional>
#include <utility>

#include "zarn/src/clipboard/html_sanitize.h"
#include "zarn/src/clipboard/own_copy.h"
#include "zarn/src/clipboard/x11_selection.h"

namespace zarn {

std::shared_ptr<OwnClipboard> in_process_clipboard(ClipboardDeliver deliver) {
  auto held = std::make_shared<std::optional<ClipboardContent>>();
  auto own = std::make_shared<OwnClipboard>();
  auto memory = std::make_shared<OwnCopyMemory>(own_copy_memory_new());
  own->apply = [held, deliver = std::move(deliver), memory](ClipboardMessage m) {
    std::optional<ClipboardContent>& c = *held;
    if (std::holds_alternative<clipboard_message::Clear>(m)) {
      if (c) clipboard_content_wipe(*c);
      c.reset();
      own_copy_forget(*memory);
    } else if (auto* w = std::get_if<clipboard_message::Write>(&m)) {
      if (c) clipboard_content_wipe(*c);
      c = std::move(w->write.content);
      own_copy_note_write(*memory, *c);
    } else if (auto* r = std::get_if<clipboard_message::Request>(&m)) {
      // A paste that finds nothing gets no answer.
      if (!c) return;
      ClipboardContent reply;
      reply.text = c->text;
      if (r->read.paste_kind != kPastePlain) {
        if (c->html) reply.html = clipboard_html_sanitize(*c->html);
        reply.files = c->files;
        if (own_copy_recognised(*memory, reply)) reply.flag = 1;
      }
      if (r->reply) return r->reply(std::move(r->read), std::move(reply));
      if (deliver) deliver(std::move(r->read), std::move(reply));
    }
  };
  return own;
}

}  // namespace zarn
