#include "zarn/src/platform/x11_drag_source.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn-base/src/os_thread.h"

namespace zarn {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t kXdndVersion = 5;
// The picture sits below and right of the pointer, so that the window under the pointer is
// the one the drag is over, not the picture.
constexpr int16_t kPictureOffset = 12;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

struct Atoms {
  xcb_atom_t aware, enter, position, status, leave, drop, finished, selection, copy, targets, utf8, plain_utf8, plain;
  explicit Atoms(xcb_connection_t* c)
      : aware(intern(c, "XdndAware")),
        enter(intern(c, "XdndEnter")),
        position(intern(c, "XdndPosition")),
        status(intern(c, "XdndStatus")),
        leave(intern(c, "XdndLeave")),
        drop(intern(c, "XdndDrop")),
        finished(intern(c, "XdndFinished")),
        selection(intern(c, "XdndSelection")),
        copy(intern(c, "XdndActionCopy")),
        targets(intern(c, "TARGETS")),
        utf8(intern(c, "UTF8_STRING")),
        plain_utf8(intern(c, "text/plain;charset=utf-8")),
        plain(intern(c, "text/plain")) {}
};

class Drag {
 public:
  Drag(xcb_connection_t* c, X11DragOffer offer, xcb_window_t own) : c_(c), a_(c), offer_(std::move(offer)), own_(own) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen_->root;
  }
  ~Drag() {
    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    if (picture_) xcb_destroy_window(c_, picture_);
    if (source_) xcb_destroy_window(c_, source_);
    xcb_flush(c_);
    xcb_disconnect(c_);
  }

