/*
 * Runs the source side of an XDND drag on its own thread and X connection. The UI thread queues
 * pointer moves and the release in a mutex-guarded state; the worker drains them, tells the window
 * under the pointer, serves the data through the XdndSelection selection and waits for the target
 * to finish. The result goes back through the same state, followed by a call to `wake`, after
 * which poll() hands it out once. The state is shared by both sides, so it outlives whichever ends
 * first.
 */
#include "zarn/src/window/x11_drag_source.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "zarn-base/src/os_thread.h"
#include "zarn/src/clipboard/file_uris.h"

namespace zarn {

// `mu` guards the outcome, `taken`, the moves and the release. `cancel` is atomic so the worker
// can test it inside its waits without the lock, and `wake` is set before the thread starts.
struct X11DragSourceState {
  std::mutex mu;
  std::optional<DropOutcome> outcome;
  bool taken = false;
  std::atomic<bool> cancel{false};
  std::function<void()> wake;
  // What the pointer did since the thread last looked: root positions, then the release.
  std::vector<std::array<int32_t, 3>> moves;  // x, y, time
  std::optional<uint32_t> released;           // its time
};

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using EventPtr = std::unique_ptr<xcb_generic_event_t, decltype(&free)>;

constexpr uint32_t kVersion = 5;
// How long the taker may take to say it has finished with the drop.
constexpr auto kFinishLimit = 5s;
constexpr size_t kThreadStack = size_t{1} << 20;

// Belongs to the worker thread alone, apart from `s`. It owns the connection, and closing that
// also destroys the window and gives up the selection.
struct Source {
  Source(X11DragSourceState& state, std::string uris, std::string plain_text)
      : s(state), uri_list(std::move(uris)), text(std::move(plain_text)) {}
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  X11DragSourceState& s;
  std::string uri_list;
  std::string text;

  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0, win = 0;
  xcb_atom_t selection = 0, aware = 0, enter = 0, position = 0, status = 0, leave = 0, drop = 0, finished = 0;
  xcb_atom_t copy = 0, move = 0, link = 0, uri_type = 0, utf8 = 0, plain_utf8 = 0, plain = 0, targets = 0;

  xcb_window_t target = 0;
  bool accepted = false;
  // At most one position is in flight per target. While it is unanswered, newer points overwrite
  // `unsent`, so a slow target gets the latest point rather than a backlog.
  bool awaiting_status = false;
  std::optional<std::array<int16_t, 2>> unsent;  // a position that waits for the target's status
  xcb_timestamp_t last_time = XCB_CURRENT_TIME;

  // Waits for the server's reply. A failed request gives XCB_NONE.
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
  }

