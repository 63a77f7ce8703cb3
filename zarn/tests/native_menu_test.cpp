// The native menu model: validation and lookup as tables, the once-per-generation report of a
// windowed run, the end of a binding, and a scripted pick of a tool runtime's simulated menu
// running the item's action at the next drain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/native_menu/app_menu.h"

namespace zarn::native_menu_test {
namespace {

// The app state of these tests. Item actions append their id to `ran`, so its order is the order
// in which actions really ran, not the order of the picks.
struct Picks {
  std::vector<std::string> ran;
  std::string scene = "start";
};

// Builds a menu item whose action casts the state pointer straight to `Picks`, so such an action
// may only be run with a `Picks*` as its first argument.
MenuItem item(std::string id, std::string title, bool enabled = true, bool separator = false) {
  MenuItem m;
  m.id = std::move(id);
  m.title = std::move(title);
  m.flags.enabled = enabled;
  m.flags.separator = separator;
  // The action gets its own copy of the id, because it lives on in shared ownership after this
  // function and its local item are gone.
  const std::string name = m.id;
  m.action = std::make_shared<const std::function<void(void*, Cx&)>>(
      [name](void* s, Cx&) { static_cast<Picks*>(s)->ran.push_back(name); });
  return m;
}

// Gives success a text of its own, so that one string comparison in a table covers both outcomes.
std::string text_of(const std::optional<NativeMenuError>& e) { return e ? native_menu_error_text(*e) : "ok"; }

TEST(NativeMenu, Validation) {
  // The item has a valid id and title, so the blank menu title set next is the one thing that can
  // be reported. Two spaces count as blank, not just an empty string.
  MenuItem titled = item("a", "A");
  titled.menu_title = MenuTitleText{"  "};
  struct Case {
    const char* what;
    MenuModel model;
    const char* text;
  };
  // The last row carries two separators that share an empty id. Ordinary items like that would
  // break both the blank rule and the duplicate rule, so "ok" shows that separators skip both.
  const std::vector<Case> cases = {
      {"empty", {}, "ok"},
      {"blank menu title", {titled}, "invalid menu: empty menu title"},
      {"blank id", {item(" ", "A")}, "invalid menu: empty id or title"},
      {"blank title", {item("a", "")}, "invalid menu: empty id or title"},
      {"duplicate id", {item("a", "A"), item("a", "B")}, "invalid menu: duplicate id a"},
      {"separators are exempt", {item("", "", true, true), item("", "", true, true), item("a", "A")}, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(native_menu_validate(c.model)), c.text) << c.what;
}

TEST(NativeMenu, Lookup) {
  NativeMenuState s;
  // Keys are compared with exact case. "save" is the id of item 1 and wins, while "Save" matches
  // no id and falls through to the title of item 0. The two "Twice" titles can't be told apart by
  // title, but the id "x" still reaches index 2.
  s.model = {item("open", "Save"), item("save", "Save as"), item("x", "Twice"), item("y", "Twice"),
             item("off", "Off", false), item("sep", "Sep", true, true)};
  struct Case {
    const char* key;
    std::string found;  // an index, or the error's text
  };
  // A disabled item is found and then refused with its own message. A separator is reported as
  // unknown even though its id matches and it is enabled.
  const std::vector<Case> cases = {
      {"save", "1"},  // an id before another item's title
      {"Save", "0"},
      {"Twice", "ambiguous menu title: Twice; use its id"},
      {"x", "2"},
      {"off", "menu item is disabled: off"},
      {"sep", "unknown menu item: sep"},
      {"nothing", "unknown menu item: nothing"},
  };
  for (const Case& c : cases) {
    auto r = native_menu_find(s, c.key);
    const std::string got = std::holds_alternative<size_t>(r) ? std::to_string(std::get<size_t>(r))
                                                              : native_menu_error_text(std::get<NativeMenuError>(r));
    EXPECT_EQ(got, c.found) << c.key;
  }
  // The key "save" gave index 1 above with the same model, so the failure here comes from the mode
  // alone.
  s.mode = NativeMenuMode::Closed;
  auto closed = native_menu_find(s, "save");
  ASSERT_TRUE(std::holds_alternative<NativeMenuError>(closed));
  EXPECT_EQ(native_menu_error_text(std::get<NativeMenuError>(closed)), "the menu's app is not running");
}

TEST(NativeMenu, AWindowedRunReportsANonEmptyMenuOncePerGeneration) {
  auto state = std::make_shared<NativeMenuState>();
  state->model = {item("a", "A")};
  ::testing::internal::CaptureStderr();
  // The binding is kept in a named variable because the menu is closed when the binding is
  // destroyed. Setting the state and syncing it both run inside the capture, yet the message must
  // appear exactly once.
  NativeMenuBinding b = native_menu_set_state(state, NativeMenuMode::Platform);
  native_menu_sync(b);
  // Reading the captured text also ends the capture, which has to happen before the second capture
  // can begin.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "zarn: native menus are unsupported on this platform\n");
  ASSERT_EQ(state->errors.size(), 1u);
  ::testing::internal::CaptureStderr();
  auto quiet = std::make_shared<NativeMenuState>();
  quiet->model = {item("a", "A")};
  NativeMenuBinding simulated = native_menu_set_state(quiet, NativeMenuMode::Simulated);
  native_menu_sync(simulated);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a simulated menu prints nothing";
}

TEST(NativeMenu, AfterTheBindingEndsPicksFailAndPostedOnesDoNothing) {
  auto state = std::make_shared<NativeMenuState>();
  state->model = {item("a", "A")};
  std::vector<std::function<bool(void*)>> posted;
  // Stands in for the UI thread's queue: updates are stored and not run, which lets the test end
  // the binding between a pick and its action.
  state->post = [&](std::function<bool(void*)> u) { posted.push_back(std::move(u)); };
  Picks picks;
  {
    NativeMenuBinding b = native_menu_set_state(state, NativeMenuMode::Simulated);
    // The pick reports success as soon as the action is posted, before it has run.
    EXPECT_EQ(text_of(native_menu_pick(state, "A")), "ok");
    EXPECT_TRUE(picks.ran.empty()) << "the action waits for the UI thread";
  }
  ASSERT_EQ(posted.size(), 1u);
  // The update was posted while the binding lived but runs after its end. It returns false and
  // leaves the state untouched, so a late update can't act on a closed menu.
  EXPECT_FALSE(posted[0](&picks));
  EXPECT_TRUE(picks.ran.empty());
  EXPECT_EQ(text_of(native_menu_pick(state, "a")), "the menu's app is not running");
}

TEST(NativeMenu, AScriptedPickRunsTheItemsActionAtTheNextDrain) {
  AppSpec<Picks> spec;
  spec.title = "Picks";
  spec.initial_state = [] { return Picks{}; };
  spec = app_spec_build(std::move(spec));
  // The menu is put on the queue after `app_spec_build` and before the runtime is built from the
  // spec.
  spec.queue->native_menu = std::make_shared<NativeMenuState>();
  spec.queue->native_menu->model = {item("open", "Open…")};
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  EXPECT_TRUE(tool_menu_pick(*t, "Open…"));
  headless_drain(*t, parse_desktop_script(ToolingArgs{}, std::nullopt), 0);
  // The item was picked by its title, but the recorded value is its id, which shows that the
  // item's own action ran on the runtime's state object.
  EXPECT_EQ(static_cast<Picks*>(t->runtime->state.object)->ran, std::vector<std::string>{"open"});
  Status unknown = tool_menu_pick(*t, "Close");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown menu item: Close");
}

}  // namespace
}  // namespace zarn::native_menu_test
