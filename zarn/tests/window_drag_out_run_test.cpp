// A drag out of a running window to another program: the pointer (moved by the X server's test
// extension) presses an element that offers its file, moves past the threshold and onto a
// window written here that takes drops the XDND way; that window receives the file's URI
// list, and the element hears that its file was copied. The drag image's cut-out and alpha.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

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
// Last: Xlib's macros would clash with the names above.
#include <SDL2/SDL_syswm.h>

namespace zarn {
namespace {

using namespace std::chrono_literals;
using test::keyed;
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

  std::vector<uint8_t> px = {64, 64, 64, 128, 9, 8, 7, 0, 10, 20, 30, 255};
  drag_pixels_straighten(px, false);
  EXPECT_EQ(px, (std::vector<uint8_t>{128, 128, 128, 128, 9, 8, 7, 0, 10, 20, 30, 255}));
  std::vector<uint8_t> bgra = {30, 20, 10, 255};
  drag_pixels_straighten(bgra, true);
  EXPECT_EQ(bgra, (std::vector<uint8_t>{10, 20, 30, 255}));
  EXPECT_FALSE(drag_image_format_ok(gpu::TextureFormat::Rgb10a2Unorm));
}

struct Probe {
  std::string file;
  std::vector<std::string> log;
};

std::mutex seen_mu;
std::vector<std::string> seen;

bool seen_has(const std::string& what) {
  std::lock_guard lock(seen_mu);
  return std::find(seen.begin(), seen.end(), what) != seen.end();
}

// A program that takes drops: an aware window that accepts what comes and reads the files.
class XdndTarget {
 public:
  XdndTarget() {
    c_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    win_ = xcb_generate_id(c_);
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, win_, screen->root, 600, 100, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    const uint32_t version = 5;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win_, atom("XdndAware"), XCB_ATOM_ATOM, 32, 1, &version);
    xcb_map_window(c_, win_);
    xcb_flush(c_);
  }
  ~XdndTarget() { xcb_disconnect(c_); }

  // A point of another window on the screen.
  std::array<int, 2> on_screen(xcb_window_t w, int x, int y) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, w, screen->root, int16_t(x), int16_t(y)), nullptr);
    std::array<int, 2> p{x, y};
    if (r) p = {r->dst_x, r->dst_y};
    free(r);
    return p;
  }

  // Serves the protocol until the files came or the limit passed.
  std::string receive() {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end && files_.empty()) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        handle(*e);
        free(e);
      }
      std::this_thread::sleep_for(5ms);
    }
    return files_;
  }
  bool entered = false;

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }
  void send(xcb_window_t to, const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = to;
    m.type = atom(type);
    for (size_t i = 0; i < 5; ++i) m.data.data32[i] = data[i];
    xcb_send_event(c_, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
  }
  void handle(const xcb_generic_event_t& e) {
    const uint8_t type = e.response_type & 0x7f;
    if (type == XCB_CLIENT_MESSAGE) {
      const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(e);
      source_ = m.data.data32[0];
      if (m.type == atom("XdndEnter")) entered = true;
      if (m.type == atom("XdndPosition")) send(source_, "XdndStatus", {win_, 1, 0, 0, atom("XdndActionCopy")});
      if (m.type == atom("XdndDrop")) {
        xcb_convert_selection(c_, win_, atom("XdndSelection"), atom("text/uri-list"), atom("DROPPED"), m.data.data32[2]);
        xcb_flush(c_);
      }
    } else if (type == XCB_SELECTION_NOTIFY) {
      const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
      if (n.property == XCB_NONE) return;
      xcb_get_property_reply_t* r = xcb_get_property_reply(
          c_, xcb_get_property(c_, 1, win_, n.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
      if (r) files_.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
      free(r);
      send(source_, "XdndFinished", {win_, 1, atom("XdndActionCopy"), 0, 0});
    }
  }

  xcb_connection_t* c_;
  xcb_window_t win_ = 0;
  xcb_window_t source_ = 0;
  std::string files_;
};

std::atomic<int> drag_result{-1};
std::string received;

void xdotool(const std::string& args) { (void)std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

uint32_t x_window_of_ours() {
  for (uint32_t id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (w && SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) return uint32_t(info.info.x11.window);
  }
  return 0;
}

void move_to(int x, int y) { xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)); }

// The pointer presses the element (at 50, 40 of our window), moves step by step onto the
// target and lets go there.
void drag_onto_target(XdndTarget* target, uint32_t ours) {
  const std::array<int, 2> from = target->on_screen(ours, 50, 40);
  move_to(from[0], from[1]);
  std::this_thread::sleep_for(200ms);
  xdotool("mousedown 1");
  std::this_thread::sleep_for(200ms);
  for (int i = 1; i <= 16; ++i) {
    move_to(from[0] + (700 - from[0]) * i / 16, from[1] + (200 - from[1]) * i / 16);
    std::this_thread::sleep_for(30ms);
  }
  xdotool("mousemove 700 200");
  std::this_thread::sleep_for(300ms);
  xdotool("mousemove 701 201");
  std::this_thread::sleep_for(300ms);
  xdotool("mouseup 1");
  received = target->receive();
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!seen_has("end:Copied") && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
  drag_result.store(received.empty() ? 1 : seen_has("end:Copied") ? 0 : 2);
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
    h.drag_out_source = Rc<DragOutSourceFn>::make([file = p.file](Cx&) -> std::optional<DragData> {
      return DragData{{file}, std::nullopt, std::nullopt};
    });
    h.on_drag_end = Handler::make([](Cx& cx, const Interaction& i) {
      const auto* end = i.get_if<interaction::DragEnd>();
      if (end) cx_state<Probe>(cx).log.push_back(end->reason == DropOutcome::Copied ? "end:Copied" : "end:other");
    });
    return el_children(std::move(root), {std::move(card)});
  };
  static std::unique_ptr<XdndTarget> target;
  static std::thread driver;
  static int turns = 0;
  spec.per_turn = [](Probe& s, TurnEffects& effects) {
    {
      std::lock_guard lock(seen_mu);
      seen = s.log;
    }
    ++turns;
    if (first_frame_presented() && !driver.joinable()) {
      target = std::make_unique<XdndTarget>();
      driver = std::thread(drag_onto_target, target.get(), x_window_of_ours());
    }
    if (drag_result.load() >= 0 || turns > 5000)
      raise_window_request(effects, kWindowRequestQuit);
    else
      effects.wakeups.push_back(std::chrono::milliseconds(16));
    return false;
  };
  spec = app_spec_build(std::move(spec));
  auto ran = run_windowed(spec, ToolingArgs{});
  if (driver.joinable()) driver.join();
  target.reset();
  if (!ran) {
    fprintf(stderr, "run failed: %s\n", ran.error().c_str());
    return 3;
  }
  if (drag_result.load() != 0) {
    fprintf(stderr, "the target got \"%s\"; the element heard %s\n", received.c_str(),
            seen_has("end:Copied") ? "the copy" : "nothing of a copy");
    return 4;
  }
  if (received.find("file://") != 0 || received.find("drag%20me.txt") == std::string::npos) {
    fprintf(stderr, "the target got \"%s\"\n", received.c_str());
    return 5;
  }
  return 0;
}

TEST(WindowDragOutRun, ADragOntoAnotherProgramsWindowHandsItTheFile) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
  const std::string dir = ::testing::TempDir() + "zarn-drag-out";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/drag me.txt";
  std::ofstream(file) << "dragged";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(run_probe(file));
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn
