/*
 * Runs the menu and window button handlers straight on an AppState, with no view tree, and checks
 * the overlay and the request each press leaves behind. The handlers are judged by the marks they
 * leave: a list of URLs, request flags, dirty flags or queued action bytes. The state keeps its
 * overlay as a plain byte, so the enum values pass through one small cast before they are
 * compared. Closing the window also takes a zarn::Cx, because that request goes into the context's
 * effects and not into the state.
 */
#include <gtest/gtest.h>

#include "app/src/view/menu_handlers.h"
#include "app/tests/app_test_support.h"

namespace vantorell_test::view_menu_handlers_test {
namespace {

using namespace vantorell;

uint8_t code(Overlay o) { return static_cast<uint8_t>(o); }

// The steps share one state, so their order matters: each press starts from the overlay the step
// before left. Three presses of the more button in a row give MoreMenu, None, MoreMenu, and the
// profile button then replaces the open menu in one press.
TEST(MenuHandlers, HeaderMenusReplaceEachOtherAndCloseOnASecondPress) {
  struct Step {
    void (*press)(AppState&);
    Overlay after;
  };
  AppState s = new_app_state(0);
  for (const Step& step : {Step{profile_menu_toggled, Overlay::ProfileMenu}, Step{more_menu_toggled, Overlay::MoreMenu},
                           Step{more_menu_toggled, Overlay::None}, Step{more_menu_toggled, Overlay::MoreMenu},
                           Step{profile_menu_toggled, Overlay::ProfileMenu}, Step{profile_menu_toggled, Overlay::None}}) {
    step.press(s);
    EXPECT_EQ(s.overlay, code(step.after));
  }
  // From a dialog the buttons open their menu rather than closing something else.
  s.overlay = code(Overlay::About);
  more_menu_toggled(s);
  EXPECT_EQ(s.overlay, code(Overlay::MoreMenu));
}

TEST(MenuHandlers, CloseShutsTheOverlayAndAsksForTheWindowUnlessAskedOtherwise) {
  struct Case {
    uint8_t before, after;
  };
  // A close request is written only over None. Quit, Restart and the bare 254 come out as they
  // went in, so a pending request is not lost to a later close.
  for (const Case& c : {Case{zarn::kWindowRequestNone, zarn::kWindowRequestClose},
                        Case{zarn::kWindowRequestClose, zarn::kWindowRequestClose},
                        Case{zarn::kWindowRequestQuit, zarn::kWindowRequestQuit},
                        Case{zarn::kWindowRequestRestart, zarn::kWindowRequestRestart}, Case{254, 254}}) {
    AppState s = new_app_state(0);
    s.overlay = code(Overlay::About);
    zarn::Cx cx;
    cx.effects.window_request = c.before;
    window_close_pressed(s, cx);
    EXPECT_EQ(s.overlay, 0);
    // The cast prints the byte as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(cx.effects.window_request, c.after) << int(c.before);
  }
}

TEST(MenuHandlers, CommandsCloseTheMenuAndLeaveTheirRequests) {
  AppState s = connected_state(make_status(StatusState::Connected));
  // The menu is opened again before each command, so a zero overlay afterwards shows that this
  // very press closed it.
  s.overlay = code(Overlay::MoreMenu);
  open_web_app_pressed(s);
  EXPECT_EQ(s.overlay, 0);
  EXPECT_EQ(s.urls_to_open, std::vector<std::string>{"https://app.vantorell.com/machines"});

  s.overlay = code(Overlay::MoreMenu);
  open_logs_pressed(s);
  EXPECT_EQ(s.overlay, 0);
  EXPECT_TRUE(s.open_log_requested);

  s.overlay = code(Overlay::MoreMenu);
  quit_menu_pressed(s);
  EXPECT_EQ(s.overlay, 0);
  EXPECT_TRUE(s.quit_requested);

  s.overlay = code(Overlay::MoreMenu);
  unpair_menu_pressed(s);
  EXPECT_EQ(s.overlay, code(Overlay::ConfirmUnpair));
  EXPECT_TRUE(s.op_queue.empty()) << "the confirmation queues the unpair";
  // The confirmation is still up here, so About replaces another dialog and not only the menu.
  about_menu_pressed(s);
  EXPECT_EQ(s.overlay, code(Overlay::About));
  about_website_pressed(s);
  EXPECT_EQ(s.overlay, code(Overlay::About));
  // The list still holds the web app address from the first step, so only its last entry is
  // compared.
  EXPECT_EQ(s.urls_to_open.back(), kProductSite);
}

TEST(MenuHandlers, SettingFlipsKeepTheMenuAndMarkTheirWork) {
  AppState s = new_app_state(0);
  s.overlay = code(Overlay::MoreMenu);
  // The starting values are read and not assumed, so the test holds whatever a new state begins
  // with.
  const bool login = s.launch_at_login, update = s.auto_update;
  launch_at_login_toggled(s);
  auto_update_toggled(s);
  EXPECT_NE(s.launch_at_login, login);
  EXPECT_NE(s.auto_update, update);
  // Twice before the controller's turn: back where it was, still marked.
  launch_at_login_toggled(s);
  auto_update_toggled(s);
  EXPECT_EQ(s.launch_at_login, login);
  EXPECT_EQ(s.auto_update, update);
  // Launch at login has a dirty flag of its own, while auto update is marked through
  // settings_dirty.
  EXPECT_TRUE(s.launch_at_login_dirty);
  EXPECT_TRUE(s.settings_dirty);
  EXPECT_EQ(s.overlay, code(Overlay::MoreMenu));
}

TEST(MenuHandlers, UpdateItemQueuesItsActionAndStaysOpenOnlyForACheck) {
  struct Case {
    std::string name;
    UpdateStatus status;
    std::vector<uint8_t> actions;
    Overlay after;
  };
  const std::vector<Case> cases = {
      {"check now", UpdateStatus{UpdateStatus::Current{}}, {static_cast<uint8_t>(AppAction::CheckNow)},
       Overlay::MoreMenu},
      {"restart", UpdateStatus{UpdateStatus::Staged{"0.2.1"}}, {static_cast<uint8_t>(AppAction::RestartToUpdate)},
       Overlay::None},
      {"checking", UpdateStatus{UpdateStatus::Checking{}}, {}, Overlay::None},
  };
  for (const Case& c : cases) {
    AppState s = connected_state(make_status(StatusState::Connected));
    // These two flags are the same in each case, so the update status alone decides the outcome.
    s.updates_enabled = true;
    s.daemon_is_ours = true;
    s.update = c.status;
    s.overlay = code(Overlay::MoreMenu);
    update_item_pressed(s);
    EXPECT_EQ(s.app_actions, c.actions) << c.name;
    EXPECT_EQ(s.overlay, code(c.after)) << c.name;
  }
}

}  // namespace
}  // namespace vantorell_test::view_menu_handlers_test