  void message(xcb_window_t to, xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = to;
    m.type = type;
    for (size_t i = 0; i < 5; ++i) m.data.data32[i] = data[i];
    xcb_send_event(c, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    // xcb buffers requests, so without the flush the message could sit unsent while the thread
    // waits for its answer.
    xcb_flush(c);
  }

  // The XDND version the window speaks; none when it takes no drops.
  std::optional<uint32_t> aware_version(xcb_window_t w) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, aware, XCB_ATOM_ATOM, 0, 1), nullptr);
    std::optional<uint32_t> v;
    // A window without the property answers with format 0, which leaves the version empty.
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
      v = *static_cast<const uint32_t*>(xcb_get_property_value(r));
    free(r);
    return v;
  }

  // The window under the point that takes drops: the first aware one on the way down from the
  // root's child that holds the point.
  xcb_window_t target_at(int16_t x, int16_t y) {
    xcb_window_t w = root;
    // Goes one window deeper per step, since a window manager's frame usually holds the aware
    // window inside it. The bound keeps the number of round trips finite.
    for (int depth = 0; depth < 32; ++depth) {
      xcb_translate_coordinates_reply_t* r =
          xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, root, w, x, y), nullptr);
      const xcb_window_t child = r ? r->child : XCB_NONE;
      free(r);
      if (child == XCB_NONE) return XCB_NONE;
      if (aware_version(child)) return child;
      w = child;
    }
    return XCB_NONE;
  }

  void send_position(int16_t x, int16_t y) {
    // The root point is packed as x in the high half and y in the low: (300, 200) gives
    // 0x012C00C8. Casting through uint16_t keeps a negative y from spilling sign bits into x.
    message(target, position, {win, 0, uint32_t(uint16_t(x)) << 16 | uint16_t(y), last_time, copy});
    awaiting_status = true;
    unsent.reset();
  }

  // On a change of target the old one gets a leave before the new one gets an enter, and the
  // acceptance and pending status are reset because they belonged to the old window.
  void moved(int16_t x, int16_t y) {
    const xcb_window_t now = target_at(x, y);
    if (now != target) {
      if (target) message(target, leave, {win, 0, 0, 0, 0});
      target = now;
      accepted = false;
      awaiting_status = false;
      if (target) {
        const uint32_t v = std::min(kVersion, *aware_version(target));
        // The version sits in the top byte, so a target that speaks 4 gets 0x04000000. The low bit
        // stays 0, meaning that the three types listed here are the full offer.
        message(target, enter, {win, v << 24, uri_type, plain_utf8, utf8});
      }
    }
    if (!target) return;
    if (awaiting_status)
      unsent = std::array<int16_t, 2>{x, y};
    else
      send_position(x, y);
  }

  // Each request gets a notify, even one that can't be served; a property of XCB_NONE tells the
  // requestor it was refused, so it does not wait in vain.
  void answer(const xcb_selection_request_event_t& r) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    n.property = XCB_NONE;
    // Older requestors may leave the property empty; by ICCCM convention the target atom then
    // names it.
    const xcb_atom_t property = r.property != XCB_NONE ? r.property : r.target;
    if (r.selection == selection) {
      if (r.target == targets) {
        const std::array<xcb_atom_t, 5> list{targets, uri_type, utf8, plain_utf8, plain};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32, uint32_t(list.size()),
                            list.data());
        n.property = property;
      } else if (r.target == uri_type || r.target == utf8 || r.target == plain_utf8 || r.target == plain) {
        const std::string& value = r.target == uri_type ? uri_list : text;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8, uint32_t(value.size()),
                            value.data());
        n.property = property;
      }
    }
    xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    xcb_flush(c);
  }

  // Gives the next event, or null on a broken connection, a cancel or the deadline. A queued event
  // is returned even when the deadline has passed.
  EventPtr next(Clock::time_point until) {
    for (;;) {
      if (xcb_generic_event_t* e = xcb_poll_for_event(c)) return EventPtr(e, &free);
      if (xcb_connection_has_error(c) || s.cancel || Clock::now() >= until) return EventPtr(nullptr, &free);
      // Sleeps at most 50 ms at a time, so a cancel is noticed soon. The wait is not cut to the
      // deadline and can overrun a short one.
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      (void)::poll(&p, 1, 50);
    }
  }

  // Status and finish messages from the target, and requests for the data, whatever else waits.
  // Answers the outcome once the target finished with the drop.
  std::optional<DropOutcome> common(const xcb_generic_event_t& e) {
    // The top bit marks events made with SendEvent, which XDND messages are; without the mask they
    // would match no type.
    const uint8_t type = e.response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
      answer(reinterpret_cast<const xcb_selection_request_event_t&>(e));
    } else if (type == XCB_CLIENT_MESSAGE) {
      const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(e);
      // A late status from a window the pointer has left must not count as the current target's
      // answer.
      if (m.data.data32[0] != target || !target) return std::nullopt;
      if (m.type == status) {
        accepted = (m.data.data32[1] & 1) != 0;
        awaiting_status = false;
        // Sending the held point sets awaiting_status again, so the wait after the release also
        // covers this last position.
        if (unsent) send_position((*unsent)[0], (*unsent)[1]);
      } else if (m.type == finished) {
        // Version 5 tells whether the drop was taken and how.
        if (!(m.data.data32[1] & 1) && m.data.data32[2] == XCB_NONE) return DropOutcome::Copied;
        if (!(m.data.data32[1] & 1)) return DropOutcome::Cancelled;
        const xcb_atom_t action = m.data.data32[2];
        return action == move ? DropOutcome::Moved : action == link ? DropOutcome::Linked : DropOutcome::Copied;
      }
    }
    return std::nullopt;
  }

  DropOutcome run() {
    c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) return DropOutcome::Cancelled;
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    win = xcb_generate_id(c);
    // Never mapped. It exists to own the selection and to name the source in each message.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    selection = atom("XdndSelection");
    aware = atom("XdndAware");
    enter = atom("XdndEnter");
    position = atom("XdndPosition");
    status = atom("XdndStatus");
    leave = atom("XdndLeave");
    drop = atom("XdndDrop");
    finished = atom("XdndFinished");
    copy = atom("XdndActionCopy");
    move = atom("XdndActionMove");
    link = atom("XdndActionLink");
    uri_type = atom("text/uri-list");
    utf8 = atom("UTF8_STRING");
    plain_utf8 = atom("text/plain;charset=utf-8");
    plain = atom("text/plain");
    targets = atom("TARGETS");
    xcb_set_selection_owner(c, win, selection, XCB_CURRENT_TIME);
    DropOutcome outcome = DropOutcome::Cancelled;
    bool released = false;
    while (!released && !s.cancel) {
      std::vector<std::array<int32_t, 3>> moves;
      std::optional<uint32_t> release;
      {
        // Moves and release are taken under one lock, so points queued before the release are
        // handled before the drop. The lock is let go first because moved() makes round trips to
        // the server.
        std::lock_guard lock(s.mu);
        moves = std::exchange(s.moves, {});
        release = s.released;
      }
      for (const auto& m : moves) {
        last_time = uint32_t(m[2]);
        moved(int16_t(m[0]), int16_t(m[1]));
      }
      if (release) {
        last_time = *release;
        released = true;
        break;
      }
      EventPtr e = next(Clock::now() + 10ms);
      if (e) {
        (void)common(*e);
      } else if (xcb_connection_has_error(c)) {
        break;
      }
    }
    if (released && target) {
      // A target that has not answered the last position yet may still take it.
      const auto until = Clock::now() + kFinishLimit;
      // This wait and the one for the finish share a single deadline: a status that takes 2 s
      // leaves 3 s for the rest.
      while (awaiting_status && !s.cancel) {
        EventPtr e = next(until);
        if (!e) break;
        (void)common(*e);
      }
      if (accepted) {
        message(target, drop, {win, 0, last_time, 0, 0});
        // The target fetches the data during this loop, with common() answering its requests. If
        // the events end without a finish message, the outcome stays Cancelled.
        for (;;) {
          EventPtr e = next(until);
          if (!e) break;
          if (std::optional<DropOutcome> o = common(*e)) {
            outcome = *o;
            break;
          }
        }
      } else {
        message(target, leave, {win, 0, 0, 0, 0});
      }
    } else if (target) {
      message(target, leave, {win, 0, 0, 0, 0});
    }
    return outcome;
  }

  ~Source() {
    if (c) xcb_disconnect(c);
  }
};

