// A windowed run end to end: a blank window opens on X11 (the test's Xvfb) and on Wayland (a
// weston of the test's own), shows its first frame and quits, with the start-up and quit marks
// in order; and the start scene a run asks for.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zarn-base/src/child_process.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn/src/app/scene_select.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/tests/build_fixture.h"
#include "zarn/tests/display_check.h"
#include "zarn/tests/private_x_server.h"

namespace zarn::app_windowed_run_test {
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
  // Quits once the first frame is on the screen, looking again every 16 ms; a frame that never
  // comes ends the run after 500 looks, and the marks then tell.
  spec.per_turn = [](Tiny& s, TurnEffects& effects) {
    ++s.turns;
    if (first_frame_presented() || s.turns > 500)
      raise_window_request(effects, kWindowRequestQuit);
    else
      effects.wakeups.push_back(std::chrono::milliseconds(16));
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

// The window's creation marks, in this order: the native window, then its GPU side.
const std::vector<std::string> kCreationMarks = {"window.create", "window.native",  "window.frame_installed",
                                                 "window.framed", "gpu.begin",      "renderer.begin",
                                                 "renderer.ready", "gpu.surface",   "window.created",
                                                 "frame.first.presented"};

// A blank window's run with ZARN_GPU_LOG=1, its standard error in a file: the creation marks
// in order and one adapter line for the one device made.
int run_with_gpu_log(const std::string& err_path) {
  setenv("ZARN_GPU_LOG", "1", 1);
  if (!freopen(err_path.c_str(), "w", stderr)) return 4;
  const int ran = run_blank_window();
  std::fflush(stderr);
  if (ran != 0) return ran;
  if (!in_order(mark_names(), kCreationMarks)) return 5;
  std::ifstream in(err_path);
  std::string line;
  int adapter_lines = 0;
  while (std::getline(in, line))
    if (line.rfind("zarn: a surface draws with ", 0) == 0) ++adapter_lines;
  return adapter_lines == 1 ? 0 : 6;
}

TEST(WindowedRun, TheWindowIsMadeWithItsGpuSideInOrderAndOneAdapterLine) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  const std::string err = ::testing::TempDir() + "gpu-log-" + std::to_string(getpid()) + ".txt";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(run_with_gpu_log(err));
      },
      ::testing::ExitedWithCode(0), "");
  std::remove(err.c_str());
}

// Weston in a temporary runtime directory, nested in the test's X server: its headless
// backend offers no seat, and a window needs one.
struct Weston {
  fs::path dir;
  pid_t pid = -1;
  std::string socket;

  bool start() {
    dir = fs::path(::testing::TempDir()) / ("weston-" + std::to_string(getpid()));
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

// In the test's child: runs `run` as a client of the test's weston and exits with its status.
[[noreturn]] void exit_on_weston(const Weston& weston, int (*run)()) {
  setenv("XDG_RUNTIME_DIR", weston.dir.c_str(), 1);
  setenv("WAYLAND_DISPLAY", weston.socket.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "wayland", 1);
  unsetenv("DISPLAY");
  std::exit(run());
}

TEST(WindowedRun, ABlankWindowOpensAndQuitsOnWayland) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server for weston to run in";
  Weston weston;
  if (!weston.start()) GTEST_SKIP() << "weston didn't start";
  EXPECT_EXIT(
      exit_on_weston(weston, run_blank_window),
      ::testing::ExitedWithCode(0), "");
}

// Hides and shows the window of a host built on the process's own SDL video: on X11 the
// hidden window stays and comes back as it was; on Wayland it goes and a new one is made.
// The exit status names the step that went wrong.
int hide_then_show() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool wayland = driver && std::string(driver) == "wayland";
  LoopProxy proxy = loop_proxy_new([] {});
  AppSpec<Tiny> spec;
  spec.title = "Tiny";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Tiny{}; };
  spec.hide_on_close = true;
  spec = app_spec_build(std::move(spec));
  AppHandle<Tiny> queue = spec.queue;
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, wayland, true});
  if (!host) return 4;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  loop.wayland = wayland;
  host->open(loop);
  if (!h->window || queue->window_shown != 1) return 5;
  const uint32_t first = h->window->id;
  const uint64_t before = h->hidden_generation;

  request_window_hide(*queue);
  host->wake_event(loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  if (h->lifecycle != WindowLifecycle::Hidden || h->hidden_generation <= before || queue->window_shown != 0) return 6;
  if (wayland ? h->window.has_value() : !(h->window && h->window->id == first)) return 7;

  // Bringing a hidden window forward doesn't show it; closing a hidden window that hides on
  // close changes nothing, and the loop's exit neither.
  request_window_forward(*queue);
  host->wake_event(loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  if (h->lifecycle != WindowLifecycle::Hidden || queue->window_shown != 0) return 11;
  host->window_event(loop, first, window_event::CloseRequested{});
  host->close(loop);
  if (host->is_closed() || h->lifecycle != WindowLifecycle::Hidden) return 8;

  request_window_show(*queue);
  host->wake_event(loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  if (!h->window || h->lifecycle != WindowLifecycle::Shown || queue->window_shown != 1) return 9;
  if (wayland ? h->window->id == first : h->window->id != first) return 10;
  // The new native window draws with the first one's device and renderer: none is made again.
  size_t renderers = 0;
  for (const std::string& name : mark_names()) renderers += name == "renderer.begin";
  if (renderers != 1 || !h->draw.gpu || h->draw.gpu->carried != wayland) {
    fprintf(stderr, "%zu renderers made\n", renderers);
    return 12;
  }
  const uint64_t presented = h->draw.presented;
  host->window_event(loop, h->window->id, window_event::RedrawRequested{});
  if (h->draw.presented == presented) return 13;
  host->shutdown();
  SDL_Quit();
  return 0;
}

TEST(WindowedRun, AHiddenWindowStaysOnX11) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(hide_then_show());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WindowedRun, AHiddenWindowGoesOnWaylandAndComesBackNew) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server for weston to run in";
  Weston weston;
  if (!weston.start()) GTEST_SKIP() << "weston didn't start";
  EXPECT_EXIT(
      exit_on_weston(weston, hide_then_show),
      ::testing::ExitedWithCode(0), "");
}

