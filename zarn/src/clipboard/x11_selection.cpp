/*
 * Owns, serves and reads the CLIPBOARD selection over one xcb connection and a 1x1 input-only
 * window. A copy handed to `write` stays in `content_` while the selection is held, and `pump`
 * answers other programs from it. With `content_` empty, `read` asks the current owner through a
 * Converter, which has each value put in a property on our window and waits for the event that
 * announces it. Requests that reach us during that wait are held, and `read` answers them before
 * it returns. Nothing here locks, so one thread has to make all the calls.
 */
#include "zarn/src/clipboard/x11_selection.h"

#include <poll.h>
#include <string.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "zarn/src/clipboard/file_uris.h"
#include "zarn/src/clipboard/html_sanitize.h"
#include "zarn/src/clipboard/image.h"

namespace zarn {

struct X11Selection::Impl {
  xcb_connection_t* c = nullptr;
  xcb_window_t win = 0;
  xcb_atom_t clipboard = 0, targets = 0, utf8 = 0, string = 0, text = 0, plain_utf8 = 0, plain = 0, html = 0,
             uri_list = 0, prop = 0, incr = 0, png = 0, password_hint = 0;
  // The server counts its limit in four-byte units: at 65535 units this is 65535 * 4 - 64 = 262076
  // bytes. `put` refuses anything larger, as values are sent whole.
  uint64_t max_bytes = 0;  // the most one property change may carry

  // Runs on the early returns of `open` too: xcb_connect hands back an object even when it fails,
  // and that one must be disconnected as well.
  ~Impl() {
    if (c) xcb_disconnect(c);
  }

  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
  }

  bool text_target(xcb_atom_t t) const {
    return t == utf8 || t == string || t == text || t == plain_utf8 || t == plain;
  }
};

namespace {

// Covers the capacity rather than the size, so bytes an earlier, longer value left past the end
// are zeroed too.
void wipe(std::string& s) {
  explicit_bzero(s.data(), s.capacity());
  s.clear();
}

using EventPtr = std::unique_ptr<xcb_generic_event_t, decltype(&free)>;

// The top bit marks an event sent by another client. SelectionNotify arrives that way, so an
// unmasked comparison would miss it.
uint8_t event_type(const xcb_generic_event_t* e) { return e->response_type & 0x7F; }

}  // namespace

void clipboard_content_wipe(ClipboardContent& c) {
  wipe(c.text);
  if (c.html) wipe(*c.html);
  if (c.rtf) wipe(*c.rtf);
  c.html.reset();
  c.rtf.reset();
  c.files.clear();
  c.png.reset();
}

std::unique_ptr<X11Selection> X11Selection::open() {
  auto impl = std::make_unique<Impl>();
  int screen_index = 0;
  impl->c = xcb_connect(nullptr, &screen_index);
  if (!impl->c || xcb_connection_has_error(impl->c)) return nullptr;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(impl->c));
  for (int i = 0; i < screen_index && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return nullptr;
  impl->win = xcb_generate_id(impl->c);
  // Pieces of a big value are announced by property changes on this window; without this mask
  // `convert` would not see them and would run into its limit.
  const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(impl->c, XCB_COPY_FROM_PARENT, impl->win, it.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, it.data->root_visual, XCB_CW_EVENT_MASK, mask);
  impl->clipboard = impl->atom("CLIPBOARD");
  impl->targets = impl->atom("TARGETS");
  impl->utf8 = impl->atom("UTF8_STRING");
  impl->string = XCB_ATOM_STRING;
  impl->text = impl->atom("TEXT");
  impl->plain_utf8 = impl->atom("text/plain;charset=utf-8");
  impl->plain = impl->atom("text/plain");
  impl->html = impl->atom("text/html");
  impl->uri_list = impl->atom("text/uri-list");
  impl->png = impl->atom("image/png");
  // What clipboard managers read to leave a copy out of their history.
  impl->password_hint = impl->atom("x-kde-passwordManagerHint");
  impl->prop = impl->atom("ZARN_CLIPBOARD");
  impl->incr = impl->atom("INCR");
  // Room for the request's own header.
  impl->max_bytes = uint64_t(xcb_get_maximum_request_length(impl->c)) * 4 - 64;
  xcb_flush(impl->c);
  if (xcb_connection_has_error(impl->c)) return nullptr;
  return std::unique_ptr<X11Selection>(new X11Selection(std::move(impl)));
}

X11Selection::X11Selection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Selection::~X11Selection() {
  if (content_) clipboard_content_wipe(*content_);
}

int X11Selection::fd() const { return xcb_get_file_descriptor(impl_->c); }

