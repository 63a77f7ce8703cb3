/*
 * Registers global shortcuts by grabbing keys on the root window of each X screen. Registering and
 * unregistering run on the caller's thread and record their grabs in a table under a mutex; a
 * second thread reads events from the same connection, filters out auto-repeat, looks each press
 * up in that table and runs the callback. A socket pair links the two: byte 1 makes the event
 * thread look at the event queue again, while byte 0 or a closed peer ends it.
 */
#include "zarn/src/shortcuts/x11.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn-base/src/os_error.h"
#include "zarn-base/src/os_thread.h"

namespace zarn {
namespace {

// The X11 Lock bit, set in an event's state while Caps Lock is on.
constexpr uint16_t kLockMask = 2;
constexpr uint32_t kNumLockKeysym = 0xff7f;

// Holds what is needed both to undo a grab and to recognise a press that it caught.
struct Grab {
  uint32_t root;
  uint16_t modifiers;
  uint8_t keycode;
};

// Grabs by registration id, up to four per screen because of the lock-key variants. `mu` guards
// the map between the caller's thread and the event thread.
struct GrabTable {
  std::mutex mu;
  std::map<uint32_t, std::vector<Grab>> grabs;
};

// Shared by the backend and the event thread; the last one to let go disconnects. xcb_connect
// returns a connection object even on failure, and that too must go to xcb_disconnect, so the
// wrapper is made before the error check.
struct XConnection {
  explicit XConnection(xcb_connection_t* c) : c(c) {}
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection() { xcb_disconnect(c); }
  xcb_connection_t* c;
};

std::string connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_ERROR: return "X11 connection failed";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "X11 extension not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "X11 connection ran out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "X11 request too long";
    case XCB_CONN_CLOSED_PARSE_ERR: return "X11 display name could not be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "X11 screen not found";
    default: return "X11 connection closed";
  }
}

// The table is indexed by the core protocol's error code, so its order is fixed: 10 is BadAccess.
// Codes from 18 up come out as, for example, "error code 130".
std::string x11_error_name(uint8_t code) {
  static constexpr const char* kNames[] = {"Success",   "BadRequest", "BadValue",  "BadWindow",   "BadPixmap",
                                           "BadAtom",   "BadCursor",  "BadFont",   "BadMatch",    "BadDrawable",
                                           "BadAccess", "BadAlloc",   "BadColor",  "BadGC",       "BadIDChoice",
                                           "BadName",   "BadLength",  "BadImplementation"};
  if (code < std::size(kNames)) return kNames[code];
  return "error code " + std::to_string(code);
}

// A failed request: another client's grab reads as "already registered".
ShortcutError x11_error_to_shortcut_error(xcb_connection_t* c, const xcb_generic_error_t* e) {
  // `e` stays the caller's to free. When it is null the connection itself failed, and its state
  // supplies the text.
  if (e) {
    if (e->error_code == XCB_ACCESS) return shortcut_error::AlreadyRegistered{};
    return shortcut_error::Backend{"X11 error " + x11_error_name(e->error_code)};
  }
  return shortcut_error::Backend{connection_error_text(xcb_connection_has_error(c))};
}

// Goes on after a failure so that one bad grab does not leave the others in place; the last error
// is the one returned.
ShortcutStatus x11_ungrab_keys(xcb_connection_t* c, const std::vector<Grab>& grabs) {
  ShortcutStatus last;
  for (const Grab& g : grabs) {
    xcb_void_cookie_t cookie = xcb_ungrab_key_checked(c, g.keycode, g.root, g.modifiers);
    if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
      last = x11_error_to_shortcut_error(c, e);
      std::free(e);
    } else if (xcb_connection_has_error(c)) {
      last = x11_error_to_shortcut_error(c, nullptr);
    }
  }
  return last;
}

// The caller is already returning the error that led here, so a failed undo is only logged.
void rollback(xcb_connection_t* c, const std::vector<Grab>& grabs) {
  if (ShortcutStatus failed = x11_ungrab_keys(c, grabs)) log("shortcut rollback: " + shortcut_error_text(*failed));
}