// A size the view asks for, centred: the window takes it and moves to the middle of its
// monitor, a quarter of the free height above it, and its place is read back.
int centred_size_request() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  SDL_Rect screen{};
  if (SDL_GetDisplayBounds(0, &screen) != 0) return 3;
  LoopProxy proxy = loop_proxy_new([] {});
  AppSpec<Tiny> spec;
  spec.title = "Tiny";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Tiny{}; };
  spec.window_flags.undecorated = true;
  spec = app_spec_build(std::move(spec));
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 4;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window) return 5;
  h->rt->window_requests.size = RuntimeSizeRequest{std::array<float, 2>{800, 600}, true, std::nullopt};
  window_side_requests_apply(*h, loop);
  int w = 0, ht = 0, x = 0, y = 0;
  const int want_x = screen.x + (screen.w - 800) / 2, want_y = screen.y + (screen.h - 600) / 4;
  // The X server answers in its own time; a loaded one takes a while.
  for (int i = 0; i < 500; ++i) {
    SDL_PumpEvents();
    SDL_GetWindowSize(h->window->window, &w, &ht);
    SDL_GetWindowPosition(h->window->window, &x, &y);
    if (w == 800 && ht == 600 && x == want_x && y == want_y) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (w != 800 || ht != 600) return 6;
  if (x != want_x || y != want_y) {
    fprintf(stderr, "at %d, %d; wanted %d, %d\n", x, y, want_x, want_y);
    return 7;
  }
  const auto& origin = h->rt->window_requests.origin;
  if (!origin || (*origin)[0] != float(want_x - screen.x) || (*origin)[1] != float(want_y - screen.y)) return 8;
  host->shutdown();
  SDL_Quit();
  return 0;
}

TEST(WindowedRun, ACentredSizeRequestMovesTheWindowToTheMiddleOfItsMonitor) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(centred_size_request());
      },
      ::testing::ExitedWithCode(0), "");
}

// An overlay goes where its placement puts it on the monitor the X server lists, and again
// when the application places it anew; a move by the application ends the placement. The
// title the view set reaches the window once.
int overlay_and_title() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  SDL_Rect screen{};
  if (SDL_GetDisplayBounds(0, &screen) != 0) return 3;
  LoopProxy proxy = loop_proxy_new([] {});
  AppSpec<Tiny> spec;
  spec.title = "Tiny";
  spec.window_size = {320, 200};
  spec.min_size = LogicalSize{100, 100};
  spec.initial_state = [] { return Tiny{}; };
  spec.window_flags.undecorated = true;
  spec.overlay_monitor = monitor_target::Pointer{};
  spec.overlay_placement = overlay_place::Anchored{OverlayAcross::End, 8, OverlayDown::Bottom, 10};
  spec = app_spec_build(std::move(spec));
  AppHandle<Tiny> queue = spec.queue;
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 4;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window) return 5;
  const std::vector<OverlayMonitor> monitors = x11_monitors(*h->window);
  if (monitors.size() != 1 || monitors[0].width != uint32_t(screen.w)) {
    fprintf(stderr, "%zu monitors listed\n", monitors.size());
    return 6;
  }
  auto at = [&](int want_x, int want_y, int want_w, int want_h) {
    SDL_PumpEvents();
    int x = 0, y = 0, w = 0, ht = 0;
    SDL_GetWindowPosition(h->window->window, &x, &y);
    SDL_GetWindowSize(h->window->window, &w, &ht);
    if (x == want_x && y == want_y && w == want_w && ht == want_h) return true;
    fprintf(stderr, "at %d, %d, %d x %d; wanted %d, %d, %d x %d\n", x, y, w, ht, want_x, want_y, want_w, want_h);
    return false;
  };
  if (!at(screen.x + screen.w - 320 - 8, screen.y + screen.h - 200 - 10, 320, 200)) return 7;
  request_overlay_placement(*queue, monitor_target::PlatformId{kPlatformIdCrtc, monitors[0].id},
                            OverlayPlacement{overlay_place::At{40, 30, 250, 150}});
  host->wake_event(loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  if (!at(screen.x + 40, screen.y + 30, 250, 150)) return 8;
  change_window_requests(*queue, [](WindowRequests& r) { r.move = WindowPosition{5, 6}; });
  host->wake_event(loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  if (h->overlay || !at(5, 6, 250, 150)) return 9;

  if (std::string(SDL_GetWindowTitle(h->window->window)) != "Tiny") return 10;
  TurnEffects effects;
  effects.window_title = "Tiny: two";
  window_requests_keep(h->rt->window_requests, effects);
  window_side_requests_apply(*h, loop);
  if (std::string(SDL_GetWindowTitle(h->window->window)) != "Tiny: two") return 11;
  if (h->rt->window_requests.title.state != kTitleCurrent) return 12;
  host->shutdown();
  SDL_Quit();
  return 0;
}

TEST(WindowedRun, AnOverlayIsPlacedOnItsMonitorAndTheViewsTitleReachesTheWindow) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(overlay_and_title());
      },
      ::testing::ExitedWithCode(0), "");
}

// A window that fits its height to its content opens at the content's height (at the width it
// asked for, within its limits) and its viewport follows the content from then on.
int fitted_window(float width, std::optional<LogicalSize> min, std::optional<LogicalSize> max, int want_w,
                  int want_h) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  LoopProxy proxy = loop_proxy_new([] {});
  AppSpec<Tiny> spec;
  spec.title = "Tiny";
  spec.window_size = {width, 300};
  spec.min_size = min;
  spec.max_size = max;
  spec.fit_height_to_content = true;
  spec.initial_state = [] { return Tiny{}; };
  spec.view = [](Tiny&, Cx&) { return test::keyed(test::column({test::sized(-1, 137.3f)}), "root"); };
  spec = app_spec_build(std::move(spec));
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 4;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window) return 5;
  SDL_PumpEvents();
  int w = 0, ht = 0;
  SDL_GetWindowSize(h->window->window, &w, &ht);
  int code = 0;
  if (w != want_w || ht != want_h) {
    fprintf(stderr, "window %d x %d; wanted %d x %d\n", w, ht, want_w, want_h);
    code = 6;
  } else if (!h->rt->request.auto_height || h->rt->commit.fit_height_to_content != 1) {
    fprintf(stderr, "the runtime's height does not follow the content\n");
    code = 7;
  }
  host->shutdown();
  SDL_Quit();
  return code;
}

TEST(WindowedRun, AWindowFittedToItsContentOpensAtTheContentsHeightWithinItsLimits) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  struct Case {
    const char* what;
    float width;
    std::optional<LogicalSize> min, max;
    int want_w, want_h;
  };
  const Case cases[] = {
      {"no limits: at least 420 wide", 300, std::nullopt, std::nullopt, 420, 138},
      {"its own width", 500, std::nullopt, std::nullopt, 500, 138},
      {"a taller minimum", 500, LogicalSize{200, 180}, std::nullopt, 500, 180},
      {"a lower maximum", 500, LogicalSize{200, 50}, LogicalSize{600, 100}, 500, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          setenv("SDL_VIDEODRIVER", "x11", 1);
          std::exit(fitted_window(c.width, c.min, c.max, c.want_w, c.want_h));
        },
        ::testing::ExitedWithCode(0), "")
        << c.what;
  }
}

// A window fitted to its content resizes itself as the content asks: that resize is its own and
// the height keeps following the content. A height the user gives it ends the fitting.
int own_and_user_resizes() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  LoopProxy proxy = loop_proxy_new([] {});
  AppSpec<Tiny> spec;
  spec.title = "Tiny";
  spec.window_size = {420, 300};
  spec.fit_height_to_content = true;
  spec.initial_state = [] { return Tiny{}; };
  spec.view = [](Tiny&, Cx&) { return test::keyed(test::column({test::sized(-1, 137.3f)}), "root"); };
  spec = app_spec_build(std::move(spec));
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 4;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window) return 5;
  const uint32_t id = h->window->id;
  const float scale = native_window_scale_factor(*h->window);
  host->window_event(loop, id, window_event::RedrawRequested{});
  // The content asks for 200 points: the host resizes the window and waits for that size.
  h->rt->window_requests.size = RuntimeSizeRequest{std::array<float, 2>{420, 200}, false};
  host->window_event(loop, id, window_event::Focused{true});
  int code = 0;
  if (!h->input.awaited_resize || (*h->input.awaited_resize)[1] != 200) {
    fprintf(stderr, "the host does not wait for the size it asked for\n");
    code = 6;
  }
  host->window_event(loop, id, window_event::Resized{uint32_t(420 * scale), uint32_t(200 * scale)});
  if (code == 0 && (h->input.awaited_resize || !h->rt->request.auto_height)) {
    fprintf(stderr, "its own resize ended the fitting to the content\n");
    code = 7;
  }
  host->window_event(loop, id, window_event::Resized{uint32_t(420 * scale), uint32_t(260 * scale)});
  if (code == 0 && h->rt->request.auto_height) {
    fprintf(stderr, "a height the user chose left the height following the content\n");
    code = 8;
  }
  host->shutdown();
  SDL_Quit();
  return code;
}

