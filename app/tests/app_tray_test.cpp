// The tray: what it shows for each state, its menu and picture, how the controller keeps it
// current, and the window logic behind a click on it.
#include <gtest/gtest.h>

#include "app/src/tray/icon.h"
#include "app/src/tray/service.h"
#include "app/src/tray/view.h"
#include "app/src/tray/window.h"
#include "app/tests/app_test_support.h"

namespace vantorell::app_tray_test {
namespace {

using vantorell_test::connected_state;
using vantorell_test::make_status;

// Tests the tray without a bus or a real window: first the functions that turn an AppState into a
// view, a menu and pixels, then the controller against a fake tray that logs its calls. In the
// fixture tests tray_start comes first, since it installs the handle that events and window
// actions need. From there a click or action changes the shared visibility at once and leaves
// window requests and state updates on the queue, and the updates reach the AppState when
// apply_posted runs them. The window record and the tray cache are shared by the whole process, so
// the fixture resets both around each test.
TEST(TrayView, StatusLineConnectItemAndIconByState) {
  struct Case {
    const char* name;
    AppState state;
    std::string status;
    // A view, not a copy: the text given here must outlive the table, as string literals do.
    std::string_view label;
    bool enabled;
    TrayIcon icon;
  };
  // The two cases that pass `machine` as false expect a status without the "· studio" part.
  auto with = [](StatusState st, bool machine = true) { return connected_state(make_status(st, machine)); };
  std::vector<Case> cases;
  cases.push_back({"no status yet", new_app_state(0), "Starting…", "Zadevid", false, TrayIcon::Busy});
  AppState problem = new_app_state(0);
  // The problem's own text, "gone", does not reach the tray; the status line reads just "Offline".
  problem.phase = ConnectionPhase{ConnectionPhase::Problem{"gone"}};
  cases.push_back({"daemon gone", std::move(problem), "Offline", "Zadevid", false, TrayIcon::NotConnected});
  cases.push_back({"unpaired", with(StatusState::Unpaired, false), "Not connected", "Zadevid this computer…", true, TrayIcon::NotConnected});
  cases.push_back({"pairing", with(StatusState::Pairing, false), "Waiting for approval", "Zadevid", false, TrayIcon::Busy});
  cases.push_back({"connecting", with(StatusState::Connecting), "Connecting… · studio", "Disconnect", true, TrayIcon::Busy});
  cases.push_back({"connected", with(StatusState::Connected), "Connected · studio", "Disconnect", true, TrayIcon::Connected});
  cases.push_back({"paused", with(StatusState::Paused), "Disconnected · studio", "Zadevid", true, TrayIcon::NotConnected});
  cases.push_back({"error", with(StatusState::Error), "Needs attention · studio", "Zadevid", true, TrayIcon::NeedsAttention});
  cases.push_back({"stopped", with(StatusState::Stopped), "Disconnected · studio", "Zadevid", true, TrayIcon::NotConnected});
  AppState busy = with(StatusState::Connected);
  // Only the enabled flag differs from the plain connected case: while the operation runs, text,
  // label and picture stay as they are.
  busy.pending_op = static_cast<uint8_t>(Op::Disconnect);
  cases.push_back({"disconnect in flight", std::move(busy), "Connected · studio", "Disconnect", false, TrayIcon::Connected});
  for (auto& c : cases) {
    TrayView v = tray_connect_item(c.state);
    EXPECT_EQ(v.status_text, c.status) << c.name;
    EXPECT_EQ(v.connect_label, c.label) << c.name;
    EXPECT_EQ(v.connect_enabled, c.enabled) << c.name;
    EXPECT_EQ(v.icon, c.icon) << c.name;
    EXPECT_FALSE(v.update_label) << c.name << ": updates are off and nothing was reported";
  }
}

TEST(TrayMenu, ItemsInOrderWithTheUpdateItemOnlyWhenThereIsOne) {
  using zarn::tray_menu_item;
  using zarn::tray_menu_separator;
  // The fields are set by position, so swapping two bools in TrayView would still compile here and
  // change what is tested.
  TrayView v{"Connected · studio", std::nullopt, false, "Disconnect", true, false, TrayIcon::Connected};
  zarn::TrayMenuModel without = {tray_menu_item("status", "Connected · studio", false), tray_menu_separator(),
                                 tray_menu_item("open", "Open Vantorell", true), tray_menu_item("toggle", "Disconnect", true),
                                 tray_menu_item("login", "Launch at login", true), tray_menu_separator(),
                                 tray_menu_item("quit", "Quit Vantorell Zadevid", true)};
  EXPECT_EQ(tray_menu_model(v), without);
  v.update_label = "Checking for updates…";
  v.launch_at_login = true;
  auto with = tray_menu_model(v);
  // Seven entries, separators included, become eight: the update item goes in at index 5, right
  // after the login item, and moves the second separator and the quit item back by one.
  ASSERT_EQ(with.size(), 8u);
  // The check mark is part of the label and not a field of its own, so toggling it means sending a
  // new menu.
  EXPECT_EQ(with[4], tray_menu_item("login", "✓ Launch at login", true));
  // update_enabled is still false in `v`, so the item is listed but can't be chosen.
  EXPECT_EQ(with[5], tray_menu_item("update", "Checking for updates…", false));
  EXPECT_EQ(tray_tooltip(v), "Vantorell Zadevid: Connected · studio");

  AppState s = connected_state(make_status(StatusState::Connected));
  // With updates enabled and nothing reported, the view offers a manual check. With the flag off,
  // as in the state table's cases, it has no update label at all.
  s.updates_enabled = true;
  TrayView shown = tray_connect_item(s);
  EXPECT_EQ(shown.update_label, "Check for updates");
  EXPECT_TRUE(shown.update_enabled);
}

TEST(TrayIconPicture, GlyphPerStateInStraightAlpha) {
  // Four bytes a pixel, row by row, with alpha last. In a picture 36 wide, pixel (28, 28) starts
  // at byte (28 * 36 + 28) * 4 = 4144 and its alpha is byte 4147.
  auto alpha = [](const zarn::RgbaPicture& im, uint32_t x, uint32_t y) { return im.rgba[(y * im.width + x) * 4 + 3]; };
  auto rgb = [](const zarn::RgbaPicture& im, uint32_t x, uint32_t y) {
    const uint8_t* p = &im.rgba[(y * im.width + x) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // The glyph's centre at (51, 51) of 64 lands on pixel 28 of 36.
  auto dot = tray_icon_pixels(TrayIcon::Connected);
  ASSERT_EQ(dot.width, 36u);
  ASSERT_EQ(dot.rgba.size(), 36u * 36 * 4);
  // 51 * 36 / 64 is 28.69, which falls inside pixel 28 on both axes.
  EXPECT_EQ(alpha(dot, 28, 28), 255);
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(rgb(dot, 28, 28), (std::array<int, 3>{242, 242, 242}));
  auto ring = tray_icon_pixels(TrayIcon::Busy);
  EXPECT_EQ(alpha(ring, 28, 28), 0) << "a ring is hollow";
  // Five pixels right of the centre lies on the stroke, which shows that the empty centre is not
  // just a glyph that was never drawn.
  EXPECT_EQ(alpha(ring, 33, 28), 255);
  auto off = tray_icon_pixels(TrayIcon::NotConnected);
  EXPECT_EQ(alpha(off, 28, 28), 0);
  int strongest = 0;
  // Starting at 3 and stepping by 4 visits the alpha bytes alone. 0.45 * 255 is 114.75, hence 115
  // with a little room for rounding; as this is the maximum of the whole picture, it also rules
  // out a glyph at full strength.
  for (size_t i = 3; i < off.rgba.size(); i += 4) strongest = std::max<int>(strongest, off.rgba[i]);
  EXPECT_NEAR(strongest, 115, 2) << "the mark at 0.45 opacity";
  auto mark = tray_icon_pixels(TrayIcon::NeedsAttention);
  // The three samples go down column 28 through bar, gap and dot. The gap only has to stay under
  // half, which leaves room for blended edge pixels.
  EXPECT_EQ(alpha(mark, 28, 24), 255) << "the exclamation mark's bar";
  EXPECT_LT(alpha(mark, 28, 31), 128) << "the gap above its dot";
  EXPECT_EQ(alpha(mark, 28, 34), 255) << "its dot";
  for (const auto& im : {dot, ring, off, mark})
    for (size_t i = 0; i < im.rgba.size(); i += 4)
      if (im.rgba[i + 3] == 0) {
        // A fully transparent pixel must have black as its colour; the OR of the three bytes is 0
        // only if each of them is 0.
        EXPECT_EQ(im.rgba[i] | im.rgba[i + 1] | im.rgba[i + 2], 0);
      }
}

// A tray service that only records what it was asked.
struct FakeTrays {
  // Each kind of call has its own list in call order, so a test can tell a change in place from a
  // second tray.
  struct Log {
    std::vector<zarn::TraySpec> spawned;
    std::vector<zarn::TrayMenuModel> menus;
    std::vector<std::string> tooltips;
    std::vector<zarn::RgbaPicture> icons;
    int shutdowns = 0;
    // Read at each spawn, so a test can switch it between calls.
    bool fail = false;
  };
  // The spawner and the callbacks hold their own references, so the log stays alive for as long as
  // a tray cache keeps them.
  std::shared_ptr<Log> log = std::make_shared<Log>();
  TraySpawner spawner() {
    // The event callback is dropped, because the tests call tray_event and tray_event_at
    // themselves.
    return [log = log](zarn::TraySpec spec, zarn::TrayEventCallback) -> zarn::Result<TrayInstance> {
      // Failing ahead of the recording leaves `spawned` empty after a failed start.
      if (log->fail) return zarn::error("no bus");
      log->spawned.push_back(std::move(spec));
      // The callbacks are given by position: menu, tooltip, icon, shutdown.
      return TrayInstance{[log](zarn::TrayMenuModel m) { log->menus.push_back(std::move(m)); },
                          [log](std::string t) { log->tooltips.push_back(std::move(t)); },
                          [log](zarn::RgbaPicture p) { log->icons.push_back(std::move(p)); },
                          [log] { ++log->shutdowns; }};
    };
  }
};

struct TrayFixture : ::testing::Test {
  FakeTrays trays;
  AppHandle queue = std::make_shared<zarn::AppUpdateQueue<AppState>>();
  void SetUp() override {
    reset_window_shared();
    // The fake spawner has to be in the cache before tray_start runs, as that is what keeps these
    // tests off a real session bus.
    tray_cache() = TrayCache{trays.spawner(), std::nullopt, {}};
  }
  void TearDown() override {
    reset_window_shared();
    tray_cache() = TrayCache{};
  }
  // Takes the posted updates off the queue and runs them on the test's own state; a later call
  // sees only what was posted since.
  void apply_posted(AppState& s) {
    for (auto& u : zarn::app_updates_take(*queue)) u(&s);
  }
};

TEST_F(TrayFixture, OneTrayForTheRunWhosePictureMenuAndTooltipChangeInPlace) {
  AppState s = new_app_state(0);
  tray_start(s, queue);
  ASSERT_EQ(trays.log->spawned.size(), 1u);
  const zarn::TraySpec& first = trays.log->spawned[0];
  EXPECT_EQ(first.id, "com.vantorell.machine");
  EXPECT_EQ(first.title, "Vantorell Zadevid");
  EXPECT_EQ(first.tooltip, "Vantorell Zadevid: Starting…");
  EXPECT_EQ(first.icon_width, 36u);
  EXPECT_EQ(first.icon_rgba, tray_icon_pixels(TrayIcon::Busy).rgba);
  EXPECT_EQ(first.menu, tray_menu_model(tray_connect_item(s)));

  tray_refresh(s);
  EXPECT_TRUE(trays.log->menus.empty()) << "an unchanged view costs nothing";
  EXPECT_TRUE(trays.log->icons.empty());

  s = connected_state(make_status(StatusState::Connected));
  tray_refresh(s);
  EXPECT_EQ(trays.log->spawned.size(), 1u) << "a new icon state does not start another tray";
  EXPECT_EQ(trays.log->shutdowns, 0);
  // The starting picture, menu and tooltip came with the spec, so the first entry in each of these
  // lists is already the first change.
  ASSERT_EQ(trays.log->icons.size(), 1u);
  EXPECT_EQ(trays.log->icons[0].rgba, tray_icon_pixels(TrayIcon::Connected).rgba);
  EXPECT_EQ(trays.log->icons[0].width, 36u);
  EXPECT_EQ(trays.log->menus.size(), 1u);
  EXPECT_EQ(trays.log->tooltips, std::vector<std::string>{"Vantorell Zadevid: Connected · studio"});

  s.launch_at_login = true;
  tray_refresh(s);
  EXPECT_EQ(trays.log->icons.size(), 1u) << "a check mark is only a new menu";
  ASSERT_EQ(trays.log->menus.size(), 2u);
  // menus[1] is the second update and entry 4 the login item. std::get throws if a separator
  // stands there instead.
  EXPECT_EQ(std::get<zarn::TrayMenuItem::Item>(trays.log->menus[1][4].v).label, "✓ Launch at login");

  tray_end();
  EXPECT_EQ(trays.log->shutdowns, 1) << "the run's end takes the tray off the bus";
  EXPECT_FALSE(app_handle()) << "and forgets the window it drove";
  // Paused has another picture than Connected, so a refresh that still reached the ended tray
  // would add an icon to the log.
  s = connected_state(make_status(StatusState::Paused));
  tray_refresh(s);
  EXPECT_EQ(trays.log->icons.size(), 1u);
  EXPECT_EQ(trays.log->shutdowns, 1);
}

TEST_F(TrayFixture, NoTrayAtStartMeansNoTrayForTheRun) {
  trays.log->fail = true;
  AppState s = new_app_state(0);
  tray_start(s, queue);
  // The spawner works again from here on, so an empty log at the end shows that tray_refresh makes
  // no second attempt, not that one failed.
  trays.log->fail = false;
  s = connected_state(make_status(StatusState::Connected));
  tray_refresh(s);
  EXPECT_TRUE(trays.log->spawned.empty());
  EXPECT_TRUE(app_handle()) << "the handle is installed all the same";
}

TEST_F(TrayFixture, MenuItemsPostTheirActions) {
  AppState s = connected_state(make_status(StatusState::Unpaired, false));
  tray_start(s, queue);
  // "nonsense" matches no item, and the events only post: `s` stays as it was until apply_posted.
  for (const char* id : {"toggle", "login", "quit", "open", "nonsense"}) tray_event(zarn::TrayEvent{zarn::TrayEvent::MenuItem{id}});
  apply_posted(s);
  // 0 is the number of an operation here, not a sign for none; the same 0 stands in op_queue
  // below.
  EXPECT_EQ(s.pending_op, 0) << "unpaired: the connect item starts pairing";
  EXPECT_EQ(s.op_queue, std::vector<uint8_t>{0});
  EXPECT_TRUE(s.launch_at_login);
  EXPECT_TRUE(s.launch_at_login_dirty);
  EXPECT_TRUE(s.quit_requested);
  EXPECT_EQ(s.urls_to_open, std::vector<std::string>{"https://app.vantorell.com/machines"});
}

TEST_F(TrayFixture, AClickTogglesTheWindowButNotTheClickThatTookItsFocus) {
  AppState s = new_app_state(0);
  tray_start(s, queue);
  // Set by hand in place of a window system and left at 1 for the whole test, so the clicks below
  // differ only in visibility and time.
  queue->window_shown = 1;
  auto visibility = [] { return static_cast<Visibility>(window_shared().visibility.load()); };
  const uint64_t t0 = 10'000'000;

  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::Activate{}}, t0);
  EXPECT_EQ(visibility(), Visibility::ShownByTray);
  auto shown = zarn::window_requests_take(*queue);
  EXPECT_EQ(shown.window, zarn::WindowRequest::Show);
  EXPECT_EQ(shown.window_state, zarn::WindowStateRequest::BringForward);
  apply_posted(s);
  EXPECT_EQ(s.op_queue, (std::vector<uint8_t>{5, 6})) << "showing fetches the lists";

  // The user clicks the icon while the window has the focus: the window loses it first.
  zarn::TurnEffects r;
  focus_hook(s, true, r);
  focus_hook(s, false, r);
  EXPECT_EQ(r.window_request, zarn::kWindowRequestClose) << "a window opened from the tray hides on focus loss";
  EXPECT_EQ(hide_hook(), static_cast<uint8_t>(Visibility::ShownByTray));
  // focus_hook takes no time argument and stamps the loss itself, so the next clicks are counted
  // from that stamp and not from t0. 399 ms after it is still too soon, 400 ms is enough.
  uint64_t lost = window_shared().focus_lost_ms;
  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::Activate{}}, lost + 399);
  EXPECT_EQ(visibility(), Visibility::Hidden) << "the click that took the focus does not show it again";
  // A click that does not show the window asks for Hide, even when the window is hidden already.
  EXPECT_EQ(zarn::window_requests_take(*queue).window, zarn::WindowRequest::Hide);
  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::Activate{}}, lost + 400);
  EXPECT_EQ(visibility(), Visibility::ShownByTray) << "a later click shows it";
  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::Activate{}}, lost + 5000);
  EXPECT_EQ(visibility(), Visibility::Hidden) << "a click on a shown window hides it";

  // The folder picker keeps the window up while it takes the focus.
  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::Activate{}}, lost + 6000);
  s.folder_dialog_open = true;
  // A fresh record, because `r` still holds the close request from the earlier focus loss.
  zarn::TurnEffects r2;
  focus_hook(s, true, r2);
  focus_hook(s, false, r2);
  EXPECT_EQ(r2.window_request, zarn::kWindowRequestNone);
}

