// A window host on the test's X server: the application hears of its window through its handle
// and asks things of it from its own threads, and a pointer resting over a window the window
// system said nothing about is heard from the X server. Each run is a child of its own; its
// exit status names the step that went wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/platform/attributes.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/layout_shorthands.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/window/pointer_refresh.h"
#include "zarn/tests/display_check.h"
#include "zarn/tests/private_x_server.h"
// X11's headers come last: their macros (None, Status, Bool) would break the names above.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zarn::window_handle_run_test {
namespace {

struct Plain {};

AppSpec<Plain> plain_spec() {
  AppSpec<Plain> spec;
  spec.title = "Plain";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Plain{}; };
  return spec;
}

void deliver(AppHost& host, ActiveLoop& loop, const LoopProxy& proxy) {
  for (const WakeEvent& e : loop_proxy_take(proxy)) host.wake_event(loop, e);
}

int handle_of_the_window() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  LoopProxy proxy = loop_proxy_new([] {});
  int created = 0, attached = 0;
  WindowHandle seen;
  AppSpec<Plain> spec = plain_spec();
  spec.window_created = [&](WindowHandle h) {
    ++created;
    seen = std::move(h);
  };
  spec.window_attached = [&](WindowHandle) { ++attached; };
  spec = app_spec_build(std::move(spec));
  AppHandle<Plain> queue = spec.queue;
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 4;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window || queue->window_shown != 1) return 5;
  if (created != 1 || attached != 1 || !seen) return 6;
  const uint32_t id = x11_window_id(*h->window);
  if (id == 0 || window_handle_native_window(seen) != std::optional<uint32_t>(id)) return 7;
  // The renderer's text mode is on record, and the glyphs draw for it from the first frame.
  if (!trace_text_recorded("uber")) return 8;
  if (h->draw.gpu && h->draw.gpu->renderer &&
      h->text->glyphs.text_mode_code != uint8_t(h->draw.gpu->renderer->text_mode))
    return 9;

  // Asked on another thread: the loop applies it on its own.
  std::thread([seen] { window_handle_ask(seen, WindowRequest::Hide); }).join();
  if (h->lifecycle != WindowLifecycle::Shown) return 10;
  deliver(*host, loop, proxy);
  if (h->lifecycle != WindowLifecycle::Hidden || queue->window_shown != 0) return 11;
  window_handle_ask(seen, WindowRequest::Show);
  deliver(*host, loop, proxy);
  if (h->lifecycle != WindowLifecycle::Shown || queue->window_shown != 1) return 12;
  // X11 keeps the hidden window: nothing was made again.
  if (created != 1 || attached != 1) return 13;
  if (window_handle_native_window(seen) != std::optional<uint32_t>(id)) return 14;
  host->shutdown();
  if (window_handle_native_window(seen)) return 15;
  SDL_Quit();
  return 0;
}

TEST(WindowedRun, TheApplicationHearsOfItsWindowThroughItsHandleAndAsksThroughItFromAnyThread) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(handle_of_the_window());
      },
      ::testing::ExitedWithCode(0), "");
}

int pointer_heard_from_the_server() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  LoopProxy proxy = loop_proxy_new([] {});
  AppSpec<Plain> spec = app_spec_build(plain_spec());
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 4;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window) return 5;
  int x = 0, y = 0;
  SDL_GetWindowPosition(h->window->window, &x, &y);
  // The window's events are not routed here: only the server's answer can tell the runtime.
  SDL_WarpMouseGlobal(x + 50, y + 40);
  const std::optional<std::array<float, 2>> at = x11_pointer_position(*h->window);
  if (!at || (*at)[0] != 50 || (*at)[1] != 40) {
    fprintf(stderr, "the server answered %s\n", at ? (std::to_string((*at)[0]) + "," + std::to_string((*at)[1])).c_str() : "none");
    return 6;
  }
  h->rt->input.pointer.pointer_position.reset();
  h->pointer_refresh_due = true;
  // The first frame that reaches the screen asks.
  for (int i = 0; i < 200 && !h->rt->input.pointer.pointer_position; ++i) {
    host->window_event(loop, h->window->id, window_event::RedrawRequested{});
    if (!h->rt->input.pointer.pointer_position) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::optional<Point>& known = h->rt->input.pointer.pointer_position;
  const float scale = native_window_scale_factor(*h->window);
  if (!known || known->x != 50 / scale || known->y != 40 / scale) return 7;
  if (h->pointer_refresh_due) return 8;
  // Off the window: no place.
  SDL_WarpMouseGlobal(x + 600, y + 500);
  if (x11_pointer_position(*h->window)) return 9;
  host->shutdown();
  SDL_Quit();
  return 0;
}