TEST(WindowedRun, AnOwnResizeKeepsTheHeightFollowingTheContentAndAUserResizeEndsIt) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(own_and_user_resizes());
      },
      ::testing::ExitedWithCode(0), "");
}

// A hidden window keeps nothing of what only a shown one has: a press under way ends, the
// pointer is no longer over it, it counts as unfocused and the application hears the loss.
int hide_teardown() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  LoopProxy proxy = loop_proxy_new([] {});
  auto heard = std::make_shared<std::vector<bool>>();
  AppSpec<Tiny> spec;
  spec.title = "Tiny";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Tiny{}; };
  spec.view = [](Tiny&, Cx&) {
    El button = el_on_press(test::keyed(test::sized(100, 40), "button"), Handler::make([](Cx&, const Interaction&) {}));
    return test::keyed(test::column({std::move(button)}), "root");
  };
  spec.focus_hook = [heard](Tiny&, bool focused, TurnEffects&) { heard->push_back(focused); };
  spec = app_spec_build(std::move(spec));
  AppHandle<Tiny> queue = spec.queue;
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 4;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window) return 5;
  const uint32_t id = h->window->id;
  host->window_event(loop, id, window_event::RedrawRequested{});
  const float scale = native_window_scale_factor(*h->window);
  host->window_event(loop, id, window_event::Focused{true});
  host->window_event(loop, id, window_event::CursorMoved{50 * scale, 20 * scale});
  host->window_event(loop, id, window_event::MouseInput{window_event::MouseButton::Primary, 0, true});
  host->window_event(loop, id, window_event::RedrawRequested{});
  const PointerState& p = h->rt->input.pointer;
  if (std::holds_alternative<press_state::Idle>(p.press_state) || !p.pointer_position || !h->cursor.current) {
    fprintf(stderr, "the press did not take\n");
    return 6;
  }
  request_window_hide(*queue);
  host->wake_event(loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  int code = 0;
  if (host_shown(*h)) {
    code = 7;
  } else if (!std::holds_alternative<press_state::Idle>(p.press_state) || p.pointer_position) {
    fprintf(stderr, "the hidden window still holds the press or the pointer\n");
    code = 8;
  } else if (h->rt->input.window.focus != kWindowUnfocused || *heard != std::vector<bool>{true, false}) {
    fprintf(stderr, "the hidden window still counts as focused (%zu focus calls)\n", heard->size());
    code = 9;
  }
  host->shutdown();
  SDL_Quit();
  return code;
}

TEST(WindowedRun, AHiddenWindowEndsItsPressLosesThePointerAndItsFocus) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(hide_teardown());
      },
      ::testing::ExitedWithCode(0), "");
}

// A window at rest sleeps: once its first frame's follow-ups are over, an idle stretch brings
// no wake-up of its own timer (counted by the loop's own statistics), only the turns for the
// news that measure and end it. A loaded machine may take its time to come to rest, so the test
// waits for a quiet moment first, with a generous limit.
struct Idle {};
struct IdleSample {
  std::atomic<bool> taken{false};
  frame::SurfaceCounters counters;
};

// Runs the application's window until it quits, keeping its host in `host` for the counters.
template <class S>
bool run_window_keeping_host(AppSpec<S> spec, std::shared_ptr<std::shared_ptr<void>> host) {
  AnyAppSpec any = app_spec_erase(std::move(spec));
  auto ran = event_loop_run(ToolingArgs{}, [&](const std::vector<Monitor>&) {
    AppRunner r = app_runner(any);
    r.build_host = [&any, host](ToolingArgs args, HostBuildContext cx) {
      std::optional<AppHost> built = windowed_host_build(std::move(any), std::nullopt, std::move(args), std::move(cx));
      if (built) *host = built->owner;
      return built;
    };
    return std::vector<AppRunner>{std::move(r)};
  });
  return ran.ok();
}

// The window's counters as its UI thread sees them, read there through the update queue.
template <class S, class Counters>
std::shared_ptr<IdleSample> counters_sample(AppUpdateQueue<S>& q, const Counters& counters) {
  auto s = std::make_shared<IdleSample>();
  app_update_post(q, [s, counters](S&) {
    s->counters = counters();
    s->taken = true;
    return false;
  });
  for (int i = 0; i < 1000 && !s->taken; ++i) std::this_thread::sleep_for(10ms);
  return s;
}