// Sends one byte; interrupted sends are tried again.
bool wake_send(int fd, uint8_t byte, std::string* why = nullptr) {
  for (;;) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; otherwise a SIGPIPE could end the
    // process.
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) == 1) return true;
    if (errno == EINTR) continue;
    if (why) *why = os_error_text(errno);
    return false;
  }
}

// X11 does not fix which modifier bit Num Lock uses, so it is looked up: first the keycodes that
// carry its keysym, then the modifiers they are attached to. The result is 0 both without such a
// key and on an error, so the caller must check `failed`.
uint16_t num_lock_mask(xcb_connection_t* c, const xcb_get_keyboard_mapping_reply_t* map, uint8_t min_keycode,
                       ShortcutStatus& failed) {
  const int per = map->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  const int n = xcb_get_keyboard_mapping_keysyms_length(map);
  std::vector<uint8_t> num_lock_codes;
  // The keysyms are one flat table with `per` entries for each keycode. With min_keycode 8 and
  // `per` 7, index 483 belongs to keycode 8 + 69 = 77. The test on `per` also guards the division.
  for (int i = 0; per > 0 && i < n; ++i)
    if (syms[i] == kNumLockKeysym) num_lock_codes.push_back(uint8_t(min_keycode + i / per));
  xcb_generic_error_t* err = nullptr;
  std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mods(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), &err), &std::free);
  if (!mods) {
    failed = x11_error_to_shortcut_error(c, err);
    std::free(err);
    return 0;
  }
  const int per_mod = mods->keycodes_per_modifier;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
  uint16_t mask = 0;
  // Eight rows, one for each modifier bit, with per_mod keycodes in each and 0 for an unused
  // place. With per_mod 4, a match at index 17 lies in row 4 and gives 1 << 4 = 16.
  for (int bit = 0; bit < 8; ++bit)
    for (int k = 0; k < per_mod; ++k) {
      const uint8_t code = codes[bit * per_mod + k];
      if (code != 0 && std::find(num_lock_codes.begin(), num_lock_codes.end(), code) != num_lock_codes.end())
        mask |= uint16_t(1u << bit);
    }
  return mask;
}

void shortcut_thread(std::shared_ptr<XConnection> conn, std::shared_ptr<GrabTable> table, int wake_fd,
                     ShortcutActivated on_activated) {
  xcb_connection_t* c = conn->c;
  X11RepeatFilter filter;
  auto handle = [&](xcb_generic_event_t* ev) {
    // The top bit only marks events made with SendEvent; without it the event type remains.
    const uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
      auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
      if (!x11_key_repeat_filter(filter, k->time, k->detail, true)) return;
      std::optional<uint32_t> id;
      {
        // The lock covers the lookup alone. The callback runs after its release, so a slow one
        // does not hold up a registration.
        std::lock_guard lock(table->mu);
        for (const auto& [rid, grabs] : table->grabs) {
          // Modifiers must match exactly. Presses with Caps Lock or Num Lock on are still found,
          // because register_shortcut records a grab for each of those states.
          for (const Grab& g : grabs)
            if (g.root == k->root && g.keycode == k->detail && g.modifiers == k->state) {
              id = rid;
              break;
            }
          if (id) break;
        }
      }
      if (id && on_activated && *on_activated) (*on_activated)(*id, std::nullopt);
    } else if (type == XCB_KEY_RELEASE) {
      auto* k = reinterpret_cast<xcb_key_release_event_t*>(ev);
      (void)x11_key_repeat_filter(filter, k->time, k->detail, false);
    }
  };
  for (;;) {
    // Waiting for a reply on another thread can move events from the socket into XCB's queue,
    // where poll cannot see them. The queue is therefore emptied before each sleep.
    if (xcb_generic_event_t* ev = xcb_poll_for_queued_event(c)) {
      handle(ev);
      std::free(ev);
      continue;
    }
    if (xcb_connection_has_error(c)) return;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      // A byte of 1 needs no handling of its own: it has ended the poll, and the loop now returns
      // to the queue. A result of 0 from recv means the other end was closed.
      uint8_t byte = 0;
      ssize_t got;
      do got = ::recv(wake_fd, &byte, 1, 0);
      while (got < 0 && errno == EINTR);
      if (got <= 0 || byte == 0) return;
    }
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    if (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
      handle(ev);
      std::free(ev);
    }
  }
}