namespace {

// Answers one request for our selection, on the requestor's property.
void serve(X11Selection::Impl& x, const std::optional<ClipboardContent>& content, bool sensitive,
           const xcb_selection_request_event_t& r) {
  // Older clients may name no property; the convention is then to use the target's own atom.
  const xcb_atom_t property = r.property == XCB_NONE ? r.target : r.property;
  bool given = false;
  auto put = [&](xcb_atom_t type, std::string_view bytes) {
    if (bytes.size() > x.max_bytes) return;  // too big for one change: refused
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, r.requestor, property, type, 8, uint32_t(bytes.size()),
                        bytes.data());
    given = true;
  };
  if (content && r.selection == x.clipboard) {
    if (r.target == x.targets) {
      std::vector<xcb_atom_t> list = {x.targets};
      // A picture or a file list alone offers no empty text beside it.
      if (!content->text.empty() || (!content->png && content->files.empty()))
        list.insert(list.end(), {x.utf8, x.string, x.text, x.plain_utf8, x.plain});
      if (content->html) list.push_back(x.html);
      if (!content->files.empty()) list.push_back(x.uri_list);
      if (content->png) list.push_back(x.png);
      if (sensitive) list.push_back(x.password_hint);
      xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32,
                          uint32_t(list.size()), list.data());
      given = true;
    } else if (x.text_target(r.target)) {
      // The text targets all get the same bytes and differ only in the type named: TEXT leaves the
      // choice to the owner and is labelled UTF8_STRING, the others keep their own name.
      put(r.target == x.string ? x.string : r.target == x.text ? x.utf8 : r.target, content->text);
    } else if (r.target == x.html && content->html) {
      put(x.html, *content->html);
    } else if (r.target == x.uri_list && !content->files.empty()) {
      std::string list = file_uri_list(content->files);
      put(x.uri_list, list);
    } else if (r.target == x.png && content->png) {
      put(x.png, std::string_view(reinterpret_cast<const char*>(content->png->data()), content->png->size()));
    } else if (r.target == x.password_hint && sensitive) {
      put(x.utf8, "secret");
    }
  }
  // xcb_send_event reads 32 bytes, more than the notify struct holds, so the struct is copied into
  // a zeroed buffer of that size.
  std::array<char, 32> buf{};
  xcb_selection_notify_event_t n{};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = r.time;
  n.requestor = r.requestor;
  n.selection = r.selection;
  n.target = r.target;
  // The notify goes out in either case, as the requestor waits for it; XCB_NONE tells it that the
  // request was refused.
  n.property = given ? property : XCB_NONE;
  memcpy(buf.data(), &n, sizeof n);
  xcb_send_event(x.c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, buf.data());
  xcb_flush(x.c);
}

}  // namespace

void X11Selection::pump() {
  // Never blocks: it takes the events already at hand. Kinds other than these two, such as a reply
  // that came after its limit, are dropped.
  while (xcb_generic_event_t* raw = xcb_poll_for_event(impl_->c)) {
    EventPtr e(raw, &free);
    const uint8_t t = event_type(e.get());
    if (t == XCB_SELECTION_REQUEST) {
      serve(*impl_, content_, sensitive_, *reinterpret_cast<xcb_selection_request_event_t*>(e.get()));
    } else if (t == XCB_SELECTION_CLEAR) {
      // Somebody else copied: what we held is no longer on the clipboard.
      if (content_) clipboard_content_wipe(*content_);
      content_.reset();
    }
  }
}

bool X11Selection::write(ClipboardContent content, bool sensitive) {
  if (content_) clipboard_content_wipe(*content_);
  content_ = std::move(content);
  sensitive_ = sensitive;
  xcb_set_selection_owner(impl_->c, impl_->win, impl_->clipboard, XCB_CURRENT_TIME);
  // Setting the owner has no reply of its own, so the server is asked who holds the selection now.
  xcb_get_selection_owner_reply_t* r =
      xcb_get_selection_owner_reply(impl_->c, xcb_get_selection_owner(impl_->c, impl_->clipboard), nullptr);
  const bool ours = r && r->owner == impl_->win;
  free(r);
  // A refused copy is not kept, because `owned` and `held_text` go by `content_` alone. The
  // previous copy is gone by then too.
  if (!ours) {
    clipboard_content_wipe(*content_);
    content_.reset();
  }
  return ours;
}

void X11Selection::clear() {
  if (!content_) return;
  clipboard_content_wipe(*content_);
  content_.reset();
  xcb_set_selection_owner(impl_->c, XCB_NONE, impl_->clipboard, XCB_CURRENT_TIME);
  xcb_flush(impl_->c);
}

namespace {

// Fetches values from a selection's owner under one deadline for all conversions: with 2000 ms in
// total, text that takes 1500 ms leaves 500 ms for the rest.
struct Converter {
  X11Selection::Impl& x;
  std::chrono::steady_clock::time_point deadline;

  // The next event, serving requests for our own selection meanwhile; null at the limit.
  EventPtr next(uint8_t want) {
    for (;;) {
      // The queue is emptied before each poll, since xcb may have read events while it waited for
      // a reply, and those no longer make the descriptor readable.
      while (xcb_generic_event_t* raw = xcb_poll_for_event(x.c)) {
        EventPtr e(raw, &free);
        if (event_type(e.get()) == want) return e;
        if (event_type(e.get()) == XCB_SELECTION_REQUEST || event_type(e.get()) == XCB_SELECTION_CLEAR) {
          // Put back for the pump: handled there with our content.
          handle_other(std::move(e));
        }
      }
      if (xcb_connection_has_error(x.c)) return EventPtr(nullptr, &free);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Less than a millisecond left counts as zero and ends the wait. A negative timeout must not
      // reach poll, which would then wait forever.
      if (left.count() <= 0) return EventPtr(nullptr, &free);
      pollfd p{xcb_get_file_descriptor(x.c), POLLIN, 0};
      (void)poll(&p, 1, int(left.count()));
    }
  }

  std::vector<EventPtr> others;
  xcb_atom_t selection = XCB_NONE;  // none: the clipboard
  void handle_other(EventPtr e) { others.push_back(std::move(e)); }

  // Reads the whole property and deletes it in the same request. In a piecewise transfer that
  // deletion is what tells the owner to send the next piece.
  std::optional<std::string> property_value(bool& incremental) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 1, x.win, x.prop, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr);
    if (!r) return std::nullopt;
    incremental = r->type == x.incr;
    std::string out(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
    free(r);
    return out;
  }

  std::optional<std::string> convert(xcb_atom_t target) {
    // Removes what an earlier conversion may have left, so that it is not taken for this one's
    // answer.
    xcb_delete_property(x.c, x.win, x.prop);
    xcb_convert_selection(x.c, x.win, selection != XCB_NONE ? selection : x.clipboard, target, x.prop, XCB_CURRENT_TIME);
    xcb_flush(x.c);
    EventPtr e = next(XCB_SELECTION_NOTIFY);
    if (!e) return std::nullopt;
    const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e.get());
    if (n->property == XCB_NONE) return std::nullopt;
    bool incremental = false;
    std::optional<std::string> value = property_value(incremental);
    xcb_flush(x.c);
    if (!value || !incremental) return value;
    // A big value comes in pieces, each announced by a new value of the property; an empty
    // piece ends it.
    wipe(*value);
    std::string all;
    for (;;) {
      EventPtr p = next(XCB_PROPERTY_NOTIFY);
      // Time ran out between pieces: what came so far is thrown away rather than returned cut
      // short.
      if (!p) {
        wipe(all);
        return std::nullopt;
      }
      const auto* pn = reinterpret_cast<const xcb_property_notify_event_t*>(p.get());
      // Our own deletions raise this event too, with another state, and must not be read as
      // pieces.
      if (pn->window != x.win || pn->atom != x.prop || pn->state != XCB_PROPERTY_NEW_VALUE) continue;
      std::optional<std::string> piece = property_value(incremental);
      xcb_flush(x.c);
      if (!piece || piece->empty()) return all;
      all.append(*piece);
      wipe(*piece);
    }
  }
};

}  // namespace

std::optional<ClipboardContent> X11Selection::read(bool html, std::chrono::milliseconds limit, bool every) {
  // Asking ourselves would wait out the limit, as `next` only sets our own requests aside. The
  // copy is whole, whatever `html` and `every` say.
  if (content_) {
    ClipboardContent copy = *content_;
    return copy;
  }
  Converter conv{*impl_, std::chrono::steady_clock::now() + limit, {}};
  ClipboardContent out;
  std::optional<std::string> text = conv.convert(impl_->utf8);
  if (!text) text = conv.convert(impl_->string);
  if (html) {
    if (std::optional<std::string> h = conv.convert(impl_->html)) {
      // Formatting beyond the cap is left out rather than cut: the paste keeps the plain text.
      if (!h->empty() && h->size() <= kHtmlMaxBytes)
        out.html = std::move(*h);
      else
        wipe(*h);
    }
  }
  if (every)
    if (std::optional<std::string> p = conv.convert(impl_->png)) {
      const auto* b = reinterpret_cast<const uint8_t*>(p->data());
      // Bytes that do not pass as a PNG are left out; those that pass are kept as they came.
      if (clipboard_image_from_png(std::span(b, p->size()))) out.png = std::vector<uint8_t>(b, b + p->size());
    }
  // Every flavour is read for such a paste, the files a file manager copied among them.
  if (every)
    if (std::optional<std::string> list = conv.convert(impl_->uri_list)) out.files = file_uri_paths(*list);
  // Requests that came while we waited are answered now (we own nothing, so each is refused).
  for (EventPtr& e : conv.others)
    if (event_type(e.get()) == XCB_SELECTION_REQUEST)
      serve(*impl_, content_, sensitive_, *reinterpret_cast<xcb_selection_request_event_t*>(e.get()));
  // Empty text still counts as an answer; none is returned only when no conversion gave anything
  // usable.
  if (!text && !out.html && !out.png && out.files.empty()) return std::nullopt;
  if (text) out.text = std::move(*text);
  return out;
}

// Goes to the selection's owner without looking at `content_`, and returns the bytes as they came.
std::optional<std::string> X11Selection::read_selection(const std::string& selection, const std::string& target,
                                                       std::chrono::milliseconds limit) {
  Converter conv{*impl_, std::chrono::steady_clock::now() + limit, {}};
  conv.selection = impl_->atom(selection.c_str());
  return conv.convert(impl_->atom(target.c_str()));
}

}  // namespace zarn
