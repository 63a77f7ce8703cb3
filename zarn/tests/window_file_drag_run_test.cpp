// Files dragged over a running window from another program: SDL's drop events pushed onto a
// pushed pointer position reach the drop zone under it (and no other element); then a drag
// source written here speaks XDND to the window over its own X connection: the zone lights up
// while the files hover it, follows the pointer, goes dark when the pointer leaves it, and
// takes the files dropped on it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/drop_target.h"
#include "zarn/tests/build_fixture.h"
#include "zarn/tests/display_check.h"
#include "zarn/tests/test_pointer.h"
// Last: Xlib's macros would clash with the names above.
#include <SDL2/SDL_syswm.h>

namespace zarn::window_file_drag_run_test {
namespace {

using namespace std::chrono_literals;
using test::keep_to_the_test_mouse;
using test::our_window;
using test::keyed;
using test::kTestMouse;
using test::sized;

struct Probe {
  std::vector<std::string> log;
};

// What the handlers heard, copied out of the host's state each turn for the source's thread.
std::mutex seen_mu;
std::vector<std::string> seen;

std::vector<std::string> seen_now() {
  std::lock_guard lock(seen_mu);
  return seen;
}

size_t count_of(const std::vector<std::string>& log, const std::string& what) {
  return size_t(std::count(log.begin(), log.end(), what));
}

std::string joined(const std::vector<std::string>& paths) {
  std::string s;
  for (const std::string& p : paths) s += (s.empty() ? "" : ",") + p;
  return s;
}

El zone() {
  DropTargetSpec spec;
  spec.accept = [](const std::string& p) { return p.ends_with(".txt"); };
  spec.on_drop_files = [](Cx& cx, const std::vector<std::string>& paths) {
    cx_state<Probe>(cx).log.push_back("files:" + joined(paths));
  };
  spec.on_drop_rejected = [](Cx& cx, const std::vector<std::string>& paths) {
    cx_state<Probe>(cx).log.push_back("refused:" + joined(paths));
  };
  spec.on_drop_hover = [](Cx& cx, bool entered) { cx_state<Probe>(cx).log.push_back(entered ? "hover:1" : "hover:0"); };
  spec.on_drop_move = [](Cx& cx, float, float, float, float) { cx_state<Probe>(cx).log.push_back("move"); };
  return el_drop_target(keyed(sized(150, 180), "zone"), std::move(spec));
}

uint32_t x_window_of(uint32_t sdl_id) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* w = SDL_GetWindowFromID(sdl_id);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return uint32_t(info.info.x11.window);
}

void push_motion(uint32_t id, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = kTestMouse;
  e.motion.windowID = id;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

void push_drop(uint32_t id, Uint32 type, const char* path) {
  SDL_Event e{};
  e.type = type;
  e.drop.windowID = id;
  e.drop.file = path ? SDL_strdup(path) : nullptr;
  SDL_PushEvent(&e);
}

// A file manager's side of XDND: owns the drag selection, tells the target where the pointer
// is, and hands out the file list when asked.
class XdndSource {
 public:
  explicit XdndSource(uint32_t target) : target_(target) {
    c_ = xcb_connect(nullptr, nullptr);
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
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) answer(*reinterpret_cast<xcb_selection_request_event_t*>(e));
        free(e);
      }
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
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

std::atomic<int> source_result{-1};

// The drag from the source: in, along, out and back, then dropped.
void drag_from_source(uint32_t target) {
  XdndSource s(target);
  auto step = [&](const std::string& what, size_t n) { return s.serve_until([&] { return count_of(seen_now(), what) >= n; }); };
  s.enter();
  s.position(60, 100);
  if (!step("hover:1", 1)) return source_result.store(1);
  const size_t moves = count_of(seen_now(), "move");
  s.position(80, 110);
  if (!step("move", moves + 1)) return source_result.store(2);
  s.position(250, 100);
  if (!step("hover:0", 1)) return source_result.store(3);
  s.position(70, 90);
  if (!step("hover:1", 2)) return source_result.store(4);
  s.drop();
  if (!step("files:/tmp/d.txt", 1)) return source_result.store(5);
  if (!step("hover:0", 2)) return source_result.store(6);
  source_result.store(0);
}

int run_probe() {
  AppSpec<Probe> spec;
  spec.title = "Drops";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Probe{}; };
  spec.view = [](Probe&, Cx&) {
    El root;
    root.key = "root";
    return el_children(std::move(root), {zone(), keyed(sized(150, 180), "other")});
  };
  static bool pushed = false;
  static std::thread source;
  static int turns = 0;
  spec.per_turn = [](Probe& s, TurnEffects& effects) {
    {
      std::lock_guard lock(seen_mu);
      seen = s.log;
    }
    ++turns;
    const uint32_t id = our_window();
    if (first_frame_presented() && id && !pushed) {
      pushed = true;
      keep_to_the_test_mouse();
      // Nothing on the other side takes files; the zone takes the text file and refuses the picture.
      push_motion(id, 250, 100);
      push_drop(id, SDL_DROPBEGIN, nullptr);
      push_drop(id, SDL_DROPFILE, "/tmp/a.txt");
      push_drop(id, SDL_DROPCOMPLETE, nullptr);
      push_motion(id, 75, 100);
      push_drop(id, SDL_DROPBEGIN, nullptr);
      push_drop(id, SDL_DROPFILE, "/tmp/b.txt");
      push_drop(id, SDL_DROPFILE, "/tmp/c.png");
      push_drop(id, SDL_DROPCOMPLETE, nullptr);
    }
    if (pushed && !source.joinable() && count_of(s.log, "refused:/tmp/c.png"))
      source = std::thread(drag_from_source, x_window_of(id));
    if (source_result.load() >= 0 || turns > 3000)
      raise_window_request(effects, kWindowRequestQuit);
    else
      effects.wakeups.push_back(std::chrono::milliseconds(16));
    return false;
  };
  spec = app_spec_build(std::move(spec));
  auto ran = run_windowed(spec, ToolingArgs{});
  if (source.joinable()) source.join();
  if (!ran) {
    fprintf(stderr, "run failed: %s\n", ran.error().c_str());
    return 3;
  }
  const std::vector<std::string> log = seen_now();
  std::string all;
  for (const std::string& l : log) all += l + " ";
  const std::vector<std::string> first(log.begin(), log.begin() + std::min<size_t>(2, log.size()));
  if (first != std::vector<std::string>{"files:/tmp/b.txt", "refused:/tmp/c.png"}) {
    fprintf(stderr, "the pushed drops gave: %s\n", all.c_str());
    return 4;
  }
  if (source_result.load() != 0) {
    fprintf(stderr, "the drag stopped at step %d: %s\n", source_result.load(), all.c_str());
    return 5;
  }
  return 0;
}

TEST(WindowFileDragRun, DropsAndHoverReachTheElementUnderThePointer) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(run_probe());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::window_file_drag_run_test
