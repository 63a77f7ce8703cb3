// A click in the demo window on the display in DISPLAY, against the plain SDL2 + Vulkan window
// beside this benchmark (bench_window_floor in its click mode, which clears again at each
// press), both shown on the same X server: from the press sent through XTest to the first
// change of the window's contents the server reports (XDamage), the two alternating. The
// application's side is this binary run again as a child that starts the program's own entry
// with "--demo"; the press lands on the Terminal switch, found where the demo's runtime lays it
// out at the window's size.
//
// A frame counts as changed when the pixels around the pressed place differ from before the press.
//
// Counters: app_ms and floor_ms (medians), ratio (app ÷ floor), app_unchanged_frames (frames the
// application showed after the press before the changed one, median).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/src/entry.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
// Last: Xlib's macros (Status, Bool) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr const char* kChildFlag = "--click-child";
// Quiet this long after the pointer came over the target: its hover has been drawn.
constexpr std::chrono::milliseconds kHoverQuiet{400};
// Quiet this long after a click: whatever the click started has settled.
constexpr std::chrono::milliseconds kSettleQuiet{900};
// Generous limits for a loaded machine.
constexpr std::chrono::seconds kShowLimit{60};
constexpr std::chrono::seconds kChangeLimit{5};
constexpr std::chrono::seconds kQuietLimit{20};

double ms_since(clock_type::time_point t0) { return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count(); }

pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execv(args[0], args.data());
    std::_Exit(127);
  }
  return pid;
}

void end(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

struct Target {
  Window window = 0;
  Damage damage = 0;
  int x = 0, y = 0;  // on the root window
  int width = 0, height = 0;
};

// A rectangle of a window, whose pixels tell a changed frame.
struct Region {
  int x = 0, y = 0, w = 0, h = 0;
};

struct XSession {
  Display* dpy = nullptr;
  int damage_event = 0;

  ~XSession() {
    if (dpy) XCloseDisplay(dpy);
  }

  std::optional<pid_t> window_pid(Window w) {
    const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", True);
    if (pid_atom == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    std::optional<pid_t> out;
    if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &left, &data) == Success &&
        data && n == 1 && format == 32)
      out = pid_t(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return out;
  }

  // The largest viewable top-level window of process `pid`, once it shows.
  std::optional<Target> find(pid_t pid) {
    const auto t0 = clock_type::now();
    while (clock_type::now() - t0 < kShowLimit) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      std::optional<Target> best;
      if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
          XWindowAttributes a{};
          if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
          if (window_pid(children[i]) != pid) continue;
          if (best && best->width * best->height >= a.width * a.height) continue;
          best = Target{children[i], 0, a.x, a.y, a.width, a.height};
        }
        if (children) XFree(children);
      }
      if (best) {
        best->damage = XDamageCreate(dpy, best->window, XDamageReportNonEmpty);
        XSync(dpy, False);
        return best;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // The next change to `t`'s contents within `limit`; false when none came. Changes to other
  // windows are let go.
  bool next_change(const Target& t, std::chrono::milliseconds limit) {
    const auto until = clock_type::now() + limit;
    for (;;) {
      while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type != damage_event + XDamageNotify) continue;
        const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
        XDamageSubtract(dpy, d.damage, None, None);
        XFlush(dpy);
        if (d.drawable == t.window) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      (void)poll(&p, 1, int(std::min<long>(left, 50)));
    }
  }

  // Waits until `t` has not changed for `quiet`.
  bool settle(const Target& t, std::chrono::milliseconds quiet) {
    const auto t0 = clock_type::now();
    while (clock_type::now() - t0 < kQuietLimit)
      if (!next_change(t, quiet)) return true;
    return false;
  }

  // Where `t` is on the root window now.
  void locate(Target& t) {
    Window child = 0;
    XTranslateCoordinates(dpy, t.window, DefaultRootWindow(dpy), 0, 0, &t.x, &t.y, &child);
  }

  std::vector<uint32_t> pixels(const Target& t, const Region& r) {
    std::vector<uint32_t> out;
    XImage* im = XGetImage(dpy, t.window, r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap);
    if (!im) return out;
    for (int j = 0; j < r.h; ++j)
      for (int i = 0; i < r.w; ++i) out.push_back(uint32_t(XGetPixel(im, i, j)));
    XDestroyImage(im);
    return out;
  }

  // The pointer over (x, y) in `t`, once what it hovers has been drawn.
  bool hover(const Target& t, int x, int y) {
    XTestFakeMotionEvent(dpy, -1, t.x + x, t.y + y, CurrentTime);
    XSync(dpy, False);
    return settle(t, kHoverQuiet);
  }

  // A press and release where the pointer is; milliseconds from sending the press to the first
  // frame the server shows whose pixels in `region` differ, or -1, and the frames it was shown
  // before that one. Returns once what the click started has settled.
  std::pair<double, int> click(const Target& t, const Region& region) {
    const std::vector<uint32_t> before = pixels(t, region);
    const auto t0 = clock_type::now();
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    std::pair<double, int> out{-1, 0};
    while (next_change(t, kChangeLimit)) {
      const double ms = ms_since(t0);
      if (pixels(t, region) != before) {
        out.first = ms;
        break;
      }
      ++out.second;
    }
    (void)settle(t, kSettleQuiet);
    return out;
  }
};