// A server of its own: the windows of tests beside it, mapped over this one, would each ask it
// for a repaint and be counted as its own frames.
void expect_zero_exit_on_own_server(int (*run)()) {
  PrivateXServer x;
  ASSERT_TRUE(x.start()) << "the test's X server didn't start";
  EXPECT_EXIT(
      {
        setenv("DISPLAY", x.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(run());
      },
      ::testing::ExitedWithCode(0), "");
}

int idle_window_turns() {
  auto host = std::make_shared<std::shared_ptr<void>>();
  auto failed = std::make_shared<std::atomic<int>>(0);
  AppSpec<Idle> spec;
  spec.title = "Idle";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Idle{}; };
  spec = app_spec_build(std::move(spec));
  auto counters = [host] { return static_cast<WindowedHost*>(host->get())->draw.stats.counters; };
  std::thread news([q = spec.queue, counters, failed] {
    auto sample = [&] { return counters_sample(*q, counters); };
    for (int i = 0; i < 3000 && !first_frame_presented(); ++i) std::this_thread::sleep_for(10ms);
    // Quiet: no timer wake-up and no redraw over a second (a loaded X server's first events come late).
    std::shared_ptr<IdleSample> start = sample();
    for (int tries = 0; tries < 20; ++tries) {
      std::this_thread::sleep_for(1000ms);
      std::shared_ptr<IdleSample> next = sample();
      const bool quiet =
          next->counters.wakes == start->counters.wakes && next->counters.redraws == start->counters.redraws;
      start = next;
      if (quiet) break;
    }
    std::this_thread::sleep_for(1500ms);
    std::shared_ptr<IdleSample> end = sample();
    const uint64_t wakes = end->counters.wakes - start->counters.wakes;
    const uint64_t turns = end->counters.loop_turns - start->counters.loop_turns;
    // The news that brought nothing asked for no frame either.
    const uint64_t redraws = end->counters.redraws - start->counters.redraws;
    if (!start->taken || !end->taken || wakes != 0 || redraws != 0) {
      fprintf(stderr, "%llu loop turns, %llu timer wakes and %llu redraws over the idle stretch\n",
              (unsigned long long)turns, (unsigned long long)wakes, (unsigned long long)redraws);
      *failed = 1;
    }
    request_window_quit(*q, 0);
  });
  const bool ran = run_window_keeping_host(std::move(spec), host);
  news.join();
  if (!ran) return 3;
  return *failed ? 1 : 0;
}

TEST(WindowedRun, AWindowAtRestSleepsUntilSomethingHappens) {
  if (!program_available("Xvfb")) GTEST_SKIP() << "needs Xvfb";
  expect_zero_exit_on_own_server(idle_window_turns);
}

// Asked at every turn of the loop, an idle window's runtime answers that it needs no frame:
// over ten seconds at rest its timer never wakes it, and the turns that the news measuring the
// stretch brings find nothing to draw.
struct IdleAnswers {
  std::atomic<bool> taken{false};
  frame::SurfaceCounters counters;
  std::array<uint64_t, 3> answers{};
};

int idle_window_answers() {
  auto host = std::make_shared<std::shared_ptr<void>>();
  auto failed = std::make_shared<std::atomic<int>>(0);
  AppSpec<Idle> spec;
  spec.title = "Idle";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Idle{}; };
  spec.view = [](Idle&, Cx&) { return test::keyed(test::column({test::sized(-1, 40)}), "root"); };
  spec = app_spec_build(std::move(spec));
  auto read = [host](IdleAnswers& s) {
    const WindowedHost& h = *static_cast<WindowedHost*>(host->get());
    s.counters = h.draw.stats.counters;
    s.answers = h.draw.idle.answers;
  };
  std::thread news([q = spec.queue, read, failed] {
    auto sample = [&] {
      auto s = std::make_shared<IdleAnswers>();
      app_update_post(*q, [s, read](Idle&) {
        read(*s);
        s->taken = true;
        return false;
      });
      for (int i = 0; i < 1000 && !s->taken; ++i) std::this_thread::sleep_for(10ms);
      return s;
    };
    for (int i = 0; i < 3000 && !first_frame_presented(); ++i) std::this_thread::sleep_for(10ms);
    std::shared_ptr<IdleAnswers> start = sample();
    for (int tries = 0; tries < 40; ++tries) {
      std::this_thread::sleep_for(500ms);
      std::shared_ptr<IdleAnswers> next = sample();
      const bool quiet = next->counters.wakes == start->counters.wakes && next->answers[kFrameNow] == start->answers[kFrameNow];
      start = next;
      if (quiet) break;
    }
    std::shared_ptr<IdleAnswers> end = start;
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(1s);
      end = sample();
    }
    const uint64_t wakes = end->counters.wakes - start->counters.wakes;
    uint64_t answers[3];
    for (int i = 0; i < 3; ++i) answers[i] = end->answers[i] - start->answers[i];
    if (!start->taken || !end->taken || wakes != 0 || answers[kFrameIdle] < 10 || answers[kFrameWanted] != 0 ||
        answers[kFrameNow] != 0) {
      fprintf(stderr, "%llu timer wakes; frame-need answers: %llu idle, %llu wanted, %llu now\n",
              (unsigned long long)wakes, (unsigned long long)answers[0], (unsigned long long)answers[1],
              (unsigned long long)answers[2]);
      *failed = 1;
    }
    request_window_quit(*q, 0);
  });
  const bool ran = run_window_keeping_host(std::move(spec), host);
  news.join();
  if (!ran) return 3;
  return *failed ? 1 : 0;
}

