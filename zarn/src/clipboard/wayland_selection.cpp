#include "zarn/src/clipboard/wayland_selection.h"

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string_view>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn/src/clipboard/file_uris.h"
#include "zarn/src/clipboard/html_sanitize.h"
#include "zarn/src/clipboard/image.h"
#include "zarn/src/clipboard/wayland_client.h"
#include "zarn/src/clipboard/x11_selection.h"

namespace zarn {

namespace wayland_board {

// The text flavours, the best first, as X11 programs and toolkits name them.
constexpr std::array<std::string_view, 5> kTextTypes = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING",
                                                        "TEXT"};
constexpr std::string_view kHtml = "text/html", kUriList = "text/uri-list", kPng = "image/png";
// What clipboard managers read to leave a copy out of their history.
constexpr std::string_view kPasswordHint = "x-kde-passwordManagerHint";
// The most a read takes of one flavour: the picture's cap with room to spare.
constexpr size_t kReadCap = 64ull << 20;
// How long another program may take to read our copy.
constexpr auto kSendLimit = std::chrono::milliseconds(2000);

void wipe(std::string& s) {
  explicit_bzero(s.data(), s.capacity());
  s.clear();
}

struct Offer {
  wl_proxy* proxy = nullptr;
  std::vector<std::string> types;
  bool has(std::string_view t) const {
    for (const std::string& x : types)
      if (x == t) return true;
    return false;
  }
};

// Writes all of `bytes` to a reader's pipe, giving up at the limit.
void send_all(int fd, std::string_view bytes) {
  (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + kSendLimit;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd, POLLOUT, 0};
    (void)poll(&p, 1, int(left.count()));
  }
}

}  // namespace wayland_board

using namespace wayland_board;

struct WaylandSelection::Impl {
  const WaylandClient* wl = nullptr;
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  wl_proxy* wrapper = nullptr;  // the display, its requests on our queue
  wl_proxy* registry = nullptr;
  wl_proxy* seat = nullptr;
  wl_proxy* manager = nullptr;
  wl_proxy* keyboard = nullptr;
  wl_proxy* pointer = nullptr;
  wl_proxy* device = nullptr;
  uint32_t seat_caps = 0;
  // The newest serial of the input the compositor sent us: a selection is set with it.
  uint32_t serial = 0;
  std::map<wl_proxy*, std::unique_ptr<Offer>> offers;
  wl_proxy* selection = nullptr;  // the current selection's offer, when it isn't ours
  wl_proxy* source = nullptr;     // ours, while it is the selection
  std::optional<ClipboardContent> content;
  bool sensitive = false;
  bool prepared = false;

  ~Impl();

  uint32_t version(wl_proxy* p) const { return wl->proxy_get_version(p); }

  void drop_offer(wl_proxy* p) {
    if (!p) return;
    offers.erase(p);
    wl->proxy_marshal_flags(p, 2, nullptr, version(p), kWaylandMarshalDestroy);
  }

  void drop_source() {
    if (source) wl->proxy_marshal_flags(source, 1, nullptr, version(source), kWaylandMarshalDestroy);
    source = nullptr;
    if (content) clipboard_content_wipe(*content);
    content.reset();
  }

  // The bytes our copy gives for a flavour; none for one it doesn't offer.
  std::optional<std::string> flavour(std::string_view type) const {
    if (!content) return std::nullopt;
    for (std::string_view t : kTextTypes)
      if (t == type) return content->text;
    if (type == kHtml && content->html) return *content->html;
    if (type == kUriList && !content->files.empty()) return file_uri_list(content->files);
    if (type == kPng && content->png) return std::string(content->png->begin(), content->png->end());
    if (type == kPasswordHint && sensitive) return std::string("secret");
    return std::nullopt;
  }