// A window gone with its damage object leaves requests on them that fail: they are let be.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Where the demo's runtime lays out the Terminal switch at the window's size, scale 1.
std::optional<std::pair<int, int>> switch_point() {
  vantorell::VantorellSpec spec = vantorell::demo_app_spec();
  std::unique_ptr<zarn::ToolRuntime> t = zarn::build_tool_runtime(spec, "main", zarn::ToolingArgs{}, true, 1);
  const zarn::DesktopLayout layout = zarn::parse_desktop_script(zarn::ToolingArgs{}, std::nullopt);
  // The demo's status comes in over its first turns.
  double time = 0;
  for (int i = 0; i < 600; ++i) {
    if (zarn::Result<zarn::Point> at = zarn::tool_element_point(*t, "terminal-toggle"))
      return std::pair<int, int>{int(at->x), int(at->y)};
    time += 1.0 / 60;
    zarn::headless_drain(*t, layout, time);
    (void)zarn::tool_frame_turn(*t, 1.0 / 60);
  }
  return std::nullopt;
}

void BM_WindowClickToFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  XSession x;
  x.dpy = XOpenDisplay(nullptr);
  if (!x.dpy) return state.SkipWithError("the display can't be opened");
  XSetErrorHandler(ignore_x_error);
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(x.dpy, &ev, &err, &major, &minor)) return state.SkipWithError("no XTest");
  if (!XDamageQueryExtension(x.dpy, &x.damage_event, &err)) return state.SkipWithError("no XDamage");
  const std::optional<std::pair<int, int>> at = switch_point();
  if (!at) return state.SkipWithError("the demo has no Terminal switch");

  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string floor = (self.parent_path() / "bench_window_floor").string();
  const pid_t floor_pid = spawn({floor, "760", "520", "3600000", "click"});
  std::optional<Target> base = x.find(floor_pid);
  if (!base) {
    end(floor_pid);
    return state.SkipWithError("the floor window did not show");
  }
  // The application's window at the corner, the floor's beside it or below, where the screen has
  // room: the press lands on one.
  const int screen_w = DisplayWidth(x.dpy, DefaultScreen(x.dpy));
  const bool beside = screen_w >= 2 * base->width;
  XMoveWindow(x.dpy, base->window, beside ? base->width : 0, beside ? 0 : base->height);
  XSync(x.dpy, False);
  (void)x.settle(*base, kSettleQuiet);
  x.locate(*base);
  const Region floor_region{base->width / 2 - 8, base->height / 4 - 8, 16, 16};

  // The switch turns busy at the press and the demo leaves it so: each click is a new window's.
  std::vector<double> app_ms, floor_ms, unchanged;
  uint32_t round = 0;
  const Region app_region{at->first - 24, at->second - 16, 48, 32};
  for (auto _ : state) {
    state.PauseTiming();
    const pid_t app_pid = spawn({self.string(), kChildFlag});
    std::optional<Target> app = x.find(app_pid);
    bool placed = false;
    if (app) {
      XMoveWindow(x.dpy, app->window, 0, 0);
      XSync(x.dpy, False);
      placed = x.settle(*app, kSettleQuiet);
      x.locate(*app);
      placed = placed && (app->x + app->width <= base->x || app->y + app->height <= base->y);
    }
    if (!placed) {
      end(app_pid);
      end(floor_pid);
      return state.SkipWithError("the application's window did not show, settle or move aside");
    }
    state.ResumeTiming();
    auto app_click = [&] {
      if (!x.hover(*app, at->first, at->second)) return false;
      const std::pair<double, int> r = x.click(*app, app_region);
      app_ms.push_back(r.first);
      unchanged.push_back(r.second);
      return r.first >= 0;
    };
    auto floor_click = [&] {
      if (!x.hover(*base, floor_region.x + 8, floor_region.y + 8)) return false;
      const std::pair<double, int> r = x.click(*base, floor_region);
      floor_ms.push_back(r.first);
      return r.first >= 0;
    };
    const bool ok = round++ % 2 == 0 ? app_click() && floor_click() : floor_click() && app_click();
    end(app_pid);
    if (!ok) {
      end(floor_pid);
      return state.SkipWithError("a click changed no frame");
    }
  }
  end(floor_pid);
  state.counters["app_ms"] = median(app_ms);
  state.counters["floor_ms"] = median(floor_ms);
  state.counters["ratio"] = median(app_ms) / median(floor_ms);
  state.counters["app_unchanged_frames"] = median(unchanged);
}
BENCHMARK(BM_WindowClickToFrame)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) return vantorell::app_main({"vantorell-connect", "--demo"});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
