#pragma once
// XDND peers of the test's own, each on an X connection of its own: a drag source that speaks
// to a window as a file manager does, and a window that takes dropped text as an editor does.
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace zarn::test {

// A file manager's side of XDND: owns the drag selection, tells the target where the pointer
// is, and hands out the file list when asked.
class XdndSource {
 public:
  // On the X server of `display` (none: $DISPLAY).
  explicit XdndSource(uint32_t target, const char* display = nullptr) : target_(target) {
    c_ = xcb_connect(display, nullptr);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    win_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, win_, screen_->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen_->root_visual, 0, nullptr);
    selection_ = atom("XdndSelection");
    uri_list_ = atom("text/uri-list");
    xcb_set_selection_owner(c_, win_, selection_, XCB_CURRENT_TIME);
    xcb_flush(c_);
  }
  ~XdndSource() { xcb_disconnect(c_); }

  void enter() {
    send("XdndEnter", {win_, 5u << 24, uri_list_, 0, 0});
  }
  // At a point of the target window.
  void position(int16_t x, int16_t y) {
    xcb_translate_coordinates_reply_t* r =
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, target_, screen_->root, x, y), nullptr);
    const uint32_t rx = r ? uint32_t(r->dst_x) : 0, ry = r ? uint32_t(r->dst_y) : 0;
    free(r);
    send("XdndPosition", {win_, 0, rx << 16 | ry, XCB_CURRENT_TIME, atom("XdndActionCopy")});
  }
  void leave() { send("XdndLeave", {win_, 0, 0, 0, 0}); }
  void drop() { send("XdndDrop", {win_, 0, XCB_CURRENT_TIME, 0, 0}); }

  // Answers what asks for the files until `done` says so or the limit passes.
  bool serve_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) answer(*reinterpret_cast<xcb_selection_request_event_t*>(e));
        free(e);
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::string uris = "file:///tmp/d.txt\r\n";

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }
  void send(const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = target_;
    m.type = atom(type);
    for (int i = 0; i < 5; ++i) m.data.data32[i] = data[size_t(i)];
    xcb_send_event(c_, 0, target_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
  }
  void answer(const xcb_selection_request_event_t& r) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    n.property = XCB_NONE;
    if (r.target == uri_list_) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, r.property, uri_list_, 8, uint32_t(uris.size()),
                          uris.data());
      n.property = r.property;
    }
    xcb_send_event(c_, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(c_);
  }

  uint32_t target_;
  xcb_connection_t* c_;
  xcb_screen_t* screen_;
  uint32_t win_;
  xcb_atom_t selection_, uri_list_;
};

// A window that takes dropped text: it answers each position with "copy", fetches the text when
// it is dropped and says it is done.
class XdndTarget {
 public:
  XdndTarget(const char* display, int16_t x, int16_t y, uint16_t w, uint16_t h) {
    c_ = xcb_connect(display, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    win_ = xcb_generate_id(c_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, win_, screen->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const uint32_t version = 5;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win_, atom("XdndAware"), XCB_ATOM_ATOM, 32, 1, &version);
    xcb_map_window(c_, win_);
    xcb_flush(c_);
  }
  ~XdndTarget() { xcb_disconnect(c_); }

  // Serves the drag until `done` says so or the limit passes.
  bool serve_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        handle(e);
        free(e);
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  uint32_t window() const { return win_; }
  bool entered = false, left = false;
  int positions = 0;
  std::string dropped;  // the text, once it came

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }
  void send(uint32_t to, const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = to;
    m.type = atom(type);
    for (int i = 0; i < 5; ++i) m.data.data32[i] = data[size_t(i)];
    xcb_send_event(c_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
  }
  void handle(xcb_generic_event_t* e) {
    const uint8_t type = e->response_type & 0x7f;
    if (type == XCB_CLIENT_MESSAGE) {
      const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      source_ = m->data.data32[0];
      if (m->type == atom("XdndEnter")) {
        entered = true;
      } else if (m->type == atom("XdndPosition")) {
        ++positions;
        send(source_, "XdndStatus", {win_, 1, 0, 0, atom("XdndActionCopy")});
      } else if (m->type == atom("XdndLeave")) {
        left = true;
      } else if (m->type == atom("XdndDrop")) {
        xcb_convert_selection(c_, win_, atom("XdndSelection"), atom("UTF8_STRING"), atom("ZARN_DROPPED"),
                              m->data.data32[2]);
        xcb_flush(c_);
      }
    } else if (type == XCB_SELECTION_NOTIFY) {
      const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
      if (n->property != XCB_NONE) {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 1, win_, n->property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (r) dropped.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
        free(r);
      }
      send(source_, "XdndFinished", {win_, dropped.empty() ? 0u : 1u, atom("XdndActionCopy"), 0, 0});
    }
  }

  xcb_connection_t* c_;
  uint32_t win_ = 0, source_ = 0;
};

}  // namespace zarn::test