  // One flavour of the selection's offer, read from its owner through a pipe.
  std::optional<std::string> receive(wl_proxy* offer, std::string_view type, std::chrono::steady_clock::time_point deadline) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const std::string t(type);
    wl->proxy_marshal_flags(offer, 1, nullptr, version(offer), 0, t.c_str(), fds[1]);
    close(fds[1]);
    wl->display_flush(display);
    std::string out;
    std::array<char, 16384> buf;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
      const ssize_t n = ::read(fds[0], buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fds[0]);
        explicit_bzero(buf.data(), buf.size());
        if (n < 0) {
          wipe(out);
          return std::nullopt;
        }
        return out;
      }
      if (out.size() + size_t(n) > kReadCap) break;
      out.append(buf.data(), size_t(n));
    }
    close(fds[0]);
    explicit_bzero(buf.data(), buf.size());
    wipe(out);
    return std::nullopt;
  }
};

namespace wayland_board {

using Impl = WaylandSelection::Impl;

void offer_type(void* data, wl_proxy* p, const char* type) {
  auto& x = *static_cast<Impl*>(data);
  if (auto it = x.offers.find(p); it != x.offers.end() && type) it->second->types.emplace_back(type);
}
void offer_actions(void*, wl_proxy*, uint32_t) {}
const WaylandFn kOfferListener[] = {
    wayland_fn(offer_type), wayland_fn(offer_actions), wayland_fn(offer_actions)};

void device_offer(void* data, wl_proxy*, wl_proxy* offer) {
  auto& x = *static_cast<Impl*>(data);
  auto o = std::make_unique<Offer>();
  o->proxy = offer;
  x.offers[offer] = std::move(o);
  x.wl->proxy_add_listener(offer, const_cast<WaylandFn*>(kOfferListener), &x);
}
// A drag over our windows is SDL's to take; an offer it brought here is let go of at once.
void device_enter(void* data, wl_proxy*, uint32_t, wl_proxy*, int32_t, int32_t, wl_proxy* offer) {
  auto& x = *static_cast<Impl*>(data);
  if (offer && offer != x.selection) x.drop_offer(offer);
}
void device_leave(void*, wl_proxy*) {}
void device_motion(void*, wl_proxy*, uint32_t, int32_t, int32_t) {}
void device_drop(void*, wl_proxy*) {}
void device_selection(void* data, wl_proxy*, wl_proxy* offer) {
  auto& x = *static_cast<Impl*>(data);
  if (x.selection && x.selection != offer) x.drop_offer(x.selection);
  x.selection = offer;
}
const WaylandFn kDeviceListener[] = {
    wayland_fn(device_offer), wayland_fn(device_enter), wayland_fn(device_leave),
    wayland_fn(device_motion), wayland_fn(device_drop), wayland_fn(device_selection)};

void source_target(void*, wl_proxy*, const char*) {}
void source_send(void* data, wl_proxy* p, const char* type, int32_t fd) {
  auto& x = *static_cast<Impl*>(data);
  if (p == x.source && type)
    if (std::optional<std::string> bytes = x.flavour(type)) {
      send_all(fd, *bytes);
      wipe(*bytes);
    }
  close(fd);
}
void source_cancelled(void* data, wl_proxy* p) {
  auto& x = *static_cast<Impl*>(data);
  // Somebody else copied: what we held is no longer on the clipboard.
  if (p == x.source) {
    x.drop_source();
  } else {
    x.wl->proxy_marshal_flags(p, 1, nullptr, x.version(p), kWaylandMarshalDestroy);
  }
}
void source_plain(void*, wl_proxy*) {}
void source_action(void*, wl_proxy*, uint32_t) {}
const WaylandFn kSourceListener[] = {
    wayland_fn(source_target), wayland_fn(source_send), wayland_fn(source_cancelled),
    wayland_fn(source_plain), wayland_fn(source_plain), wayland_fn(source_action)};

void note_serial(Impl& x, uint32_t serial) { x.serial = serial; }

void key_map(void*, wl_proxy*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void key_enter(void* data, wl_proxy*, uint32_t serial, wl_proxy*, void*) { note_serial(*static_cast<Impl*>(data), serial); }
void key_leave(void*, wl_proxy*, uint32_t, wl_proxy*) {}
void key_key(void* data, wl_proxy*, uint32_t serial, uint32_t, uint32_t, uint32_t) {
  note_serial(*static_cast<Impl*>(data), serial);
}
void key_modifiers(void*, wl_proxy*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void key_repeat(void*, wl_proxy*, int32_t, int32_t) {}
const WaylandFn kKeyboardListener[] = {
    wayland_fn(key_map), wayland_fn(key_enter), wayland_fn(key_leave), wayland_fn(key_key),
    wayland_fn(key_modifiers), wayland_fn(key_repeat)};

void pointer_enter(void*, wl_proxy*, uint32_t, wl_proxy*, int32_t, int32_t) {}
void pointer_leave(void*, wl_proxy*, uint32_t, wl_proxy*) {}
void pointer_motion(void*, wl_proxy*, uint32_t, int32_t, int32_t) {}
void pointer_button(void* data, wl_proxy*, uint32_t serial, uint32_t, uint32_t, uint32_t) {
  note_serial(*static_cast<Impl*>(data), serial);
}
void pointer_axis(void*, wl_proxy*, uint32_t, uint32_t, int32_t) {}
void pointer_frame(void*, wl_proxy*) {}
void pointer_source(void*, wl_proxy*, uint32_t) {}
void pointer_stop(void*, wl_proxy*, uint32_t, uint32_t) {}
void pointer_discrete(void*, wl_proxy*, uint32_t, int32_t) {}
const WaylandFn kPointerListener[] = {
    wayland_fn(pointer_enter), wayland_fn(pointer_leave), wayland_fn(pointer_motion),
    wayland_fn(pointer_button), wayland_fn(pointer_axis), wayland_fn(pointer_frame),
    wayland_fn(pointer_source), wayland_fn(pointer_stop), wayland_fn(pointer_discrete),
    wayland_fn(pointer_discrete)};

void seat_caps(void* data, wl_proxy*, uint32_t caps) { static_cast<Impl*>(data)->seat_caps = caps; }
void seat_name(void*, wl_proxy*, const char*) {}
const WaylandFn kSeatListener[] = {wayland_fn(seat_caps), wayland_fn(seat_name)};

void registry_global(void* data, wl_proxy* registry, uint32_t name, const char* iface, uint32_t version) {
  auto& x = *static_cast<Impl*>(data);
  const std::string_view i = iface ? iface : "";
  // The first seat is the one SDL takes too.
  if (i == "wl_seat" && !x.seat) {
    const uint32_t v = std::min<uint32_t>(version, 5);
    x.seat = x.wl->proxy_marshal_flags(registry, 0, x.wl->seat, v, 0, name, "wl_seat", v, nullptr);
    x.wl->proxy_add_listener(x.seat, const_cast<WaylandFn*>(kSeatListener), &x);
  } else if (i == "wl_data_device_manager" && !x.manager) {
    const uint32_t v = std::min<uint32_t>(version, 3);
    x.manager = x.wl->proxy_marshal_flags(registry, 0, x.wl->data_device_manager, v, 0, name, "wl_data_device_manager",
                                          v, nullptr);
  }
}
void registry_remove(void*, wl_proxy*, uint32_t) {}
const WaylandFn kRegistryListener[] = {wayland_fn(registry_global), wayland_fn(registry_remove)};

}  // namespace wayland_board

WaylandSelection::Impl::~Impl() {
  if (!wl) return;
  drop_source();
  for (auto it = offers.begin(); it != offers.end();) {
    wl_proxy* p = it->first;
    it = offers.erase(it);
    wl->proxy_marshal_flags(p, 2, nullptr, version(p), kWaylandMarshalDestroy);
  }
  if (device) {
    if (version(device) >= 2) wl->proxy_marshal_flags(device, 2, nullptr, version(device), kWaylandMarshalDestroy);
    else wl->proxy_destroy(device);
  }
  if (keyboard) {
    if (version(keyboard) >= 3) wl->proxy_marshal_flags(keyboard, 0, nullptr, version(keyboard), kWaylandMarshalDestroy);
    else wl->proxy_destroy(keyboard);
  }
  if (pointer) {
    if (version(pointer) >= 3) wl->proxy_marshal_flags(pointer, 1, nullptr, version(pointer), kWaylandMarshalDestroy);
    else wl->proxy_destroy(pointer);
  }
  if (seat) {
    if (version(seat) >= 5) wl->proxy_marshal_flags(seat, 3, nullptr, version(seat), kWaylandMarshalDestroy);
    else wl->proxy_destroy(seat);
  }
  if (manager) wl->proxy_destroy(manager);
  if (registry) wl->proxy_destroy(registry);
  if (wrapper) wl->proxy_wrapper_destroy(wrapper);
  if (prepared) wl->display_cancel_read(display);
  wl->display_flush(display);
  if (queue) wl->event_queue_destroy(queue);
}

std::unique_ptr<WaylandSelection> WaylandSelection::open(wl_display* display) {
  const WaylandClient* wl = display ? wayland_client() : nullptr;
  if (!wl) return nullptr;
  auto x = std::make_unique<Impl>();
  x->wl = wl;
  x->display = display;
  x->queue = wl->display_create_queue(display);
  if (!x->queue) return nullptr;
  x->wrapper = static_cast<wl_proxy*>(wl->proxy_create_wrapper(display));
  if (!x->wrapper) return nullptr;
  wl->proxy_set_queue(x->wrapper, x->queue);
  x->registry = wl->proxy_marshal_flags(x->wrapper, 1, wl->registry, x->version(x->wrapper), 0, nullptr);
  wl->proxy_add_listener(x->registry, const_cast<WaylandFn*>(kRegistryListener), x.get());
  // The globals, then the seat's capabilities.
  if (wl->display_roundtrip_queue(display, x->queue) < 0 || wl->display_roundtrip_queue(display, x->queue) < 0)
    return nullptr;
  if (!x->seat || !x->manager) {
    log("no Wayland clipboard: the compositor offers no " + std::string(x->seat ? "data device manager" : "seat"));
    return nullptr;
  }
  constexpr uint32_t kPointer = 1, kKeyboard = 2;
  if (x->seat_caps & kKeyboard) {
    x->keyboard = wl->proxy_marshal_flags(x->seat, 1, wl->keyboard, x->version(x->seat), 0, nullptr);
    wl->proxy_add_listener(x->keyboard, const_cast<WaylandFn*>(kKeyboardListener), x.get());
  }
  if (x->seat_caps & kPointer) {
    x->pointer = wl->proxy_marshal_flags(x->seat, 0, wl->pointer, x->version(x->seat), 0, nullptr);
    wl->proxy_add_listener(x->pointer, const_cast<WaylandFn*>(kPointerListener), x.get());
  }
  x->device = wl->proxy_marshal_flags(x->manager, 1, wl->data_device, x->version(x->manager), 0, nullptr, x->seat);
  wl->proxy_add_listener(x->device, const_cast<WaylandFn*>(kDeviceListener), x.get());
  if (wl->display_roundtrip_queue(display, x->queue) < 0) return nullptr;
  return std::unique_ptr<WaylandSelection>(new WaylandSelection(std::move(x)));
}

WaylandSelection::WaylandSelection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WaylandSelection::~WaylandSelection() = default;

int WaylandSelection::fd() const { return impl_->wl->display_get_fd(impl_->display); }

void WaylandSelection::before_wait() {
  Impl& x = *impl_;
  if (x.prepared) return;
  // What another thread read for our queue is handled before the wait, which it would not end.
  while (x.wl->display_prepare_read_queue(x.display, x.queue) != 0)
    if (x.wl->display_dispatch_queue_pending(x.display, x.queue) < 0) return;
  x.prepared = true;
  x.wl->display_flush(x.display);
}

void WaylandSelection::after_wait(bool readable) {
  Impl& x = *impl_;
  if (x.prepared) {
    if (readable) (void)x.wl->display_read_events(x.display);
    else x.wl->display_cancel_read(x.display);
    x.prepared = false;
  }
  (void)x.wl->display_dispatch_queue_pending(x.display, x.queue);
}

void WaylandSelection::pump() {
  before_wait();
  pollfd p{fd(), POLLIN, 0};
  after_wait(poll(&p, 1, 0) > 0 && (p.revents & POLLIN));
}

bool WaylandSelection::owned() const { return impl_->content.has_value(); }

const std::string* WaylandSelection::held_text() const { return impl_->content ? &impl_->content->text : nullptr; }

bool WaylandSelection::write(ClipboardContent content, bool sensitive) {
  Impl& x = *impl_;
  pump();
  wl_proxy* old = x.source;
  x.source = nullptr;
  if (x.content) clipboard_content_wipe(*x.content);
  x.content = std::move(content);
  x.sensitive = sensitive;
  wl_proxy* s = x.wl->proxy_marshal_flags(x.manager, 0, x.wl->data_source, x.version(x.manager), 0, nullptr);
  x.wl->proxy_add_listener(s, const_cast<WaylandFn*>(kSourceListener), &x);
  auto offer = [&](std::string_view t) {
    const std::string type(t);
    x.wl->proxy_marshal_flags(s, 0, nullptr, x.version(s), 0, type.c_str());
  };
  const ClipboardContent& c = *x.content;
  // The hint goes first: a compositor that keeps a copy of each selection (weston keeps its
  // first flavour) then keeps the hint, not the secret, once ours ends.
  if (sensitive) offer(kPasswordHint);
  // A picture or a file list alone offers no empty text beside it.
  if (!c.text.empty() || (!c.png && c.files.empty()))
    for (std::string_view t : kTextTypes) offer(t);
  if (c.html) offer(kHtml);
  if (!c.files.empty()) offer(kUriList);
  if (c.png) offer(kPng);
  x.source = s;
  x.wl->proxy_marshal_flags(x.device, 1, nullptr, x.version(x.device), 0, s, x.serial);
  // The one we held before goes once the new one is set, so the clipboard never empties between.
  if (old) x.wl->proxy_marshal_flags(old, 1, nullptr, x.version(old), kWaylandMarshalDestroy);
  // A compositor that refuses the selection cancels the source.
  if (x.wl->display_roundtrip_queue(x.display, x.queue) < 0) {
    x.drop_source();
    return false;
  }
  return x.source != nullptr;
}

void WaylandSelection::clear() {
  Impl& x = *impl_;
  if (!x.content) return;
  // The selection ends with its source. Setting an empty one would need newer input than the
  // copy's (the compositor refuses an older serial), and could empty somebody else's copy.
  x.drop_source();
  x.wl->display_flush(x.display);
}

std::optional<ClipboardContent> WaylandSelection::read(bool html, std::chrono::milliseconds limit, bool every) {
  Impl& x = *impl_;
  pump();

  if (x.content) {
    ClipboardContent copy = *x.content;
    return copy;
  }
  if (!x.selection) return std::nullopt;
  const auto it = x.offers.find(x.selection);
  if (it == x.offers.end()) return std::nullopt;
  const Offer& o = *it->second;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  ClipboardContent out;
  std::optional<std::string> text;
  for (std::string_view t : kTextTypes)
    if (o.has(t)) {
      text = x.receive(o.proxy, t, deadline);
      break;
    }
  if (html && o.has(kHtml))
    if (std::optional<std::string> h = x.receive(o.proxy, kHtml, deadline)) {
      // Formatting beyond the cap is left out rather than cut: the paste keeps the plain text.
      if (!h->empty() && h->size() <= kHtmlMaxBytes) out.html = std::move(*h);
      else wipe(*h);
    }
  if (every && o.has(kPng))
    if (std::optional<std::string> p = x.receive(o.proxy, kPng, deadline)) {
      const auto* b = reinterpret_cast<const uint8_t*>(p->data());
      if (clipboard_image_from_png(std::span(b, p->size()))) out.png = std::vector<uint8_t>(b, b + p->size());
    }
  // Every flavour is read for such a paste, the files a file manager copied among them.
  if (every && o.has(kUriList))
    if (std::optional<std::string> list = x.receive(o.proxy, kUriList, deadline)) out.files = file_uri_paths(*list);
  // Nothing at all is what a dead offer gives too; the caller may know another way to ask.
  if (text && text->empty()) text.reset();
  if (!text && !out.html && !out.png && out.files.empty()) return std::nullopt;
  if (text) out.text = std::move(*text);
  return out;
}

}  // namespace zarn
