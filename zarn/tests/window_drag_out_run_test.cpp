// A drag out of a running window: the pointer (SDL's own events) presses an element that
// offers its file and moves past the threshold; the drag starts, its picture is rendered, and
// the desktop's drag, let go over the window it came from, is taken by nobody: the element
// hears that it was cancelled. The drag image's cut-out and alpha.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/window/drag_image.h"
#include "zarn/tests/build_fixture.h"
#include "zarn/tests/display_check.h"
#include "zarn/tests/test_pointer.h"

namespace zarn::window_drag_out_run_test {
namespace {

using namespace std::chrono_literals;
using test::keep_to_the_test_mouse;
using test::our_window;
using test::keyed;
using test::kTestMouse;
using test::sized;

TEST(DragImage, CutOutAndStraightAlpha) {
  struct Case {
    std::array<float, 4> rect;
    float scale;
    std::optional<DragCutout> cut;
  };
  const std::vector<Case> cases = {
      {{10, 20, 100, 50}, 2, DragCutout{20, 40, 220, 140}},
      {{0.5f, 0.25f, 10, 10}, 1, DragCutout{0, 0, 11, 11}},  // every pixel it touches
      {{-20, -20, 50, 50}, 1, DragCutout{0, 0, 30, 30}},     // clamped to the surface
      {{390, 290, 50, 50}, 1, DragCutout{390, 290, 400, 300}},
      {{500, 10, 20, 20}, 1, std::nullopt},  // wholly outside
      {{10, 10, 0, 20}, 1, std::nullopt},    // no width
  };
  for (const Case& c : cases) EXPECT_EQ(drag_cutout(c.rect, c.scale, 400, 300), c.cut) << c.rect[0] << "," << c.rect[1];

  // Colours come in multiplied by alpha and are divided by it again: 64 * 255 / 128 is 127.5,
  // rounded to 128. The pixel with alpha 0 is left as it is, since there is nothing to divide by,
  // and the opaque one doesn't change.
  std::vector<uint8_t> px = {64, 64, 64, 128, 9, 8, 7, 0, 10, 20, 30, 255};
  drag_pixels_straighten(px, false);
  EXPECT_EQ(px, (std::vector<uint8_t>{128, 128, 128, 128, 9, 8, 7, 0, 10, 20, 30, 255}));
  // The flag says that the bytes are in BGRA order; red and blue change places, so the result is
  // RGBA.
  std::vector<uint8_t> bgra = {30, 20, 10, 255};
  drag_pixels_straighten(bgra, true);
  EXPECT_EQ(bgra, (std::vector<uint8_t>{10, 20, 30, 255}));
  // Ten-bit channels don't fall on byte boundaries, so work done byte by byte can't read them.
  EXPECT_FALSE(drag_image_format_ok(gpu::TextureFormat::Rgb10a2Unorm));
}

struct Probe {
  std::string file;
  std::vector<std::string> log;
};

// Guards `seen`, which the window's loop writes on each turn and the driver thread reads while it
// waits.
std::mutex seen_mu;
std::vector<std::string> seen;

bool seen_has(const std::string& what) {
  std::lock_guard lock(seen_mu);
  return std::find(seen.begin(), seen.end(), what) != seen.end();
}

// -1 while the drag is under way, 0 once the element heard the cancellation, 1 when the time ran
// out. The driver writes it and the loop polls it to know when to quit.
std::atomic<int> drag_result{-1};

void push_mouse(uint32_t window, uint32_t type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.which = kTestMouse;
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.which = kTestMouse;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  // SDL copies the event into its queue and lets other threads push, so a local event sent from
  // the driver thread is fine.
  SDL_PushEvent(&e);
}

// The pointer presses the element (at 50, 40), moves well past the threshold and lets go.
void drag_out(uint32_t window) {
  // The pointer is first brought to the middle of the 100x80 card, so that the press finds it
  // there.
  push_mouse(window, SDL_MOUSEMOTION, 50, 40);
  // The pauses give the loop, which wakes about every 16 ms, time to handle one event before the
  // next arrives.
  std::this_thread::sleep_for(100ms);
  push_mouse(window, SDL_MOUSEBUTTONDOWN, 50, 40);
  std::this_thread::sleep_for(100ms);
  // The last move ends at 50 + 160 = 210 and 40 + 80 = 120, where the button is released: off the
  // card but still inside the 320x200 window.
  for (int i = 1; i <= 8; ++i) {
    push_mouse(window, SDL_MOUSEMOTION, 50 + 20 * i, 40 + 10 * i);
    std::this_thread::sleep_for(30ms);
  }
  push_mouse(window, SDL_MOUSEBUTTONUP, 210, 120);
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!seen_has("end:Cancelled") && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  // The log is asked again, because the wait above also ends when its time is up.
  drag_result.store(seen_has("end:Cancelled") ? 0 : 1);
}

int run_probe(const std::string& file) {
  AppSpec<Probe> spec;
  spec.title = "Drag out";
  spec.window_size = {320, 200};
  spec.initial_state = [file] { return Probe{file, {}}; };
  spec.view = [](Probe& p, Cx&) {
    El root;
    root.key = "root";
    El card = keyed(sized(100, 80), "card");
    ElHandlers& h = card.handlers.mut();
    // The source keeps its own copy of the path, so it doesn't depend on the Probe that the view
    // was given.
    h.drag_out_source = Rc<DragOutSourceFn>::make([file = p.file](Cx&) -> std::optional<DragData> {
      return DragData{{file}, std::nullopt, std::nullopt};
    });
    h.on_drag_end = Handler::make([](Cx& cx, const Interaction& i) {
      const auto* end = i.get_if<interaction::DragEnd>();
      if (end) cx_state<Probe>(cx).log.push_back(end->reason == DropOutcome::Cancelled ? "end:Cancelled" : "end:other");
    });
    return el_children(std::move(root), {std::move(card)});
  };
  // Has to be joined before the process exits: destroying a thread that is still joinable ends the
  // program.
  static std::thread driver;
  static int turns = 0;
  spec.per_turn = [](Probe& s, TurnEffects& effects) {
    {
      // The state belongs to the host's loop, so the driver gets a copy. The inner scope gives the
      // lock back before the rest of the turn.
      std::lock_guard lock(seen_mu);
      seen = s.log;
    }
    ++turns;
    // `joinable` doubles as the started flag: it stays true until the join after the run, so only
    // one driver is started. The window's id is looked up here, on the loop's side, and handed
    // over.
    if (first_frame_presented() && !driver.joinable()) {
      keep_to_the_test_mouse();
      driver = std::thread(drag_out, our_window());
    }
    // At 16 ms a turn, 20000 turns are about 320 seconds, well past the driver's own 60. The
    // wake-up below keeps turns coming when no event does; without it the result might not be
    // noticed.
    if (drag_result.load() >= 0 || turns > 20000)
      raise_window_request(effects, kWindowRequestQuit);
    else
      effects.wakeups.push_back(std::chrono::milliseconds(16));
    return false;
  };
  spec = app_spec_build(std::move(spec));
  auto ran = run_windowed(spec, ToolingArgs{});
  // Joined even when the run failed, before any return. The driver gives up by itself after its
  // limit, so this wait ends.
  if (driver.joinable()) driver.join();
  if (!ran) {
    fprintf(stderr, "run failed: %s\n", ran.error().c_str());
    return 3;
  }
  if (drag_result.load() != 0) {
    fprintf(stderr, "the element heard %s\n", seen_has("end:other") ? "another end" : "no end");
    return 4;
  }
  return 0;
}

TEST(WindowDragOutRun, ADragOutOfTheWindowStartsAndThePlatformEndsItCancelled) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  const std::string dir = ::testing::TempDir() + "zarn-drag-out";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/drag me.txt";
  // The temporary stream closes at the end of the statement, so the file is fully written before
  // the child process starts.
  std::ofstream(file) << "dragged";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(run_probe(file));
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::window_drag_out_run_test