class X11Backend final : public ShortcutBackend {
 public:
  X11Backend(std::shared_ptr<XConnection> conn, std::shared_ptr<GrabTable> table, int wake_fd, OsThread thread)
      : conn_(std::move(conn)), table_(std::move(table)), wake_fd_(wake_fd), thread_(std::move(thread)) {}
  // The stop byte must go out before the join, which would otherwise wait on a thread asleep in
  // poll. Grabs still in place are released by the X server once the connection closes.
  ~X11Backend() override {
    (void)wake_send(wake_fd_, 0);
    thread_.join();
    ::close(wake_fd_);
  }

  // All or nothing: the first grab that fails undoes those made before it. With two screens and
  // Num Lock on its own bit, one shortcut takes 2 x 4 = 8 grabs. The table is filled after the
  // grabs, so a press in between finds no id and is ignored.
  ShortcutStatus register_shortcut(uint32_t id, Shortcut s) override {
    xcb_connection_t* c = conn_->c;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t min = setup->min_keycode, max = setup->max_keycode;
    xcb_generic_error_t* err = nullptr;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, min, uint8_t(max - min + 1)), &err), &std::free);
    if (!map) {
      ShortcutError e = x11_error_to_shortcut_error(c, err);
      std::free(err);
      return e;
    }
    std::optional<uint8_t> keycode = x11_keycode(s.key, min, max);
    if (!keycode) return ShortcutError(shortcut_error::InvalidAccelerator{shortcut_trigger_text(s)});
    ShortcutStatus failed;
    const uint16_t num_lock = num_lock_mask(c, map.get(), min, failed);
    if (failed) return failed;
    std::vector<Grab> done;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
      for (uint16_t mods : x11_modifier_variants(x11_modifier_mask(s.modifiers), num_lock)) {
        // Async modes keep the keyboard and pointer running during a grab; a sync mode would
        // freeze the device until AllowEvents. The check below waits for the server's verdict on
        // this one grab.
        xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 0, it.data->root, mods, *keycode, XCB_GRAB_MODE_ASYNC,
                                                        XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* e = xcb_request_check(c, cookie);
        if (e || xcb_connection_has_error(c)) {
          ShortcutError mapped = x11_error_to_shortcut_error(c, e);
          std::free(e);
          rollback(c, done);
          return mapped;
        }
        done.push_back(Grab{it.data->root, mods, *keycode});
      }
    }
    {
      std::lock_guard lock(table_->mu);
      table_->grabs[id] = done;
    }
    std::string why;
    // The round trips above may have queued events while the event thread sleeps, so it is woken
    // to look. If that fails, the table entry goes first and then the grabs.
    if (!wake_send(wake_fd_, 1, &why)) {
      {
        std::lock_guard lock(table_->mu);
        table_->grabs.erase(id);
      }
      rollback(c, done);
      return ShortcutError(shortcut_error::Backend{why});
    }
    return std::nullopt;
  }

  ShortcutStatus unregister_shortcut(uint32_t id) override {
    std::vector<Grab> grabs;
    {
      std::lock_guard lock(table_->mu);
      auto it = table_->grabs.find(id);
      if (it == table_->grabs.end()) return ShortcutError(shortcut_error::UnknownRegistration{});
      // Copied so that `mu` is not held during the round trips to the server.
      grabs = it->second;
    }
    // On failure the table entry stays, so the same id can be unregistered again.
    if (ShortcutStatus failed = x11_ungrab_keys(conn_->c, grabs)) return failed;
    std::lock_guard lock(table_->mu);
    table_->grabs.erase(id);
    return std::nullopt;
  }

 private:
  std::shared_ptr<XConnection> conn_;
  std::shared_ptr<GrabTable> table_;
  // The backend's end of the socket pair; the event thread closes the other one.
  int wake_fd_;
  OsThread thread_;
};

}  // namespace

