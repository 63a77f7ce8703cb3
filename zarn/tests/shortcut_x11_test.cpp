// The X11 back end under the test's X server: the grab variants, the auto-repeat filter, a chord
// another client holds, and a global shortcut pressed with xdotool while another window has the
// focus, which shows the application's hidden window.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "zarn-base/src/child_process.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/app/shortcut_register.h"
#include "zarn/src/shortcuts/x11.h"
#include "zarn/tests/display_check.h"

namespace zarn::shortcut_x11_test {
namespace {

using namespace std::chrono_literals;
using namespace shortcut_modifier;

constexpr uint8_t kJ = 28, kK = 29, kF13 = 171, kF24 = 182;

// The test's X server starts over when its last client leaves: a connection made meanwhile
// fails, and the next one goes through.
xcb_connection_t* connect_x() {
  for (int i = 0;; ++i) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c) || i == 200) return c;
    xcb_disconnect(c);
    std::this_thread::sleep_for(25ms);
  }
}

TEST(ShortcutX11, GrabVariantsAndKeyCodes) {
  EXPECT_EQ(x11_modifier_mask(kCtrl), 4);
  EXPECT_EQ(x11_modifier_mask(kCtrl | kAlt | kShift | kSuper), 4 | 8 | 1 | 64);
  EXPECT_EQ(x11_modifier_variants(4, 16), (std::vector<uint16_t>{4, 6, 20, 22}));
  EXPECT_EQ(x11_modifier_variants(4, 0), (std::vector<uint16_t>{4, 6}));
  EXPECT_EQ(x11_keycode(kK, 8, 255), std::optional<uint8_t>(45));
  EXPECT_EQ(x11_keycode(kF13, 8, 255), std::optional<uint8_t>(191));
  EXPECT_EQ(x11_keycode(kF24, 8, 255), std::optional<uint8_t>(202));
  EXPECT_EQ(x11_keycode(kF24, 8, 200), std::nullopt);
}

TEST(ShortcutX11, AutoRepeatActivatesOnce) {
  struct Step {
    uint32_t time;
    uint8_t key;
    bool press;
    bool new_press;
  };
  const Step steps[] = {
      {10, 45, true, true},    // pressed
      {20, 45, false, false},  // the repeat's release …
      {20, 45, true, false},   // … and press at the same time
      {30, 45, false, false},  // let go
      {40, 45, true, true},    // pressed again
      {45, 46, true, true},    // another key while the first is held
      {50, 46, true, false},   // a second press of a held key
  };
  X11RepeatFilter f;
  for (const Step& s : steps) EXPECT_EQ(x11_key_repeat_filter(f, s.time, s.key, s.press), s.new_press) << s.time;
}

TEST(ShortcutX11, AChordAnotherClientHoldsIsRefusedAndUnregisteringTwiceIsUnknown) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  xcb_connection_t* other = connect_x();
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  // Ctrl+Shift+K held by another client, with no lock key.
  xcb_generic_error_t* e = xcb_request_check(
      other, xcb_grab_key_checked(other, 0, root, 4 | 1, 45, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(e, nullptr);

  auto on = std::make_shared<const std::function<void(uint32_t, std::optional<std::string>)>>(
      [](uint32_t, std::optional<std::string>) {});
  ShortcutSpawned spawned = x11_backend_spawn(on);
  ASSERT_TRUE(std::holds_alternative<ShortcutBackendPtr>(spawned));
  ShortcutBackend& b = *std::get<ShortcutBackendPtr>(spawned);
  ShortcutStatus held = b.register_shortcut(1, Shortcut{kK, kCtrl | kShift});
  ASSERT_TRUE(held);
  EXPECT_EQ(shortcut_error_text(*held), "shortcut is already registered");
  // Nothing of the refused chord stays: the other client can let go and take it again.
  xcb_ungrab_key(other, 45, root, 4 | 1);
  e = xcb_request_check(other,
                        xcb_grab_key_checked(other, 0, root, 4 | 1 | 2, 45, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  EXPECT_EQ(e, nullptr) << "the rollback left a grab behind";
  std::free(e);

  // A chord of its own: tests running beside this one grab theirs on the same server.
  EXPECT_FALSE(b.register_shortcut(2, Shortcut{kJ, kCtrl | kSuper}));
  EXPECT_FALSE(b.unregister_shortcut(2));
  ShortcutStatus again = b.unregister_shortcut(2);
  ASSERT_TRUE(again);
  EXPECT_EQ(shortcut_error_text(*again), "unknown shortcut registration");
  xcb_disconnect(other);
}

struct Hidden {
  bool pressed = false;
  int turns = 0;
};

// Another client's window has the focus; the application's window is hidden until its
// shortcut comes. xdotool presses the chord until the window shows (or the limit passes).
int shortcut_shows_the_window() {
  xcb_connection_t* other = connect_x();
  if (xcb_connection_has_error(other)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
  const xcb_window_t w = xcb_generate_id(other);
  xcb_create_window(other, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_map_window(other, w);
  xcb_flush(other);
  std::this_thread::sleep_for(100ms);
  xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  xcb_flush(other);

  AppSpec<Hidden> spec;
  spec.title = "Hidden";
  spec.window_size = {200, 120};
  spec.open_at_start = false;
  spec.initial_state = [] { return Hidden{}; };
  spec = app_spec_build(std::move(spec));
  std::weak_ptr<AppUpdateQueue<Hidden>> weak = spec.queue;
  shortcut_register<Hidden>(*spec.queue, Shortcut{kK, kCtrl | kAlt}, [weak](Hidden& s, ShortcutUpdateCx& cx) {
    s.pressed = true;
    if (auto q = weak.lock()) request_window_activate(*q, cx.activation_token);
    return true;
  });
  std::atomic<bool> shown{false};
  spec.per_turn = [weak, &shown](Hidden& s, TurnEffects& effects) {
    auto q = weak.lock();
    if (q && q->window_shown.load() == 1 && s.pressed) {
      shown = true;
      raise_window_request(effects, kWindowRequestQuit);
    } else if (++s.turns < 2000) {
      effects.wakeups.push_back(std::chrono::milliseconds(10));
    } else {
      raise_window_request(effects, kWindowRequestQuit);
    }
    return false;
  };
  std::thread presser([&] {
    auto xdotool = find_program("xdotool", process_search_path());
    if (!xdotool) return;
    for (int i = 0; i < 60 && !shown; ++i) {
      (void)run_child(ChildCommand{*xdotool, {"key", "ctrl+alt+k"}, std::nullopt});
      std::this_thread::sleep_for(300ms);
    }
  });
  auto ran = run_windowed(spec, ToolingArgs{});
  const bool ok = shown.load();
  shown = true;  // the presser stops
  presser.join();
  xcb_disconnect(other);
  if (!ran) return 3;
  return ok ? 0 : 4;
}

TEST(ShortcutX11, AGlobalShortcutPressedElsewhereShowsTheWindow) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  if (!find_program("xdotool", process_search_path())) GTEST_SKIP() << "xdotool is not installed";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(shortcut_shows_the_window());
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::shortcut_x11_test