TEST(WindowedRun, APointerRestingOverTheWindowIsHeardFromTheXServerAfterItsFrame) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(pointer_heard_from_the_server());
      },
      ::testing::ExitedWithCode(0), "");
}

int depth_of(const NativeWindow& w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w.window, &info)) return 0;
  XWindowAttributes a{};
  return XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) ? a.depth : 0;
}

// The window's pixel, alpha included, as the X server holds it.
unsigned long pixel_of(const NativeWindow& w, int x, int y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w.window, &info)) return 1;
  XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 1;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return p;
}

// A window that asks for transparency gets an alpha visual. Where the device presents with alpha
// its frames keep it: a red square on nothing. Where frames are painted on the CPU they never
// show in such a window, so it is made again opaque and draws.
int transparent_window() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
  WindowAttributes asked;
  asked.title = "Asked";
  asked.inner_size = {100, 100};
  asked.min_size = {100, 100};
  asked.flags.transparent = true;
  asked.visible = false;
  Result<NativeWindow> bare = native_window_create(asked);
  if (!bare || depth_of(*bare) != 32) return 4;
  native_window_destroy(*bare);

  LoopProxy proxy = loop_proxy_new([] {});
  AppSpec<Plain> spec = plain_spec();
  spec.window_flags.transparent = true;
  spec.window_flags.undecorated = true;
  spec.view = [](Plain&, Cx&) {
    using namespace shorthand;
    return el_child(size(column(), 320, 200), keyed(el_fill(size(column(), 100, 100), Color{1, 0, 0, 1}), "red"));
  };
  spec = app_spec_build(std::move(spec));
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 5;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window || !h->draw.gpu) return 6;
  const bool cpu = gpu::adapter_info(h->draw.gpu->ctx.adapter).device_type == gpu::DeviceType::Cpu;
  if (depth_of(*h->window) != (cpu ? 24 : 32) || window_draws_transparent(*h->draw.gpu) == cpu) return 7;
  for (int i = 0; i < 3000 && h->draw.presented == 0; ++i) {
    host->window_event(loop, h->window->id, window_event::RedrawRequested{});
    if (h->draw.presented == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (h->draw.presented == 0) return 8;
  unsigned long red = 0, none = 1;
  // A loaded X server shows the frame in its own time.
  for (int i = 0; i < 3000; ++i) {
    red = pixel_of(*h->window, 50, 50) & (cpu ? 0xfffffful : 0xfffffffful);
    none = pixel_of(*h->window, 250, 150);
    if (red == (cpu ? 0xff0000ul : 0xffff0000ul)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (red != (cpu ? 0xff0000ul : 0xffff0000ul) || (!cpu && none != 0)) {
    fprintf(stderr, "red %lx, nothing %lx\n", red, none);
    return 9;
  }
  host->shutdown();
  SDL_Quit();
  return 0;
}

// On a server of its own: windows of tests beside it, mapped over this one, would be read back
// as its pixels.
TEST(WindowedRun, AWindowThatAsksForTransparencyGetsAnAlphaVisualAndDrawsItsFrames) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  PrivateXServer x;
  ASSERT_TRUE(x.start()) << "the test's X server didn't start";
  EXPECT_EXIT(
      {
        setenv("DISPLAY", x.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(transparent_window());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::window_handle_run_test