// The first outcome stands. `wake` is called after the lock is released, so it may call poll()
// without deadlocking.
void finish(X11DragSourceState& s, DropOutcome o) {
  std::function<void()> wake;
  {
    std::lock_guard lock(s.mu);
    if (s.outcome) return;
    s.outcome = o;
    wake = s.wake;
  }
  if (wake) wake();
}

}  // namespace

std::unique_ptr<X11DragSource> X11DragSource::start(std::vector<std::string> paths, std::optional<std::string> text,
                                                     std::function<void()> wake) {
  auto s = std::make_shared<X11DragSourceState>();
  s->wake = std::move(wake);
  auto source = std::make_unique<X11DragSource>(s);
  std::string plain = text.value_or("");
  // Without a text of its own the drag offers the paths as text, one per line: "/a" and "/b" give
  // "/a\n/b".
  if (!text)
    for (const std::string& p : paths) plain += (plain.empty() ? "" : "\n") + p;
  auto thread = os_thread_start("zarn-drag-out", kThreadStack, [s, uris = file_uri_list(paths), plain] {
    DropOutcome o = DropOutcome::Cancelled;
    {
      // The inner scope closes the connection before the outcome is published.
      Source src{*s, uris, plain};
      o = src.run();
    }
    finish(*s, o);
  });
  if (!thread) {
    // Here `wake` runs on the caller's thread, before start() has returned the source.
    finish(*s, DropOutcome::Cancelled);
    return source;
  }
  thread->detach();
  return source;
}

// Only asks the worker to stop and does not wait for it. The worker still finishes and calls
// `wake` later, so what that callback uses must outlive this object.
X11DragSource::~X11DragSource() { s_->cancel = true; }

void X11DragSource::moved(int32_t root_x, int32_t root_y, uint32_t time) {
  std::lock_guard lock(s_->mu);
  // The time goes through int32_t to fit the array and is cast back by the worker, which keeps all
  // its bits.
  s_->moves.push_back({root_x, root_y, int32_t(time)});
}

void X11DragSource::released(uint32_t time) {
  std::lock_guard lock(s_->mu);
  // Only the first release counts; its time becomes the drop's timestamp.
  if (!s_->released) s_->released = time;
}

std::optional<DropOutcome> X11DragSource::poll() {
  std::lock_guard lock(s_->mu);
  if (!s_->outcome || s_->taken) return std::nullopt;
  s_->taken = true;
  return s_->outcome;
}

}  // namespace zarn