TEST_F(TrayFixture, WindowActionsAndHooks) {
  EXPECT_NE(hide_hook(), 0) << "before the handle is installed the hook changes nothing";
  window_action(WindowAction::Show);
  EXPECT_EQ(window_shared().visibility, 0) << "nothing happens before the handle is installed";

  AppState s = new_app_state(0);
  tray_start(s, queue);
  window_action(WindowAction::Nothing);
  EXPECT_EQ(window_shared().visibility, 0) << "--background leaves the window hidden";
  window_action(WindowAction::Show);
  EXPECT_EQ(window_shared().visibility, static_cast<uint8_t>(Visibility::ShownByApp));
  auto r = zarn::window_requests_take(*queue);
  EXPECT_EQ(r.window, zarn::WindowRequest::Show);
  // The show request was there at once, but bringing the window forward is asked for by the posted
  // update, so it turns up only in a second take after the update has run.
  apply_posted(s);
  EXPECT_EQ(zarn::window_requests_take(*queue).window_state, zarn::WindowStateRequest::BringForward);

  EXPECT_TRUE(show_hook());
  r = zarn::window_requests_take(*queue);
  EXPECT_FALSE(r.window) << "shown by the application: it is only brought forward";
  EXPECT_EQ(r.window_state, zarn::WindowStateRequest::BringForward);

  // Shown by the application, the window does not hide on focus loss.
  zarn::TurnEffects tr;
  focus_hook(s, true, tr);
  focus_hook(s, false, tr);
  EXPECT_EQ(tr.window_request, zarn::kWindowRequestNone);

  window_action(WindowAction::Toggle);
  EXPECT_EQ(window_shared().visibility, 0);
  // The toggle records the tray as the one that showed the window, where Show recorded the
  // application. That record decides whether a focus loss hides it.
  window_action(WindowAction::Toggle);
  EXPECT_EQ(window_shared().visibility, static_cast<uint8_t>(Visibility::ShownByTray));
}