TEST(WindowedRun, AnIdleWindowNeedsNoFrameForTenSeconds) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(idle_window_answers());
      },
      ::testing::ExitedWithCode(0), "");
}

// A window hidden on X11 stays. A quarter of a second after the hide the host looks once more:
// its runtime moves on undrawn with what the hide left it, and then the window sleeps.
struct RecheckSample {
  std::atomic<bool> taken{false};
  uint64_t skipped = 0;
  uint8_t recheck = kRecheckIdle;
  bool window = false;
};

int hidden_window_recheck() {
  auto host = std::make_shared<std::shared_ptr<void>>();
  auto failed = std::make_shared<std::atomic<int>>(0);
  AppSpec<Idle> spec;
  spec.title = "Recheck";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Idle{}; };
  spec.view = [](Idle&, Cx&) { return test::keyed(test::column({test::sized(-1, 40)}), "root"); };
  spec = app_spec_build(std::move(spec));
  auto read = [host](RecheckSample& s) {
    const WindowedHost& h = *static_cast<WindowedHost*>(host->get());
    s.skipped = h.draw.stats.counters.skipped_frames;
    s.recheck = h.hidden_recheck.state;
    s.window = h.window.has_value();
  };
  std::thread news([q = spec.queue, read, failed] {
    auto sample = [&] {
      auto s = std::make_shared<RecheckSample>();
      app_update_post(*q, [s, read](Idle&) {
        read(*s);
        s->taken = true;
        return false;
      });
      for (int i = 0; i < 1000 && !s->taken; ++i) std::this_thread::sleep_for(10ms);
      return s;
    };
    auto fail = [&](const char* what, const RecheckSample& s) {
      fprintf(stderr, "%s: re-check %d, %llu skipped frames, window %d\n", what, int(s.recheck),
              (unsigned long long)s.skipped, int(s.window));
      *failed = 1;
    };
    for (int i = 0; i < 3000 && !first_frame_presented(); ++i) std::this_thread::sleep_for(10ms);
    const std::shared_ptr<RecheckSample> before = sample();
    request_window_hide(*q);
    std::shared_ptr<RecheckSample> now = sample();
    for (int i = 0; i < 100 && now->recheck != kRecheckDone; ++i) {
      std::this_thread::sleep_for(50ms);
      now = sample();
    }
    if (!now->window) fail("the hidden window went", *now);
    if (now->recheck != kRecheckDone) fail("the re-check never came", *now);
    // The re-check's redraw is answered undrawn; a loaded machine may take a while.
    std::shared_ptr<RecheckSample> after = now;
    for (int i = 0; i < 100 && after->skipped == before->skipped; ++i) {
      std::this_thread::sleep_for(50ms);
      after = sample();
    }
    if (after->skipped == before->skipped) fail("the re-check moved nothing on", *after);
    std::this_thread::sleep_for(1s);
    const std::shared_ptr<RecheckSample> rest = sample();
    if (rest->skipped != after->skipped || rest->recheck != kRecheckDone) fail("the hidden window kept waking", *rest);
    request_window_quit(*q, 0);
  });
  const bool ran = run_window_keeping_host(std::move(spec), host);
  news.join();
  if (!ran) return 3;
  return *failed ? 1 : 0;
}

TEST(WindowedRun, AHiddenWindowLooksOnceMoreAQuarterOfASecondAfterItsHide) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(hidden_window_recheck());
      },
      ::testing::ExitedWithCode(0), "");
}

// The application's frame observer hears of every frame the window presents, in order and
// with what it cost, and its record counts the calls: as many as the host presented.
struct Observed {
  int n = 0;
};

struct ObserverSample {
  std::atomic<bool> taken{false};
  uint64_t presented = 0, calls = 0;
  std::vector<FrameObserverEvent> events;
};

