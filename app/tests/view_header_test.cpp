/*
 * Checks the header strip, its two menus and the dialogs as element trees built from an AppState.
 * Header tests call header_view, which returns the strip and hands an open menu back through the
 * overlays list; the others build the whole window with app_view, where an open overlay appears
 * next to the window content. Which overlay is open is one number in the state, so tests set it,
 * build, press by key and read the state again. A built tree doesn't follow later state changes,
 * so it has to be rebuilt to see them.
 */
#include <gtest/gtest.h>

#include "app/src/view/header.h"
#include "app/src/view/palette.h"
#include "app/src/view/root_view.h"
#include "app/tests/app_test_support.h"
#include "app/tests/view_test_support.h"

namespace vantorell_test::view_header_test {
namespace {

using namespace vantorell;

// The state stores the overlay as uint8_t, so the enum is converted for assignments and
// comparisons.
uint8_t code(Overlay o) { return static_cast<uint8_t>(o); }
uint8_t role(zarn::Role r) { return static_cast<uint8_t>(r); }
// True when the element gets a visible fill under the pointer. The border part is optional, so it
// is tested before it is read, and a hover colour with zero alpha counts as none.
bool hover_fill(const El& e) { return e.visual.border.has() && e.visual.border.get()->hover_color.a > 0; }

El header_of(const AppState& s, std::vector<El>& overlays) { return header_view(s, overlays); }

// The profile menu is marked open in every row, yet it is built only when there are two profiles
// to choose from. With none the name falls back to "Vantorell"; with one it shows that name as a
// plain group without the drop-down mark.
TEST(Header, ProfilePartIsAButtonOnlyWithTwoProfiles) {
  struct Case {
    std::vector<std::string> profiles;
    std::string name;
    bool button;
  };
  for (const Case& c : {Case{{}, "Vantorell", false}, Case{{"Team"}, "Team", false},
                        Case{{"A very long team name that cannot fit", "Personal"}, "A very long team name that cannot fit",
                             true}}) {
    AppState s = connected_state(make_status(StatusState::Connected));
    s.profiles = c.profiles;
    s.overlay = code(Overlay::ProfileMenu);
    std::vector<El> overlays;
    const El h = header_of(s, overlays);
    const El& p = by_key(h, "profile");
    EXPECT_EQ(label_of(p), "Profile: " + c.name);
    EXPECT_EQ(text_of(p.children.at(1)), c.name);
    // The long name in the last row can't fit, so it must be cut on one line rather than make the
    // strip taller.
    EXPECT_EQ(p.children.at(1).text.get()->single_line_truncate, 1) << "never wraps: " << c.name;
    EXPECT_EQ(pressable(p), c.button) << c.name;
    EXPECT_EQ(focusable(p), c.button) << c.name;
    EXPECT_EQ(p.role, c.button ? role(zarn::Role::Button) : role(zarn::Role::Group)) << c.name;
    EXPECT_EQ(p.children.size(), c.button ? 3u : 2u) << "drop-down mark only with a choice";
    // The profiles menu needs a choice to show.
    EXPECT_EQ(overlays.size(), c.button ? 1u : 0u) << c.name;
  }
}

TEST(Header, StripIsATitleBarWithMoreAndCloseAtItsEnd) {
  AppState s = connected_state(make_status(StatusState::Connected));
  std::vector<El> overlays;
  const El h = header_of(s, overlays);
  EXPECT_EQ(*h.key, "header");
  EXPECT_EQ(h.props.get()->title_bar, 1);
  EXPECT_TRUE(overlays.empty());
  // The indexes below depend on this count and on the order, with the close button last.
  ASSERT_EQ(h.children.size(), 4u);
  EXPECT_EQ(*h.children[2].key, "menu-button");
  EXPECT_EQ(*h.children[3].key, "close-button");
  for (auto [k, label, tip] : {std::tuple{"menu-button", "More", "More"}, {"close-button", "Close", "Close (Esc)"}}) {
    const El& b = by_key(h, k);
    EXPECT_EQ(b.role, role(zarn::Role::Button)) << k;
    EXPECT_EQ(label_of(b), label);
    EXPECT_EQ(*b.props.get()->tooltip, tip);
    EXPECT_TRUE(focusable(b) && pressable(b) && pointer_cursor(b) && hover_fill(b)) << k;
  }
  // Only the header moves the window.
  std::function<int(const El&)> marks = [&](const El& e) {
    // Counts the elements marked as title bar in the whole tree. Props are optional, so they are
    // tested first.
    int n = e.props.has() && e.props.get()->title_bar ? 1 : 0;
    for (const El& c : e.children) n += marks(c);
    return n;
  };
  // The whole window is counted, not just the header, so a second draggable area anywhere in the
  // view would show up here.
  EXPECT_EQ(marks(app_view(s)), 1);
}

TEST(Header, ProfilesMenuChecksTheFirstAndEveryRowOnlyCloses) {
  AppState s = connected_state(make_status(StatusState::Connected));
  s.profiles = {"Team", "Personal", "Side"};
  s.overlay = code(Overlay::ProfileMenu);
  const El root = app_view(s);
  // The first child is the window and the second the open menu, drawn as its sibling.
  ASSERT_EQ(root.children.size(), 2u);
  const El& menu = root.children[1];
  EXPECT_EQ(*menu.key, "profiles-menu");
  // The menu is placed by the key of the header's profile part, so renaming that key would detach
  // the menu from it.
  EXPECT_EQ(menu.props.get()->anchor->anchor_key, "profile");
  EXPECT_EQ(menu.visual.decoration.get()->shadows.size(), 2u);
  ASSERT_EQ(menu.children.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const El& r = menu.children[i];
    EXPECT_EQ(*r.key, "profile-" + std::to_string(i));
    EXPECT_EQ(r.role, role(zarn::Role::Menuitemcheckbox));
    // The first profile in the list is the current one, so the first row alone is checked.
    EXPECT_EQ(r.props.get()->checked, i == 0 ? 1 : 0);
    EXPECT_EQ(label_of(r), s.profiles[i]);
    // The mark, or an empty slot of its size so the names line up.
    ASSERT_EQ(r.children.size(), 2u);
    EXPECT_EQ(r.children[1].style.width, 14);
    // The previous row's press closed the menu, so it is marked open again; otherwise the check
    // for 0 would pass even if this row did nothing.
    s.overlay = code(Overlay::ProfileMenu);
    press(root, *r.key, s);
    EXPECT_EQ(s.overlay, 0);
    EXPECT_EQ(s.profiles, (std::vector<std::string>{"Team", "Personal", "Side"})) << "no profile switch";
  }
}

// The keys of the more menu's children, separators as "-".
std::vector<std::string> more_menu_keys(const AppState& s) {
  std::vector<El> overlays;
  header_of(s, overlays);
  EXPECT_EQ(overlays.size(), 1u);
  std::vector<std::string> keys;
  // The checks above don't stop the function, since ASSERT macros need a void return, so an empty
  // list has to leave here before it is indexed.
  if (overlays.empty()) return keys;
  EXPECT_EQ(*overlays[0].key, "more-menu");
  for (const El& c : overlays[0].children) keys.push_back(c.key ? *c.key : "-");
  return keys;
}

// A machine adds menu-unpair, and enabled updates add menu-update and menu-auto-update. The first
// state has a machine but no updates, the second the reverse, so the two lists differ by exactly
// those rows. The separators stay in both.
TEST(MoreMenu, RowsFollowTheConnectionAndTheUpdates) {
  AppState s = connected_state(make_status(StatusState::Connected));
  s.overlay = code(Overlay::MoreMenu);
  s.profiles = {"Team", "Personal"};  // the more menu whatever the profiles
  EXPECT_EQ(more_menu_keys(s), (std::vector<std::string>{"menu-open", "-", "menu-login", "menu-logs", "menu-unpair",
                                                         "-", "menu-about", "menu-quit"}));
  AppState no_machine = connected_state(make_status(StatusState::Unpaired, false));
  no_machine.overlay = code(Overlay::MoreMenu);
  no_machine.updates_enabled = true;
  no_machine.update = UpdateStatus{UpdateStatus::Current{}};
  EXPECT_EQ(more_menu_keys(no_machine),
            (std::vector<std::string>{"menu-open", "-", "menu-login", "menu-logs", "-", "menu-update",
                                      "menu-auto-update", "menu-about", "menu-quit"}));
}

// A check in progress offers nothing to press, so the row loses its handler, focus and hover fill
// together and its text turns to pal(8). Once an update is staged the row gets all of them back.
TEST(MoreMenu, UpdateItemWithoutAnActionIsMutedAndInert) {
  AppState s = connected_state(make_status(StatusState::Connected));
  s.overlay = code(Overlay::MoreMenu);
  s.updates_enabled = true;
  s.update = UpdateStatus{UpdateStatus::Checking{}};
  const El root = app_view(s);
  const El& idle = by_key(root, "menu-update");
  EXPECT_FALSE(pressable(idle));
  EXPECT_FALSE(focusable(idle));
  EXPECT_FALSE(hover_fill(idle));
  EXPECT_EQ(text_color(idle.children.at(0).children.at(0)), pal(8));

  s.update = UpdateStatus{UpdateStatus::Staged{"0.2.1"}};
  s.daemon_is_ours = true;
  // Built into a new tree, since the first one still shows the Checking state and idle refers into
  // it.
  const El ready_root = app_view(s);
  const El& ready = by_key(ready_root, "menu-update");
  EXPECT_TRUE(pressable(ready) && focusable(ready) && hover_fill(ready));
  EXPECT_EQ(text_color(ready.children.at(0).children.at(0)), pal(6));
  const El& detail = by_key(ready, "menu-update-detail");
  // The spoken label joins the title and the detail line with a full stop and a space, so the row
  // is read out as two sentences.
  EXPECT_EQ(label_of(ready), "Restart to update to 0.2.1. " + text_of(detail));
}

// Unlike the profile rows, these two keep the menu open after a press, so that the new mark can be
// seen.
TEST(MoreMenu, CheckItemsShowTheirSettingAndStayOpen) {
  AppState s = connected_state(make_status(StatusState::Connected));
  s.overlay = code(Overlay::MoreMenu);
  s.updates_enabled = true;
  s.auto_update = false;
  const El root = app_view(s);
  for (const char* k : {"menu-login", "menu-auto-update"}) {
    const El& item = by_key(root, k);
    EXPECT_EQ(item.role, role(zarn::Role::Menuitemcheckbox));
    EXPECT_EQ(item.props.get()->checked, 0);
    EXPECT_FALSE(item.children.at(1).text.has()) << "an empty slot, no mark";
  }
  press(root, "menu-login", s);
  press(root, "menu-auto-update", s);
  EXPECT_EQ(s.overlay, code(Overlay::MoreMenu));
  // The presses changed the state, not the tree they went through, so the marks are read from a
  // fresh build.
  const El after = app_view(s);
  for (const char* k : {"menu-login", "menu-auto-update"}) EXPECT_EQ(by_key(after, k).props.get()->checked, 1) << k;
}

TEST(Dialogs, UnpairAndAboutCarryTheirTextsAndButtons) {
  AppState s = connected_state(make_status(StatusState::Connected));
  s.overlay = code(Overlay::ConfirmUnpair);
  El root = app_view(s);
  EXPECT_TRUE(has_text(by_key(root, "confirm-unpair"), "Unpair this computer?"));
  press(root, "confirm-unpair-button", s);
  EXPECT_EQ(s.overlay, 0);
  EXPECT_EQ(s.op_queue, std::vector<uint8_t>{static_cast<uint8_t>(Op::Unpair)});

  // Confirming closed the dialog, so it is opened again for the cancel button. Assigning to root
  // drops the old tree along with any references into it.
  s.overlay = code(Overlay::ConfirmUnpair);
  root = app_view(s);
  press(root, "cancel-unpair", s);
  EXPECT_EQ(s.overlay, 0);
  // Still the single unpair from the confirm press; cancelling adds none.
  EXPECT_EQ(s.op_queue.size(), 1u);

  s.overlay = code(Overlay::About);
  root = app_view(s);
  const El& about = by_key(root, "about");
  EXPECT_TRUE(has_text(about, "App 0.2.0"));
  // The body opens with the versions: no wordmark and no spacer above them.
  EXPECT_EQ(find_key(about, "about-wordmark"), nullptr);
  const El& body = by_key(about, "about-text");
  ASSERT_EQ(body.children.size(), 4u);
  EXPECT_EQ(text_of(body.children[0]), "App 0.2.0");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // version after it isn't fixed here.
  EXPECT_TRUE(text_of(body.children[1]).rfind("Daemon ", 0) == 0) << text_of(body.children[1]);
  EXPECT_EQ(label_of(by_key(about, "about-website")), "vantorell.com");
  press(root, "about-website", s);
  EXPECT_EQ(s.overlay, code(Overlay::About)) << "the link keeps the dialog open";
  EXPECT_EQ(s.urls_to_open.size(), 1u);
  press(root, "close-about", s);
  EXPECT_EQ(s.overlay, 0);
}

// The source in brackets is added only if the known copy is the one running. Leading v letters are
// ignored in the comparison, so "vv0.7.0" matches "0.7.0" but is shown as reported. A copy at
// 0.7.1 doesn't match v0.7.0, so its kind is left out, and without a connection the copy isn't
// mentioned at all.
TEST(Dialogs, AboutNamesTheDaemonProgramOnlyWhenItsVersionMatches) {
  struct Case {
    bool connected;
    std::string reported;
    std::optional<DaemonCopy> copy;
    std::string line;
  };
  for (const Case& c : {
           Case{false, "", DaemonCopy{"0.7.0", DaemonKind::Npm}, "Daemon not running"},
           Case{true, "vv0.7.0", DaemonCopy{"0.7.0", DaemonKind::Npm}, "Daemon vv0.7.0 (npm)"},
           Case{true, "0.7.0", DaemonCopy{"0.7.0", DaemonKind::Managed}, "Daemon 0.7.0 (updated by the app)"},
           Case{true, "v0.7.0", DaemonCopy{"0.7.1", DaemonKind::Npm}, "Daemon v0.7.0"},
           Case{true, "v0.7.0", std::nullopt, "Daemon v0.7.0"},
       }) {
    Status st = make_status(StatusState::Connected);
    st.daemonVersion = c.reported;
    AppState s = c.connected ? connected_state(st) : new_app_state(0);
    s.daemon_copy = c.copy;
    s.overlay = code(Overlay::About);
    EXPECT_TRUE(has_text(app_view(s), c.line)) << c.line;
  }
}

// The check mark follows the same rule as the set-up step: "Gone" isn't installed, so Brave is
// marked because it has the extension.
TEST(Dialogs, BrowserPickerChecksTheBrowserASetUpWouldUse) {
  Status st = make_status(StatusState::Connected);
  st.browser = Browser{};
  st.browser->installed = {{"Chrome", false}, {"Brave", true}};
  AppState s = connected_state(st);
  s.overlay = code(Overlay::BrowserPicker);
  s.chosen_browser = "Gone";
  El root = app_view(s);
  const El& menu = by_key(root, "browser-picker-menu");
  ASSERT_EQ(menu.children.size(), 2u);
  EXPECT_EQ(label_of(menu.children[1]), "Brave (has the extension)");
  EXPECT_EQ(menu.children[0].props.get()->checked, 0);
  EXPECT_EQ(menu.children[1].props.get()->checked, 1);
  // The row's key is built from the browser's name, and pressing it stores that name as the
  // choice.
  press(root, "browser-pick-Chrome", s);
  EXPECT_EQ(s.chosen_browser, "Chrome");
  EXPECT_EQ(s.overlay, 0);

  AppState away = new_app_state(0);
  away.overlay = code(Overlay::BrowserPicker);
  const El empty_root = app_view(away);
  // Without a daemon there is no browser list, but the menu must still build, just with no rows.
  EXPECT_TRUE(by_key(empty_root, "browser-picker-menu").children.empty());
}

}  // namespace
}  // namespace vantorell_test::view_header_test