  X11DragEnd run() {
    source_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, source_, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen_->root_visual, 0, nullptr);
    xcb_set_selection_owner(c_, source_, a_.selection, XCB_CURRENT_TIME);
    if (!grab()) {
      log("the drag out of the window could not take the pointer; it ends here");
      return X11DragEnd::Cancelled;
    }
    int16_t x = 0, y = 0;
    bool held = false;
    if (xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr)) {
      x = p->root_x;
      y = p->root_y;
      held = (p->mask & XCB_BUTTON_MASK_1) != 0;
      std::free(p);
    }
    show_picture(x, y);
    moved(x, y, XCB_CURRENT_TIME);
    // A button let go before the drag took the pointer sends no release to it.
    if (!held) return released(XCB_CURRENT_TIME);
    for (;;) {
      xcb_generic_event_t* e = next_event(250ms);
      if (!e) {
        if (xcb_connection_has_error(c_) || !button_held()) return released(XCB_CURRENT_TIME);
        continue;
      }
      const uint8_t type = e->response_type & 0x7f;
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(e, &std::free);
      if (type == XCB_MOTION_NOTIFY) {
        const auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
        moved(m->root_x, m->root_y, m->time);
      } else if (type == XCB_BUTTON_RELEASE) {
        return released(reinterpret_cast<xcb_button_release_event_t*>(e)->time);
      } else {
        other(e);
      }
    }
  }

 private:
  bool grab() {
    // The window the press began in lets go of the pointer a moment after we ask it to.
    const auto end = Clock::now() + 1s;
    while (Clock::now() < end) {
      const uint16_t mask = XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE;
      xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(
          c_, xcb_grab_pointer(c_, 0, root_, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                               XCB_CURRENT_TIME),
          nullptr);
      const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
      std::free(r);
      if (ok) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  bool button_held() {
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
    const bool held = p && (p->mask & XCB_BUTTON_MASK_1) != 0;
    std::free(p);
    return held;
  }

  xcb_generic_event_t* next_event(std::chrono::milliseconds limit) {
    if (xcb_generic_event_t* e = xcb_poll_for_event(c_)) return e;
    pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
    if (poll(&p, 1, int(limit.count())) <= 0) return nullptr;
    return xcb_poll_for_event(c_);
  }

  // The picture, over a dark ground where it is see-through; its pixels are the window's
  // background, so the server paints it.
  void show_picture(int16_t x, int16_t y) {
    if (!offer_.picture || offer_.picture->width == 0 || offer_.picture->height == 0) return;
    const RgbaPicture& p = *offer_.picture;
    const uint16_t w = uint16_t(std::min<uint32_t>(p.width, 1024)), h = uint16_t(std::min<uint32_t>(p.height, 1024));
    if (screen_->root_depth != 24) return;
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, pixmap, root_, w, h);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap, 0, nullptr);
    // Rows in strips that stay well inside the core protocol's request limit.
    const uint32_t rows_per_strip = std::max<uint32_t>(1, 60000 / (uint32_t(w) * 4));
    std::vector<uint8_t> strip;
    for (uint32_t y0 = 0; y0 < h; y0 += rows_per_strip) {
      const uint32_t rows = std::min<uint32_t>(rows_per_strip, h - y0);
      strip.assign(size_t(w) * rows * 4, 0);
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t col = 0; col < w; ++col) {
          const uint8_t* s = &p.rgba[(size_t(y0 + r) * p.width + col) * 4];
          uint8_t* d = &strip[(size_t(r) * w + col) * 4];
          const uint32_t a = s[3];
          auto over = [a](uint8_t v) { return uint8_t((v * a + 24 * (255 - a) + 127) / 255); };
          d[0] = over(s[2]);
          d[1] = over(s[1]);
          d[2] = over(s[0]);
          d[3] = 0;
        }
      xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, w, uint16_t(rows), 0, int16_t(y0), 0, screen_->root_depth,
                    uint32_t(strip.size()), strip.data());
    }
    xcb_free_gc(c_, gc);
    picture_ = xcb_generate_id(c_);
    const uint32_t values[] = {pixmap, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, picture_, root_, int16_t(x + kPictureOffset),
                      int16_t(y + kPictureOffset), w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    static constexpr char kName[] = "Drag image";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, picture_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof kName - 1,
                        kName);
    xcb_free_pixmap(c_, pixmap);
    xcb_map_window(c_, picture_);
    xcb_flush(c_);
  }

  // The XDND version of a window that takes drops, or 0.
  uint32_t aware_version(xcb_window_t w) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, a_.aware, XCB_ATOM_ATOM, 0, 1), nullptr);
    uint32_t v = 0;
    if (r && r->type == XCB_ATOM_ATOM && r->format == 32 && xcb_get_property_value_length(r) >= 4)
      v = *static_cast<const uint32_t*>(xcb_get_property_value(r));
    std::free(r);
    return v >= 3 ? std::min(v, kXdndVersion) : 0;
  }

  // The window under the pointer that takes drops: from the root down through the windows
  // holding the pointer (a window manager's frame holds the client).
  std::pair<xcb_window_t, uint32_t> target_under() {
    xcb_window_t w = root_;
    for (int depth = 0; depth < 8; ++depth) {
      xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, w), nullptr);
      const xcb_window_t child = r ? r->child : XCB_NONE;
      std::free(r);
      // Released over the window it came from, the drag is taken by nobody.
      if (child == XCB_NONE || child == picture_ || child == own_) break;
      if (const uint32_t v = aware_version(child)) return {child, v};
      w = child;
    }
    return {XCB_NONE, 0};
  }

  void send(xcb_window_t to, xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = to;
    m.type = type;
    for (size_t i = 0; i < 5; ++i) m.data.data32[i] = data[i];
    xcb_send_event(c_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
  }

  void moved(int16_t x, int16_t y, xcb_timestamp_t time) {
    if (picture_) {
      const uint32_t at[] = {uint32_t(int32_t(x + kPictureOffset)), uint32_t(int32_t(y + kPictureOffset))};
      xcb_configure_window(c_, picture_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
      xcb_flush(c_);
    }
    const auto [target, version] = target_under();
    if (target != target_) {
      if (target_) send(target_, a_.leave, {source_, 0, 0, 0, 0});
      target_ = target;
      version_ = version;
      accepted_ = false;
      awaiting_status_ = false;
      if (target_) send(target_, a_.enter, {source_, version_ << 24, a_.utf8, a_.plain_utf8, a_.plain});
    }
    if (!target_) return;
    pending_ = {x, y, time};
    if (!awaiting_status_) send_position();
  }

  void send_position() {
    if (!pending_) return;
    const auto [x, y, time] = *pending_;
    pending_.reset();
    send(target_, a_.position, {source_, 0, uint32_t(uint16_t(x)) << 16 | uint16_t(y), time, a_.copy});
    awaiting_status_ = true;
  }

  void other(xcb_generic_event_t* e) {
    const uint8_t type = e->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
      answer(*reinterpret_cast<xcb_selection_request_event_t*>(e));
    } else if (type == XCB_CLIENT_MESSAGE) {
      const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      if (m->type == a_.status && m->data.data32[0] == target_) {
        accepted_ = (m->data.data32[1] & 1) != 0;
        awaiting_status_ = false;
        send_position();
      } else if (m->type == a_.finished && m->data.data32[0] == target_) {
        finished_ = true;
        finished_ok_ = version_ < 5 || (m->data.data32[1] & 1) != 0;
      }
    }
  }

  X11DragEnd released(xcb_timestamp_t time) {
    xcb_ungrab_pointer(c_, time);
    if (picture_) xcb_unmap_window(c_, picture_);
    xcb_flush(c_);
    if (!target_) return X11DragEnd::Cancelled;
    // The answer to the last position decides.
    if (!wait_for([&] { return !awaiting_status_; }, 1s) || !accepted_) {
      send(target_, a_.leave, {source_, 0, 0, 0, 0});
      return X11DragEnd::Cancelled;
    }
    send(target_, a_.drop, {source_, 0, time, 0, 0});
    if (!wait_for([&] { return finished_; }, 5s)) return X11DragEnd::Cancelled;
    return finished_ok_ ? X11DragEnd::Copied : X11DragEnd::Cancelled;
  }

  template <class F>
  bool wait_for(F done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || xcb_connection_has_error(c_)) return false;
      if (xcb_generic_event_t* e = next_event(left)) {
        other(e);
        std::free(e);
      }
    }
    return true;
  }

  void answer(const xcb_selection_request_event_t& r) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    n.property = XCB_NONE;
    // Old requestors name no property: the target's name is the property then.
    const xcb_atom_t property = r.property == XCB_NONE ? r.target : r.property;
    if (r.selection == a_.selection && r.target == a_.targets) {
      const xcb_atom_t list[] = {a_.targets, a_.utf8, a_.plain_utf8, a_.plain};
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32, 4, list);
      n.property = property;
    } else if (r.selection == a_.selection && (r.target == a_.utf8 || r.target == a_.plain_utf8 || r.target == a_.plain)) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8, uint32_t(offer_.text.size()),
                          offer_.text.data());
      n.property = property;
    }
    xcb_send_event(c_, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(c_);
  }

  struct Pending {
    int16_t x, y;
    xcb_timestamp_t time;
  };

  xcb_connection_t* c_;
  Atoms a_;
  X11DragOffer offer_;
  xcb_window_t own_;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t root_ = XCB_NONE, source_ = XCB_NONE, picture_ = XCB_NONE, target_ = XCB_NONE;
  uint32_t version_ = 0;
  bool accepted_ = false, awaiting_status_ = false, finished_ = false, finished_ok_ = false;
  std::optional<Pending> pending_;
};

}  // namespace

bool x11_drag_start(const NativeWindow& w, X11DragOffer offer, std::function<void(X11DragEnd)> done) {
  if (!w.window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* d = info.info.x11.display;
  xcb_connection_t* c = xcb_connect(DisplayString(d), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  // The press's window holds the pointer until the button goes up; the drag takes it over.
  XUngrabPointer(d, CurrentTime);
  XFlush(d);
  auto shared = std::make_shared<X11DragOffer>(std::move(offer));
  const xcb_window_t own = xcb_window_t(info.info.x11.window);
  Result<OsThread> worker = os_thread_start("zarn-drag-out", size_t{1} << 20, [c, shared, done, own] {
    X11DragEnd end;
    {
      Drag drag(c, std::move(*shared), own);
      end = drag.run();
    }
    if (done) done(end);
  });
  if (!worker) {
    xcb_disconnect(c);
    return false;
  }
  worker->detach();
  return true;
}

}  // namespace zarn