int observed_window_frames() {
  auto host = std::make_shared<std::shared_ptr<void>>();
  auto failed = std::make_shared<std::atomic<int>>(0);
  auto events = std::make_shared<std::vector<FrameObserverEvent>>();  // UI thread only
  AppSpec<Observed> spec;
  spec.title = "Observed";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Observed{}; };
  spec.view = [](Observed& s, Cx&) {
    return test::keyed(test::column({test::sized(float(20 + 10 * s.n), 40)}), "root");
  };
  spec = app_spec_build(std::move(spec));
  spec.frame_observer = [events](Runtime&, const FrameObserverEvent& e) { events->push_back(e); };
  std::thread news([q = spec.queue, host, events, failed] {
    auto sample = [&] {
      auto s = std::make_shared<ObserverSample>();
      app_update_post(*q, [s, host, events](Observed&) {
        const WindowedHost& h = *static_cast<WindowedHost*>(host->get());
        s->presented = h.draw.presented;
        s->calls = h.frame_observer ? h.frame_observer->calls : 0;
        s->events = *events;
        s->taken = true;
        return false;
      });
      for (int i = 0; i < 1000 && !s->taken; ++i) std::this_thread::sleep_for(10ms);
      return s;
    };
    for (int i = 0; i < 3000 && !first_frame_presented(); ++i) std::this_thread::sleep_for(10ms);
    // Three changes of the view, each drawn before the next.
    for (int change = 0; change < 3; ++change) {
      const uint64_t before = sample()->presented;
      app_update_post(*q, [](Observed& s) {
        ++s.n;
        return true;
      });
      for (int i = 0; i < 500 && sample()->presented == before; ++i) std::this_thread::sleep_for(10ms);
    }
    std::shared_ptr<ObserverSample> end = sample();
    // Steps without drawing (the window shown or hidden) may come between; they carry no frame.
    bool ordered = true;
    uint64_t frames = 0;
    for (const FrameObserverEvent& e : end->events) {
      if (e.kind != kFrameObserverPresented) {
        ordered = ordered && !e.frame;
        continue;
      }
      ordered = ordered && e.frame && e.frame->presented == ++frames && e.frame->build_ms >= 0;
    }
    if (!end->taken || end->presented < 4 || frames != end->presented || end->calls != end->events.size() ||
        !ordered) {
      fprintf(stderr, "%llu presented, %llu heard, %llu calls, ordered %d\n", (unsigned long long)end->presented,
              (unsigned long long)frames, (unsigned long long)end->calls, int(ordered));
      *failed = 1;
    }
    request_window_quit(*q, 0);
  });
  const bool ran = run_window_keeping_host(std::move(spec), host);
  news.join();
  if (!ran) return 3;
  return *failed ? 1 : 0;
}

TEST(WindowedRun, TheFrameObserverHearsOfEveryPresentedFrame) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(observed_window_frames());
      },
      ::testing::ExitedWithCode(0), "");
}

// What the application posts while its window is being made (a picture decoded meanwhile) is in
// the first frame, not swapped in with its motion just after it: the placeholder it replaces
// never fades out on the screen, and the window rests after a frame or two. Counted by the
// loop's own statistics over a second after the first frame.
struct Placeheld {
  bool ready = false;
};

int placeholder_window_presents() {
  auto host = std::make_shared<std::shared_ptr<void>>();
  auto failed = std::make_shared<std::atomic<int>>(0);
  AppSpec<Placeheld> spec;
  spec.title = "Placeheld";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Placeheld{}; };
  spec.view = [](Placeheld& s, Cx&) {
    std::vector<El> kids;
    if (!s.ready) kids.push_back(el_fill(test::keyed(test::sized(100, 40), "placeholder"), Color{0.8f, 0.2f, 0.2f, 1}));
    kids.push_back(el_fill(test::keyed(test::sized(100, 40), "content"), Color{0.2f, 0.2f, 0.8f, 1}));
    return test::keyed(test::column(std::move(kids)), "root");
  };
  spec = app_spec_build(std::move(spec));
  spec.start = [q = std::weak_ptr(spec.queue)](Placeheld&, std::shared_ptr<const Waker>) {
    if (auto queue = q.lock()) app_update_post(*queue, [](Placeheld& s) { return s.ready = true; });
  };
  auto counters = [host] { return static_cast<WindowedHost*>(host->get())->draw.stats.counters; };
  std::thread news([q = spec.queue, counters, failed] {
    for (int i = 0; i < 3000 && !first_frame_presented(); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(1000ms);
    std::shared_ptr<IdleSample> s = counters_sample(*q, counters);
    // A fade after the first frame draws hundreds; on a server of its own the window draws its
    // first frame and the one with the news, and a third where the map's expose comes late.
    if (!s->taken || s->counters.presents == 0 || s->counters.presents > 3) {
      fprintf(stderr, "%llu frames presented in the window's first second\n",
              (unsigned long long)s->counters.presents);
      *failed = 1;
    }
    request_window_quit(*q, 0);
  });
  const bool ran = run_window_keeping_host(std::move(spec), host);
  news.join();
  if (!ran) return 3;
  return *failed ? 1 : 0;
}

// A window whose view turns for as long as it is shown. Lavapipe's X11 presents don't wait for a
// display, so without pacing of its own the window would draw as fast as the CPU paints:
// thousands of frames a second for this one, all counted as unpaced.
struct Turning {};

