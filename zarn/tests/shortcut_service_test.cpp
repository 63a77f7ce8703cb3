// The shortcut service on an app's handle: what installation accepts and refuses, activations
// posted to the UI thread's updates, teardown, and a tool runtime's scripted chord reaching the
// registered handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/app/shortcut_register.h"

namespace zarn::shortcut_service_test {
namespace {

using namespace shortcut_modifier;

// The app state the handlers write to; `ran` keeps the names in the order the handlers ran, so a
// test can check both which ones ran and when.
struct Counter {
  std::vector<std::string> ran;
  std::string scene = "start";
};

constexpr uint8_t kK = 29, kF5 = 163;

// The tests reach the shortcuts through `spec.queue`, and read it only from the spec that
// app_spec_build returns.
AppSpec<Counter> counter_spec() {
  AppSpec<Counter> spec;
  spec.title = "Counter";
  spec.initial_state = [] { return Counter{}; };
  return app_spec_build(std::move(spec));
}

// The handler owns a copy of `name` because it runs long after this call returns. An activation
// token would be appended after a space, so a bare name in `ran` also shows that no token came
// with the activation.
void add(AppUpdateQueue<Counter>& q, Shortcut s, std::string name) {
  shortcut_register<Counter>(q, s, [name](Counter& c, ShortcutUpdateCx& cx) {
    c.ran.push_back(name + (cx.activation_token ? " " + *cx.activation_token : ""));
    return true;
  });
}

// Plays the part of the UI thread's turn: posted activations reach their handlers only when the
// queue is taken here.
void apply_updates(AppUpdateQueue<Counter>& q, Counter& c) {
  for (auto& u : app_updates_take(q)) (void)u(&c);
}

std::vector<std::string> error_texts(AppUpdateQueue<Counter>& q) {
  std::vector<std::string> out;
  for (const ShortcutError& e : shortcut_errors(*q.shortcuts)) out.push_back(shortcut_error_text(e));
  return out;
}

// The caller must keep the returned service, since its destruction is the teardown. `wakes` is
// written through a raw pointer and has to outlive the waker; null means wakes are not counted.
ShortcutService install_offline(const AppHandle<Counter>& q, int* wakes = nullptr) {
  return shortcuts_install(q, std::make_shared<const Waker>([wakes] {
                             if (wakes) ++*wakes;
                           }),
                           true, false);
}

TEST(ShortcutService, InstallingAcceptsAndRefusesAsTheChordsAsk) {
  AppSpec<Counter> spec = counter_spec();
  auto& q = *spec.queue;
  add(q, Shortcut{kK, kShift}, "shift+k");
  add(q, Shortcut{kF5, kShift}, "shift+f5");
  add(q, Shortcut{kF5, 0}, "f5");
  add(q, Shortcut{kK, kCtrl | kAlt}, "first");
  // Same chord as the line before: this one is refused and the first keeps the chord, which is why
  // activating it below runs "first".
  add(q, Shortcut{kK, kCtrl | kAlt}, "second");
  shortcut_request_queue(*q.shortcuts, ShortcutError(shortcut_error::PermissionDeclined{}), nullptr);
  int wakes = 0;
  ShortcutService service = install_offline(spec.queue, &wakes);
  EXPECT_EQ(error_texts(q), (std::vector<std::string>{"invalid accelerator: shift+k needs Ctrl, Alt or Super",
                                                      "shortcut is already registered",
                                                      "shortcut permission was declined"}));
  // Of the five chords added, shift+k stops at the chord check; the other four each wake once, the
  // refused duplicate included.
  EXPECT_EQ(wakes, 4) << "one wake per request that reached the machine";

  Counter c;
  // A ShortcutStatus holds an error or nothing, so false is success here.
  EXPECT_FALSE(shortcut_activate_chord(*q.shortcuts, Shortcut{kK, kCtrl | kAlt}));
  EXPECT_FALSE(shortcut_activate_chord(*q.shortcuts, Shortcut{kF5, 0}));
  EXPECT_TRUE(c.ran.empty()) << "handlers run on the next turn, not at the activation";
  apply_updates(q, c);
  EXPECT_EQ(c.ran, (std::vector<std::string>{"first", "f5"}));
  // Modifiers must match exactly: Ctrl+Alt+K is registered, yet Ctrl+K finds nothing.
  const ShortcutStatus unknown = shortcut_activate_chord(*q.shortcuts, Shortcut{kK, kCtrl});
  ASSERT_TRUE(unknown);
  EXPECT_EQ(shortcut_error_text(*unknown), "unknown shortcut registration");
}

TEST(ShortcutService, TheChordCheckCanBeSkipped) {
  AppSpec<Counter> spec = counter_spec();
  // Set before the chord is added and installed; Shift+K is the chord the test above sees refused.
  spec.queue->shortcuts->skip_chord_check = true;
  add(*spec.queue, Shortcut{kK, kShift}, "shift+k");
  ShortcutService service = install_offline(spec.queue);
  EXPECT_TRUE(error_texts(*spec.queue).empty());
  EXPECT_FALSE(shortcut_activate_chord(*spec.queue->shortcuts, Shortcut{kK, kShift}));
}

TEST(ShortcutService, AfterTeardownActivationsFindNothing) {
  AppSpec<Counter> spec = counter_spec();
  auto& q = *spec.queue;
  add(q, Shortcut{kK, kCtrl}, "k");
  {
    // The inner scope destroys the service while the activation is still queued.
    ShortcutService service = install_offline(spec.queue);
    ASSERT_FALSE(shortcut_activate_chord(*q.shortcuts, Shortcut{kK, kCtrl}));
  }
  Counter c;
  apply_updates(q, c);
  EXPECT_TRUE(c.ran.empty()) << "the activation posted before the teardown finds no handler";
  const ShortcutStatus after = shortcut_activate_chord(*q.shortcuts, Shortcut{kK, kCtrl});
  ASSERT_TRUE(after);
  EXPECT_EQ(shortcut_error_text(*after), "the shortcut's app is not running");
}

TEST(ShortcutService, IdsRiseByOnePerRequestThatReachedThem) {
  AppSpec<Counter> spec = counter_spec();
  auto& q = *spec.queue;
  add(q, Shortcut{kK, kCtrl}, "a");
  add(q, Shortcut{kK, kCtrl}, "b");  // refused after it took its id
  add(q, Shortcut{kF5, kCtrl}, "c");
  // Asking for the next id uses one up: if this returns n, the three requests take n+1 to n+3 and
  // the second call returns n+4. Only the difference is checked, as the count belongs to no one
  // app.
  const std::optional<uint32_t> before = shortcut_next_id();
  ShortcutService service = install_offline(spec.queue);
  const std::optional<uint32_t> after = shortcut_next_id();
  ASSERT_TRUE(before && after);
  EXPECT_EQ(*after - *before, 4u);
}

// As a headless run's script does: the chord goes through the tool runtime's shortcut service
// and the handler runs when the run drains the application's updates.
TEST(ShortcutService, AScriptedChordReachesTheHandlerOfAToolRuntime) {
  AppSpec<Counter> spec = counter_spec();
  add(*spec.queue, Shortcut{kK, kCtrl | kAlt}, "pressed");
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  // Unlike ShortcutStatus, a Status is true on success.
  EXPECT_TRUE(tool_press_shortcut(*t, Shortcut{kK, kCtrl | kAlt}));
  headless_drain(*t, parse_desktop_script(ToolingArgs{}, std::nullopt), 0);
  // The runtime holds the state untyped; the cast is right because the spec was built for Counter.
  EXPECT_EQ(static_cast<Counter*>(t->runtime->state.object)->ran, std::vector<std::string>{"pressed"});
  Status unknown = tool_press_shortcut(*t, Shortcut{kK, kCtrl});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown shortcut registration");
}

}  // namespace
}  // namespace zarn::shortcut_service_test
