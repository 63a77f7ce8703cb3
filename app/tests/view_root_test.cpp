/*
 * Checks what app_view and update_menu_entry make of an AppState, comparing plain values in
 * memory. States come from new_demo_state, adjusted by hand for odd cases, or from the demo scene
 * table, looked up by name through scene(). Trees are searched by element key and their texts,
 * labels and font families compared exactly, so a wording change in a view or in the demo data
 * shows up here.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/src/demo/scenes.h"
#include "app/src/texts.h"
#include "app/src/view/root_view.h"
#include "app/tests/view_test_support.h"

namespace vantorell_test::view_root_test {
namespace {

using namespace vantorell;

// Applies the named scene to a blank state and returns it. An unknown name is recorded as a
// failure and a blank state comes back, since a fatal ASSERT can't be used in a function that
// returns a value.
AppState scene(const std::string& name) {
  for (const auto& s : demo_scenes())
    if (s.name == name) {
      AppState state = new_app_state(0);
      s.apply(state);
      return state;
    }
  ADD_FAILURE() << "no scene " << name;
  return new_app_state(0);
}

TEST(RootView, WindowThenAtMostOneOverlay) {
  AppState s = new_demo_state();
  // None of these codes may add a second child: 0, 8, 200 and 255, the largest a uint8_t holds,
  // must leave the window as the root's only child.
  for (int code : {0, 8, 200, 255}) {
    s.overlay = static_cast<uint8_t>(code);
    El root = app_view(s);
    EXPECT_EQ(*root.key, "root");
    ASSERT_EQ(root.children.size(), 1u) << code;
    EXPECT_EQ(*root.children[0].key, "window");
  }
  // Copied, not bound by reference: the tree is a temporary that is gone after this statement, and
  // body below refers into the copy.
  const El window = app_view(s).children[0];
  ASSERT_EQ(window.children.size(), 2u);
  EXPECT_EQ(*window.children[0].key, "header");
  const El& body = window.children[1];
  ASSERT_EQ(body.children.size(), 2u);
  EXPECT_EQ(*body.children[0].key, "connection");
}

TEST(RootView, RemovalOfAProviderThatIsGoneShowsNothing) {
  AppState s = new_demo_state();
  s.overlay = static_cast<uint8_t>(Overlay::ConfirmProviderRemoval);
  // Both an unset candidate and an id that matches no provider must still give the root its second
  // child, but one with no key and no children.
  for (std::optional<std::string> id : {std::optional<std::string>(), std::optional<std::string>("nope")}) {
    s.removal_candidate = id;
    El root = app_view(s);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_TRUE(root.children[1].children.empty());
    EXPECT_FALSE(root.children[1].key);
  }
  s.providers.reset();
  s.removal_candidate = "codex";
  EXPECT_EQ(app_view(s).children.size(), 2u);
}

TEST(Scenes, TwentyNineInTheirOrderAndEachBuildsAView) {
  const char* names[] = {"unpaired", "pairing", "connected", "terminal", "browser-installing",
                         "browser-extension-missing", "browser-unpaired", "browser-waiting", "browser-incompatible",
                         "browser-conflict", "browser-failed", "browser-unsupported", "browser-ready", "browser-on",
                         "agents", "agents-set-up", "offline", "paused", "error", "menu", "update-ready",
                         "daemon-update-ready", "confirm-unpair", "profiles", "provider-add", "provider-edit",
                         "provider-remove", "provider-variables", "agents-only"};
  const auto& list = demo_scenes();
  // Fatal because the loop below indexes names by the scene list's length: with a 30th scene it
  // would read past the array.
  ASSERT_EQ(list.size(), std::size(names));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, names[i]);
    // The clock of 5 and the queued op are markers. A scene that only edited the state it was
    // given would leave them behind; one that assigns a whole new state clears the queue and sets
    // the demo clock.
    AppState s = new_app_state(5);
    s.op_queue = {1};
    list[i].apply(s);
    EXPECT_TRUE(s.op_queue.empty()) << names[i] << " replaces the whole state";
    EXPECT_EQ(s.clock_ms, kDemoClockMs) << names[i];
    EXPECT_EQ(*app_view(s).key, "root") << names[i];
  }
}

TEST(Scenes, ConnectedIsTheDemoState) {
  AppState s = new_demo_state();
  El root = app_view(s);
  EXPECT_EQ(text_of(by_key(root, "headline")), "Connected");
  EXPECT_EQ(text_of(by_key(root, "machine-name")), "studio-desktop");
  EXPECT_EQ(text_of(by_key(root, "workspace")), "Workspace wks_01JD8Q4Z…");
  EXPECT_TRUE(has_text(by_key(root, "access"), "Full access"));
  EXPECT_EQ(text_of(by_key(root, "daemon-version")), "daemon 0.2.0");
  EXPECT_EQ(s.profiles, std::vector<std::string>{"Team"});
  ASSERT_EQ(s.sessions.size(), 5u);
  EXPECT_EQ(s.sessions[0].id, "8f6c2a35-5a8a-4c0f-9c41-0c3a9f7e2a01");
  EXPECT_EQ(s.sessions[4].id, "8f6c2a35-5a8a-4c0f-9c41-0c3a9f7e2a05");
  // 95 minutes of 60,000 ms each, so 5,700,000 ms before the demo clock.
  EXPECT_EQ(s.sessions[2].lastActivityAt, kDemoClockMs - 95 * 60'000);
  ASSERT_TRUE(s.providers);
  EXPECT_EQ(s.providers->size(), 5u);
  EXPECT_FALSE(scene("offline").providers->empty());
  EXPECT_TRUE(scene("offline").sessions.empty());
  EXPECT_EQ(scene("paused").sessions.size(), 5u);
}

TEST(Scenes, ShowTheirStates) {
  El pairing = app_view(scene("pairing"));
  // The key sits on the container and text_of reads only the element it is given, so the code is
  // taken from the first child.
  EXPECT_EQ(text_of(by_key(pairing, "pairing-code").children[0]), "MNPQ-RSTV");
  El offline = app_view(scene("offline"));
  EXPECT_EQ(text_of(by_key(offline, "headline")), "Offline");
  // has_text compares whole texts of the subtree, not substrings, so the sentence must be one text
  // element, full stop included.
  EXPECT_TRUE(has_text(offline, "The vantorell daemon isn't running."));
  El paused = app_view(scene("paused"));
  EXPECT_EQ(text_of(by_key(paused, "headline")), "Disconnected");
  EXPECT_TRUE(has_text(by_key(paused, "access"), "Read-only"));
  El error = app_view(scene("error"));
  EXPECT_EQ(text_of(by_key(error, "headline")), "Needs attention");
  EXPECT_NE(find_key(error, "error"), nullptr);
  El terminal = app_view(scene("terminal"));
  EXPECT_EQ(text_of(by_key(terminal, "terminal-detail")), "On · 1 open");
  EXPECT_TRUE(has_text(terminal, "Relayed · 4m ago"));
  El on = app_view(scene("browser-on"));
  EXPECT_EQ(text_of(by_key(on, "browser-detail")), "On · Chrome on studio-desktop · 2 tabs");
  EXPECT_TRUE(has_text(by_key(on, "browser-tab-1874302215"), "Scout · Stripe: Sign in"));
  EXPECT_TRUE(has_text(by_key(on, "browser-tab-1874302209"), "Research · Hacker News"));
  El unpaired = app_view(scene("browser-unpaired"));
  EXPECT_EQ(label_of(by_key(unpaired, "browser-picker")), "Set up in Arc. Choose another browser");
  El failed = app_view(scene("browser-failed"));
  EXPECT_EQ(text_of(by_key(failed, "browser-message")), "The browser relay download didn't match its checksum.");
}

TEST(Scenes, EachGivesATreeOfItsOwn) {
  // Groups the scenes by all their texts in tree order. Two scenes that read the same would share
  // one entry, whose list then holds two names and fails the size check. A difference only in
  // colours or handlers doesn't tell scenes apart here.
  std::map<std::vector<std::string>, std::vector<std::string>> by_texts;
  for (const auto& sc : demo_scenes()) by_texts[texts(app_view(scene(sc.name)))].push_back(sc.name);
  for (const auto& [t, names] : by_texts) EXPECT_EQ(names.size(), 1u) << names.front();

  AppState add = scene("provider-add");
  EXPECT_EQ(add.tab, 1);
  EXPECT_EQ(add.overlay, static_cast<uint8_t>(Overlay::ProviderEditor));
  EXPECT_FALSE(add.provider_form.editing);
  EXPECT_EQ(add.provider_form.config_folder.text, "~/.claude-lab");
  AppState edit = scene("provider-edit");
  EXPECT_EQ(edit.tab, 1);
  EXPECT_EQ(edit.overlay, static_cast<uint8_t>(Overlay::ProviderEditor));
  ASSERT_TRUE(edit.provider_form.editing);
  EXPECT_EQ(edit.provider_form.editing->id, "claude-second");
}

TEST(Scenes, TheCodeAndTheMachineNameAreMonospace) {
  auto family = [](const El& e) { return e.text.has() ? e.text.get()->base.family.kind : zarn::FamilyKind{}; };
  El pairing = app_view(scene("pairing"));
  EXPECT_EQ(family(by_key(pairing, "pairing-code").children[0]), zarn::FamilyKind::SystemMono);
  El connected = app_view(scene("connected"));
  EXPECT_EQ(family(by_key(connected, "machine-name")), zarn::FamilyKind::SystemMono);
  EXPECT_EQ(family(by_key(connected, "workspace")), zarn::FamilyKind::Sans);
}

TEST(Scenes, UpdateReadyOffersItsVersion) {
  AppState s = scene("update-ready");
  auto entry = update_menu_entry(s);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->label, "Restart to update to 0.1.4");
  EXPECT_EQ(entry->detail, "1 coding agent turn and 1 command are still running and will be interrupted.");

  // The same call serves both updates: the state decides whether the entry offers a restart or a
  // daemon update, and whether its detail counts the running work or says there is none.
  auto daemon = update_menu_entry(scene("daemon-update-ready"));
  ASSERT_TRUE(daemon);
  EXPECT_EQ(daemon->label, "Update daemon to 0.22.0");
  EXPECT_EQ(daemon->detail, "Nothing is running, so nothing will be interrupted.");
}

}  // namespace
}  // namespace vantorell_test::view_root_test
