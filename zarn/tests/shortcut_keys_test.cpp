// Shortcut chords: the key table and every textual form of a chord, and the in-window match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/shortcuts/keys.h"

namespace zarn::shortcut_keys_test {
namespace {

using namespace shortcut_modifier;

// Checks the key table at fixed positions, the texts made from a chord, and the match between a
// chord and a key event. code() looks a key up by name, and the chords under test are built
// through it, so they follow the table instead of repeating its numbers. The larger tests loop
// over rows of cases and print the row's name or trigger on failure. A name missing from the table
// records a failure and gives 0, and the test goes on.
uint8_t code(std::string_view name) {
  for (const ShortcutKeyRow& r : shortcut_key_table())
    if (r.name == name) return r.code;
  ADD_FAILURE() << "no key " << name;
  return 0;
}

TEST(ShortcutKeys, TheTableHoldsTheEightySixKeysInOrder) {
  auto t = shortcut_key_table();
  // An assertion, because the lines below index up to 85 and would read past the end of a shorter
  // table.
  ASSERT_EQ(t.size(), 86u);
  EXPECT_EQ(t[0].name, "a");
  EXPECT_EQ(t[25].name, "z");
  // The 26 letters fill 0 to 25 and the ten digits 26 to 35, so f1 stands at 36 and f24 at 36 + 23
  // = 59.
  EXPECT_EQ(t[26].name, "0");
  EXPECT_EQ(t[36].name, "f1");
  EXPECT_EQ(t[59].name, "f24");
  EXPECT_EQ(t[60].name, "escape");
  EXPECT_EQ(t[85].name, "backquote");
  struct Row {
    const char* name;
    int linux_code;
  };
  // Linux codes do not follow the table's order: 1 is 2 and 9 is 10, but 0 comes after them as 11.
  // The function keys jump twice, from f10 at 68 to f11 at 87 and from f12 at 88 to f13 at 183, so
  // both sides of each jump are listed.
  for (Row r : {Row{"a", 30}, Row{"k", 37}, Row{"z", 44}, Row{"0", 11}, Row{"1", 2}, Row{"9", 10}, Row{"f1", 59},
                Row{"f10", 68}, Row{"f11", 87}, Row{"f12", 88}, Row{"f13", 183}, Row{"f24", 194}, Row{"escape", 1},
                Row{"delete", 111}, Row{"pagedown", 109}, Row{"backquote", 41}, Row{"quote", 40}})
    EXPECT_EQ(shortcut_key_row(code(r.name))->linux_code, r.linux_code) << r.name;
}

TEST(ShortcutKeys, EachFormOfAChord) {
  struct Case {
    const char* key;
    uint8_t mods;
    const char* trigger;
    const char* portal;
    std::vector<std::string> display;
  };
  // The trigger names modifiers in the order ctrl, alt, shift, super. The portal form writes super
  // as LOGO and uses keysym names, so pageup is Prior. The display form is one string per key.
  const std::vector<Case> cases = {
      {"k", 0, "k", "k", {"K"}},
      {"k", kCtrl | kShift, "ctrl+shift+k", "CTRL+SHIFT+k", {"Ctrl", "Shift", "K"}},
      {"f5", kCtrl | kAlt | kShift | kSuper, "ctrl+alt+shift+super+f5", "CTRL+ALT+SHIFT+LOGO+F5",
       {"Ctrl", "Alt", "Shift", "Super", "F5"}},
      {"pageup", kAlt, "alt+pageup", "ALT+Prior", {"Alt", "Page Up"}},
      {"pagedown", kAlt, "alt+pagedown", "ALT+Next", {"Alt", "Page Down"}},
      {"backquote", kCtrl, "ctrl+backquote", "CTRL+grave", {"Ctrl", "`"}},
      {"quote", kCtrl, "ctrl+quote", "CTRL+apostrophe", {"Ctrl", "'"}},
      {"space", kSuper, "super+space", "LOGO+space", {"Super", "Space"}},
      {"escape", 0, "escape", "Escape", {"Esc"}},
      {"enter", 0, "enter", "Return", {"Return"}},
      {"backspace", 0, "backspace", "BackSpace", {"Backspace"}},
      {"left", 0, "left", "Left", {"\u2190"}},
      {"down", 0, "down", "Down", {"\u2193"}},
      {"bracketleft", 0, "bracketleft", "bracketleft", {"["}},
      {"minus", 0, "minus", "minus", {"-"}},
      {"7", kCtrl, "ctrl+7", "CTRL+7", {"Ctrl", "7"}},
      {"f12", 0, "f12", "F12", {"F12"}},
  };
  for (const Case& c : cases) {
    const Shortcut s{code(c.key), c.mods};
    EXPECT_EQ(shortcut_trigger_text(s), c.trigger);
    EXPECT_EQ(shortcut_portal_trigger(s), c.portal) << c.trigger;
    EXPECT_EQ(shortcut_display_text(s), c.display) << c.trigger;
  }
}

TEST(ShortcutKeys, ModifierNamesTakeTheCommandFlagForCtrl) {
  Modifiers m;
  // Only command is set, not control, so the Ctrl in the result comes from command.
  m.command = true;
  m.shift = true;
  m.super = true;
  EXPECT_EQ(shortcut_modifier_names(m), (std::vector<std::string>{"Ctrl", "Shift", "Super"}));
}

TEST(ShortcutKeys, TheInWindowMatch) {
  auto ev = [](Key k, bool ctrl, bool command, bool shift = false) {
    KeyEvent e{std::move(k), {}};
    e.modifiers.control = ctrl;
    e.modifiers.command = command;
    e.modifiers.shift = shift;
    return e;
  };
  struct Case {
    const char* what;
    Shortcut s;
    KeyEvent event;
    bool matches;
  };
  const Shortcut ctrl_k{code("k"), kCtrl};
  // Letter case does not matter, but command must be set: control alone is refused. U+212A is the
  // Kelvin sign, whose Unicode lower case is k, so a match that folded case beyond ASCII would
  // wrongly accept it.
  const std::vector<Case> cases = {
      {"Text K with ctrl and command", ctrl_k, ev(key::Text{"K"}, true, true), true},
      {"Text k", ctrl_k, ev(key::Text{"k"}, true, true), true},
      {"ctrl without command", ctrl_k, ev(key::Text{"K"}, true, false), false},
      {"Command K", ctrl_k, ev(key::Command{U'K'}, true, true), true},
      {"Command past ASCII", ctrl_k, ev(key::Command{U'\u212a'}, true, true), false},
      {"shift not in the chord", ctrl_k, ev(key::Text{"K"}, true, true, true), false},
      {"two bytes", ctrl_k, ev(key::Text{"kk"}, true, true), false},
      {"another key value", ctrl_k, ev(key::Enter{}, true, true), false},
      {"a function key never matches", Shortcut{code("f5"), kCtrl}, ev(key::Function{5}, true, true), false},
      {"a digit", Shortcut{code("7"), kCtrl}, ev(key::Text{"7"}, true, true), true},
  };
  for (const Case& c : cases) EXPECT_EQ(shortcut_matches_key(c.s, c.event), c.matches) << c.what;
}

TEST(ShortcutKeys, ErrorTexts) {
  using namespace shortcut_error;
  EXPECT_EQ(shortcut_error_text(AlreadyRegistered{}), "shortcut is already registered");
  EXPECT_EQ(shortcut_error_text(Unsupported{}), "global shortcuts are unsupported in this desktop session");
  // InvalidAccelerator and Backend carry a text, which is appended to a fixed prefix.
  EXPECT_EQ(shortcut_error_text(InvalidAccelerator{"x"}), "invalid accelerator: x");
  EXPECT_EQ(shortcut_error_text(AppNotRunning{}), "the shortcut's app is not running");
  EXPECT_EQ(shortcut_error_text(UnknownRegistration{}), "unknown shortcut registration");
  EXPECT_EQ(shortcut_error_text(PermissionDeclined{}), "shortcut permission was declined");
  EXPECT_EQ(shortcut_error_text(Backend{"y"}), "shortcut backend: y");
}

}  // namespace
}  // namespace zarn::shortcut_keys_test