// Uses the customary X11 layout, with Alt on Mod1 (8) and Super on Mod4 (64). Ctrl and Alt
// together give 4 + 8 = 12.
uint16_t x11_modifier_mask(uint8_t modifiers) {
  uint16_t mask = 0;
  if (modifiers & shortcut_modifier::kShift) mask |= 1;
  if (modifiers & shortcut_modifier::kCtrl) mask |= 4;
  if (modifiers & shortcut_modifier::kAlt) mask |= 8;
  if (modifiers & shortcut_modifier::kSuper) mask |= 64;
  return mask;
}

// A grab matches one exact modifier state, so each combination of Caps Lock and Num Lock needs its
// own. Base 4 with Num Lock 16 gives 4, 6, 20 and 22; a Num Lock mask of 0 leaves duplicates,
// which shrink to 4 and 6.
std::vector<uint16_t> x11_modifier_variants(uint16_t base, uint16_t num_lock_mask) {
  std::vector<uint16_t> v = {base, uint16_t(base | kLockMask), uint16_t(base | num_lock_mask),
                             uint16_t(base | num_lock_mask | kLockMask)};
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::optional<uint8_t> x11_keycode(uint8_t key, uint8_t min_keycode, uint8_t max_keycode) {
  const ShortcutKeyRow* row = shortcut_key_row(key);
  if (!row) return std::nullopt;
  // X keycodes lie 8 above the Linux input codes, so code 30 becomes 38. The result must also fit
  // the range the server announced.
  const int code = row->linux_code + 8;
  if (code >= 256 || code < min_keycode || code > max_keycode) return std::nullopt;
  return uint8_t(code);
}

// True only for a press that is not auto-repeat. X sends a repeat as a release and a press with
// equal time and keycode, so a release is held back until the next event. Press at 100: true.
// Release at 600, press at 600: false. Release at 700, press at 900: the release takes effect, and
// the result is true.
bool x11_key_repeat_filter(X11RepeatFilter& f, uint32_t time, uint8_t keycode, bool press) {
  auto apply_pending = [&] {
    if (!f.pending_release) return;
    std::erase(f.held, f.pending_release->second);
    f.pending_release.reset();
  };
  if (!press) {
    // There is room for one pending release, so an earlier one takes effect before it is replaced.
    apply_pending();
    f.pending_release = std::pair{time, keycode};
    return false;
  }
  if (f.pending_release && f.pending_release->first == time && f.pending_release->second == keycode) {
    f.pending_release.reset();
    return false;
  }
  apply_pending();
  // A press of a key still counted as held, with no release in between, is a repeat as well.
  if (std::find(f.held.begin(), f.held.end(), keycode) != f.held.end()) return false;
  f.held.push_back(keycode);
  return true;
}

ShortcutSpawned x11_backend_spawn(ShortcutActivated on_activated) {
  xcb_connection_t* raw = xcb_connect(nullptr, nullptr);
  auto conn = std::make_shared<XConnection>(raw);
  if (xcb_connection_has_error(raw)) return shortcut_error::Unsupported{};
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return shortcut_error::Backend{os_error_text(errno)};
  auto table = std::make_shared<GrabTable>();
  // Each end has one closer: the thread closes this one after its loop, the backend closes
  // pair[0]. If the thread does not start, both are closed here.
  const int thread_end = pair[1];
  auto thread = os_thread_start("zarn-shortcuts-x11", kDefaultThreadStack, [conn, table, thread_end, on_activated] {
    shortcut_thread(conn, table, thread_end, on_activated);
    ::close(thread_end);
  });
  if (!thread) {
    ::close(pair[0]);
    ::close(pair[1]);
    return shortcut_error::Backend{thread.error()};
  }
  return ShortcutBackendPtr(std::make_unique<X11Backend>(std::move(conn), std::move(table), pair[0], std::move(*thread)));
}

}  // namespace zarn