int turning_window_frames() {
  auto host = std::make_shared<std::shared_ptr<void>>();
  auto failed = std::make_shared<std::atomic<int>>(0);
  AppSpec<Turning> spec;
  spec.title = "Turning";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Turning{}; };
  spec.view = [](Turning&, Cx&) {
    El square = el_fill(test::keyed(test::sized(40, 40), "square"), Color{0.2f, 0.4f, 0.9f, 1});
    square = el_loop(std::move(square), motion::LoopSpec{motion::LoopSpin{}, 1.0, 0.0});
    return test::keyed(test::column({std::move(square)}), "root");
  };
  spec = app_spec_build(std::move(spec));
  auto counters = [host] { return static_cast<WindowedHost*>(host->get())->draw.stats.counters; };
  std::thread news([q = spec.queue, counters, failed] {
    for (int i = 0; i < 3000 && !first_frame_presented(); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(500ms);
    std::shared_ptr<IdleSample> from = counters_sample(*q, counters);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2000ms);
    std::shared_ptr<IdleSample> to = counters_sample(*q, counters);
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    const frame::SurfaceCounters& a = from->counters;
    const frame::SurfaceCounters& b = to->counters;
    const double presents = double(b.presents - a.presents) / seconds;
    const double unpaced = double(b.unpaced_redraws - a.unpaced_redraws) / seconds;
    // 60 Hz when the server tells no rate: at most 80 a second, paced, and still turning.
    if (!from->taken || !to->taken || presents > 100 || presents < 5 || unpaced > 10) {
      fprintf(stderr, "%.1f presents/s, %.1f unpaced/s\n", presents, unpaced);
      *failed = 1;
    }
    request_window_quit(*q, 0);
  });
  const bool ran = run_window_keeping_host(std::move(spec), host);
  news.join();
  if (!ran) return 3;
  return *failed ? 1 : 0;
}

TEST(WindowedRun, WhatTheStartPostsIsInTheFirstFrameAndTheWindowRestsAtOnce) {
  if (!program_available("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/packages.txt)";
  expect_zero_exit_on_own_server(placeholder_window_presents);
}

TEST(WindowedRun, AnAnimationWhosePresentsDontWaitDrawsAtTheDisplaysPace) {
  if (!program_available("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/packages.txt)";
  expect_zero_exit_on_own_server(turning_window_frames);
}

// Without a display the loop is not built, whether the driver is named or SDL picks one: SDL's
// drivers that show nothing (offscreen, dummy) count as no display.
TEST(WindowedRun, WithoutADisplayTheLoopCantBeBuilt) {
  for (const char* driver : {"x11", static_cast<const char*>(nullptr), "offscreen"}) {
    EXPECT_EXIT(
        {
          unsetenv("DISPLAY");
          unsetenv("WAYLAND_DISPLAY");
          if (driver)
            setenv("SDL_VIDEODRIVER", driver, 1);
          else
            unsetenv("SDL_VIDEODRIVER");
          auto spec = quitting_spec();
          auto ran = run_windowed(spec, ToolingArgs{});
          const bool said = !ran && ran.error().rfind("event loop: ", 0) == 0;
          // The caller still has its AppSpec, for a run without a window.
          std::exit(said && spec.per_turn ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (driver ? driver : "the default driver");
  }
}

void run_at_unknown_scene() {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto spec = quitting_spec();
  spec.scenes = {{"Intro", {}}, {"Main", {}}};
  ToolingArgs args;
  args.scene = "nope";
  // The scene is chosen once the loop runs; a display that was briefly out of reach (a loaded
  // server) is asked again, for a generous while.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto ran = run_windowed(spec, args);
    if (ran || ran.error().rfind("event loop: ", 0) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::exit(0);
}

TEST(WindowedRun, AnUnknownStartSceneEndsTheRunWithTheSceneList) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(run_at_unknown_scene(), ::testing::ExitedWithCode(2), "no scene \"nope\"; scenes: Intro, Main");
}

// The colour target the application asks for is the window's, as it is a tool run's.
int colour_targets() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  LoopProxy proxy = loop_proxy_new([] {});
  int code = 0;
  for (const bool linear : {true, false}) {
    AppSpec<Tiny> spec;
    spec.title = "Tiny";
    spec.window_size = {200, 120};
    spec.linear_target = linear;
    spec.initial_state = [] { return Tiny{}; };
    spec.view = [](Tiny&, Cx&) { return test::keyed(test::column({test::sized(50, 50)}), "root"); };
    spec = app_spec_build(std::move(spec));
    auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
    if (!host) return 4;
    auto* h = static_cast<WindowedHost*>(host->owner.get());
    if (h->rt->painting.linear_blend != linear) {
      fprintf(stderr, "asked for a %s target, the window paints for the other\n", linear ? "linear" : "sRGB");
      code = 5;
    }
    host->shutdown();
  }
  SDL_Quit();
  return code;
}

TEST(WindowedRun, TheWindowTakesTheColourTargetTheApplicationAsksFor) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(colour_targets());
      },
      ::testing::ExitedWithCode(0), "");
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
}  // namespace zarn::app_windowed_run_test