TEST(TrayClickRule, ShowsOrHidesByShownStateWhoShowedItAndTheTimeSinceTheFocusLoss) {
  // Under 400 ms no row shows the window. From 400 ms on, a missing window is shown whatever the
  // visibility says, while a present one is raised only if the visibility is Hidden and is hidden
  // otherwise.
  struct Case {
    bool window_shown;
    Visibility visibility;
    uint64_t elapsed_ms;
    bool shows;
  } cases[] = {
      {false, Visibility::Hidden, 400, true},  // 400 ms counts as long enough
      {false, Visibility::Hidden, 399, false},
      {false, Visibility::ShownByTray, 5000, true},
      {false, Visibility::ShownByApp, 5000, true},
      {false, Visibility::ShownByTray, 0, false},
      {true, Visibility::Hidden, 5000, true},  // shown, not by the tray: raised
      {true, Visibility::Hidden, 399, false},
      {true, Visibility::ShownByTray, 5000, false},
      {true, Visibility::ShownByApp, 5000, false},
      {true, Visibility::ShownByTray, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(click_shows(c.window_shown, c.visibility, c.elapsed_ms), c.shows)
        << "shown " << c.window_shown << " visibility " << int(c.visibility) << " elapsed " << c.elapsed_ms;
}

TEST_F(TrayFixture, EventsBeforeTheTraySetUpAreIgnoredAndAFirstClickShows) {
  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::Activate{}}, 10);
  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::MenuItem{"quit"}}, 10);
  EXPECT_EQ(window_shared().visibility, 0);
  // The early quit must be dropped and not kept: left on the queue, it would be applied to the
  // state once the program is running.
  EXPECT_FALSE(zarn::has_pending(*queue));
  AppState s = new_app_state(0);
  tray_start(s, queue);
  (void)zarn::app_updates_take(*queue);
  // Right after boot the monotonic clock is small; a window that never lost the focus still shows.
  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::Activate{}}, 10);
  // Counted from zero, the elapsed time would be 10 ms and under the 400 ms limit, so a focus that
  // was never lost has to be told apart from one lost just now.
  EXPECT_EQ(window_shared().visibility, static_cast<uint8_t>(Visibility::ShownByTray));
}

TEST_F(TrayFixture, WithoutAWindowAClickShowsUnlessItJustLostTheFocus) {
  AppState s = new_app_state(0);
  tray_start(s, queue);
  // Written straight into the shared record to build a state where the tray counts as having shown
  // the window while the queue has not been told of one.
  window_shared().visibility = static_cast<uint8_t>(Visibility::ShownByTray);
  window_shared().focus_lost_ms = 1000;
  // 1399 - 1000 is 399 ms, one short of the limit, so this click hides and sets the visibility to
  // 0. The next one, at exactly 400 ms, shows the window again.
  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::Activate{}}, 1399);
  EXPECT_EQ(window_shared().visibility, 0);
  tray_event_at(zarn::TrayEvent{zarn::TrayEvent::Activate{}}, 1400);
  EXPECT_EQ(window_shared().visibility, static_cast<uint8_t>(Visibility::ShownByTray));
}

}  // namespace
}  // namespace vantorell::app_tray_test
