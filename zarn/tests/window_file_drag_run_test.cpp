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
#include "zarn/tests/xdnd_source.h"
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
using test::XdndSource;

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
