// A windowed run end to end: a blank window opens on X11 (the test's Xvfb) and on Wayland (a
// weston of the test's own), shows its first frame and quits, with the start-up and quit marks
// in order; and the start scene a run asks for.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zarn-base/src/child_process.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn/src/app/scene_select.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/tests/display_check.h"

namespace zarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Tiny {
  int turns = 0;
  std::string scene = "start";
};

AppSpec<Tiny> quitting_spec() {
  AppSpec<Tiny> spec;
  spec.title = "Tiny";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Tiny{}; };
  spec.start = [](Tiny& s, std::shared_ptr<const Waker>) { s.turns = 0; };
  // Quits once the first frame is on the screen; a frame that never comes ends the run after
  // a couple of minutes of idle turns, and the marks then tell.
  spec.per_turn = [](Tiny& s, TurnEffects& effects) {
    ++s.turns;
    if (first_frame_presented() || s.turns > 500) raise_window_request(effects, kWindowRequestQuit);
    return false;
  };
  return app_spec_build(std::move(spec));
}

std::vector<std::string> mark_names() {
  std::vector<std::string> names;
  for (const auto& m : trace_snapshot().marks) names.push_back(m.name);
  return names;
}

// The marks a blank window's run records, in this order (others may come between them).
const std::vector<std::string> kRunMarks = {
    "loop.built",          "loop.run",          "loop.resumed",   "app.setup",       "app.setup.done",
    "frame.first.build",   "frame.first.encoded", "frame.first.presented", "frame.first.gpu_done",
    "input.ready",         "quit.hidden",       "quit.start",     "quit.hooks",      "loop.exiting",
    "windows.dropped",     "loop.exited"};

bool in_order(const std::vector<std::string>& have, const std::vector<std::string>& want) {
  size_t at = 0;
  for (const auto& name : have)
    if (at < want.size() && name == want[at]) ++at;
  return at == want.size();
}

// The run in a child of its own (one event loop per process); its exit status tells.
int run_blank_window() {
  auto spec = quitting_spec();
  auto ran = run_windowed(spec, ToolingArgs{});
  if (!ran) {
    fprintf(stderr, "run failed: %s\n", ran.error().c_str());
    return 3;
  }
  const auto names = mark_names();
  if (!in_order(names, kRunMarks)) {
    for (const auto& n : names) fprintf(stderr, "mark %s\n", n.c_str());
    return 1;
  }
  return 0;
}

TEST(WindowedRun, ABlankWindowOpensAndQuitsOnX11) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(run_blank_window());
      },
      ::testing::ExitedWithCode(0), "");
}

// Weston in a temporary runtime directory, nested in the test's X server: its headless
// backend offers no seat, and SDL's Wayland start-up does not survive a compositor without one.
struct Weston {
  fs::path dir;
  pid_t pid = -1;
  std::string socket;

  bool start() {
    dir = fs::path(testing::TempDir()) / ("weston-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
    socket = "zarn-test-" + std::to_string(getpid());
    auto weston = find_program("weston", process_search_path());
    if (!weston) return false;
    pid = fork();
    if (pid == 0) {
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      freopen("/dev/null", "w", stderr);
      execl(weston->c_str(), "weston", "--backend=x11-backend.so", ("--socket=" + socket).c_str(), "--idle-time=0",
            "--width=640", "--height=480", nullptr);
      _exit(127);
    }
    // Ready once its socket exists; a loaded machine gets a generous while.
    for (int i = 0; i < 3000; ++i) {
      if (fs::exists(dir / socket)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  ~Weston() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TEST(WindowedRun, ABlankWindowOpensAndQuitsOnWayland) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server for weston to run in";
  Weston weston;
  if (!weston.start()) GTEST_SKIP() << "weston didn't start";
  EXPECT_EXIT(
      {
        setenv("XDG_RUNTIME_DIR", weston.dir.c_str(), 1);
        setenv("WAYLAND_DISPLAY", weston.socket.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "wayland", 1);
        unsetenv("DISPLAY");
        std::exit(run_blank_window());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WindowedRun, WithoutADisplayTheLoopCantBeBuilt) {
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        auto spec = quitting_spec();
        auto ran = run_windowed(spec, ToolingArgs{});
        const bool said = !ran && ran.error().rfind("event loop: ", 0) == 0;
        // The caller still has its AppSpec, for a run without a window.
        std::exit(said && spec.per_turn ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

void run_at_unknown_scene() {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto spec = quitting_spec();
  spec.scenes = {{"Intro", {}}, {"Main", {}}};
  ToolingArgs args;
  args.scene = "nope";
  (void)run_windowed(spec, args);
  std::exit(0);
}

TEST(WindowedRun, AnUnknownStartSceneEndsTheRunWithTheSceneList) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(run_at_unknown_scene(), ::testing::ExitedWithCode(2), "no scene \"nope\"; scenes: Intro, Main");
}

TEST(StartScene, TheFirstSceneOfTheNameAppliesAndAnUnknownOneEndsTheRun) {
  std::vector<Scene<Tiny>> scenes = {{"Intro", [](Tiny& s) { s.scene = "intro"; }},
                                     {"Main", [](Tiny& s) { s.scene = "main 1"; }},
                                     {"Main", [](Tiny& s) { s.scene = "main 2"; }}};
  Tiny s;
  start_scene_select(scenes, s, std::nullopt);
  EXPECT_EQ(s.scene, "start");
  start_scene_select(scenes, s, std::string("Main"));
  EXPECT_EQ(s.scene, "main 1");
  EXPECT_EXIT(start_scene_select(scenes, s, std::string("nope\"")), ::testing::ExitedWithCode(2),
              "no scene \"nope\\\\\"\"; scenes: Intro, Main, Main");
}

}  // namespace
}  // namespace zarn
