/*
 * Feeds made-up key, pointer and text events through the window code and compares what comes out
 * with expected values. SDL events enter through sdl_event_translate, which keeps modifiers and
 * the pointer's place in an SdlEventState between calls. The KeyboardInput it yields then goes to
 * key_record_from_event, which settles on a typed text, a command, a named key or nothing. The key
 * table builds KeyboardInput directly and skips SDL, so a failure there points at the second step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/platform/sdl_events.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/window/key_input.h"

namespace zarn::test::window_keys_test {
namespace {

using namespace window_event;

// The default position 255 is the one the table uses for a key whose position is unknown, so a row
// that leaves it out tests the logical key alone.
KeyboardInput press(LogicalKey logical, uint8_t physical = 255, std::optional<char32_t> base = std::nullopt) {
  KeyboardInput k;
  k.logical = std::move(logical);
  k.physical = physical;
  k.base_character = base;
  k.pressed = true;
  return k;
}

logical_key::Character text(const char* s) { return logical_key::Character{WipingString(s)}; }
logical_key::Named named(NamedKey k, uint8_t f = 0) { return logical_key::Named{k, f}; }

// Turns a missing record into "none", so one string column in the table can expect either a key or
// no key.
std::string record_text(const std::optional<KeyEvent>& r) { return r ? key_debug_text(r->key) : "none"; }

// Letter codes run alphabetically from 19, so V, 21 letters after A, is 40 and Z is 44. Digits
// start with 0 at 5, which puts 1 at 6.
constexpr uint8_t kKeyA = 19;
constexpr uint8_t kKeyV = 40;
constexpr uint8_t kDigit1 = 6;
// This position's name is a word and not a single character, so it cannot stand in for a non-Latin
// letter under Control.
constexpr uint8_t kSemicolonKey = 48;

TEST(WindowKeys, KeyRecordsFromTheShellsKeys) {
  struct Case {
    const char* what;
    KeyboardInput key;
    uint32_t modifiers;
    std::string expected;
  };
  // With Control, a Latin letter is lowered and a non-Latin one is replaced by the name of its
  // position if that is one character: "ф" at 19 gives 'a', while "ж" at 48 stays "ж". An
  // unidentified key gives a command only with Control and a printable base character, so U'Q'
  // gives 'q' but U'\x1f' and U'\x85' give nothing.
  const std::vector<Case> cases = {
      {"typed text", press(text("A"), kKeyA), kModShift, "Text(\"A\")"},
      {"Control lowers the first letter", press(text("A"), kKeyA), kModControl | kModShift, "Command('a')"},
      {"Control with a non-Latin letter takes the key's position", press(text("ф"), kKeyA), kModControl,
       "Command('a')"},
      {"without Control the non-Latin text stays", press(text("ф"), kKeyA), 0, "Text(\"ф\")"},
      {"a digit position too", press(text("ж"), kDigit1), kModControl, "Command('1')"},
      {"a position named by a word keeps the character", press(text("ж"), kSemicolonKey), kModControl,
       "Command('ж')"},
      {"no position known keeps the character", press(text("ф")), kModControl, "Command('ф')"},
      {"an empty text with Control", press(text("")), kModControl, "none"},
      {"Space", press(named(NamedKey::Space), 62), 0, "Text(\" \")"},
      {"Enter", press(named(NamedKey::Enter), 57), 0, "Enter"},
      {"ContextMenu", press(named(NamedKey::ContextMenu), 54), 0, "ContextMenu"},
      {"F13", press(named(NamedKey::Function, 13), 171), 0, "Function(13)"},
      {"F24", press(named(NamedKey::Function, 24), 182), 0, "Function(24)"},
      {"F25 has no key", press(named(NamedKey::Function, 25)), 0, "none"},
      {"other named keys have none", press(named(NamedKey::Other), 60), 0, "none"},
      {"an unnamed key without Control", press(logical_key::Unidentified{}, kKeyA, U'q'), 0, "none"},
      {"an unnamed key with Control", press(logical_key::Unidentified{}, kKeyA, U'Q'), kModControl, "Command('q')"},
      {"an unnamed control character", press(logical_key::Unidentified{}, 255, U'\x1f'), kModControl, "none"},
      {"an unnamed C1 character", press(logical_key::Unidentified{}, 255, U'\x85'), kModControl, "none"},
      {"the Pause key unnamed", press(logical_key::Unidentified{}, 119), 0, "Pause"},
      {"a dead key", press(logical_key::Dead{}, kKeyA), kModControl, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(record_text(key_record_from_event(c.key, c.modifiers)), c.expected) << c.what;

  // Four modifier bits go in and five flags come out, the extra one being the shortcut modifier.
  const auto r = key_record_from_event(press(text("x")), kModShift | kModControl | kModAlt | kModSuper);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->modifiers, (Modifiers{true, true, true, true, true})) << "the shortcut modifier follows Control";
}

TEST(WindowKeys, PhysicalKeyNamesCoverTheLettersDigitsFunctionKeysAndTheNamedKeys) {
  int named = 0;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  // The total catches an added or lost name, and the spot checks below catch a shifted one.
  for (int code = 0; code < 256; ++code) named += physical_key_name(uint8_t(code)).has_value();
  EXPECT_EQ(named, 86);
  EXPECT_EQ(physical_key_name(19), "a");
  EXPECT_EQ(physical_key_name(44), "z");
  EXPECT_EQ(physical_key_name(5), "0");
  EXPECT_EQ(physical_key_name(159), "f1");
  EXPECT_EQ(physical_key_name(114), "escape");
  EXPECT_EQ(physical_key_name(80), "left");
  EXPECT_EQ(physical_key_name(0), "backquote");
}

SDL_Event sdl_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod, bool down = true) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  // SDL_Event is a union whose members all begin with the type, so this writes the same field
  // again.
  e.key.type = e.type;
  e.key.windowID = 7;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

// strncpy stops one byte short of the buffer to leave room for the terminator; a longer text would
// be cut.
SDL_Event sdl_text(const char* s) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = 7;
  std::strncpy(e.text.text, s, sizeof(e.text.text) - 1);
  return e;
}

TEST(WindowKeys, SdlKeysBecomeTheShellsKeysWithTheTextTheyType) {
  // One state serves all four presses, and each changes the modifiers from the press before: none
  // to Control, to Shift, to Control, to none. That is why each gives two events.
  SdlEventState state;
  // A Russian layout: the A position types "ф"; with Control SDL types nothing.
  SDL_Event ctrl_a = sdl_key(SDL_SCANCODE_A, SDL_Keycode(0x0444), KMOD_LCTRL);
  auto out = sdl_event_translate(ctrl_a, state, [] { return std::nullopt; });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::get<ModifiersChanged>(out[0].second).state, kModControl) << "the modifier change comes first";
  // Refers into out, so it must not be used once out is assigned again below.
  const auto& k = std::get<KeyboardInput>(out[1].second);
  EXPECT_EQ(k.physical, kKeyA);
  EXPECT_EQ(record_text(key_record_from_event(k, state.modifiers)), "Command('a')");

  SDL_Event shift_a = sdl_key(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT);
  SDL_Event typed = sdl_text("A");
  bool taken = false;
  // Hands over the pending text event once and then reports nothing, like a queue with a single
  // entry. The key's own symbol is a lower-case a, so the "A" expected below can only come from
  // this text.
  out = sdl_event_translate(shift_a, state, [&]() -> std::optional<SDL_Event> {
    if (taken) return std::nullopt;
    taken = true;
    return typed;
  });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(record_text(key_record_from_event(std::get<KeyboardInput>(out[1].second), state.modifiers)), "Text(\"A\")");

  SDL_Event v = sdl_key(SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL);
  out = sdl_event_translate(v, state, [] { return std::nullopt; });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::get<KeyboardInput>(out[1].second).physical, kKeyV);

  SDL_Event escape = sdl_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0);
  out = sdl_event_translate(escape, state, [] { return std::nullopt; });
  ASSERT_EQ(out.size(), 2u) << "the modifiers went back to none";
  EXPECT_EQ(std::get<KeyboardInput>(out[1].second).physical, key_code::kEscape);
  EXPECT_EQ(sdl_physical_key(SDL_SCANCODE_KP_ENTER), key_code::kNumpadEnter);
  // The same code the F24 row of the key table uses.
  EXPECT_EQ(sdl_physical_key(SDL_SCANCODE_F24), 182);
}

// A press that reaches SDL before any motion into the window still says where it was.
TEST(WindowKeys, AButtonAtAPlaceNoMotionReportedMovesThePointerThereFirst) {
  SdlEventState state;
  auto button = [](uint32_t type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = 7;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
  };
  // Takes the event by value so that a temporary can be passed to a translation that may write to
  // its event.
  auto translate = [&](SDL_Event e) { return sdl_event_translate(e, state, [] { return std::nullopt; }); };
  auto out = translate(button(SDL_MOUSEBUTTONDOWN, 40, 12));
  ASSERT_EQ(out.size(), 2u) << "the first press has no motion before it";
  EXPECT_EQ(std::get<CursorMoved>(out[0].second).x, 40.0f);
  EXPECT_EQ(std::get<CursorMoved>(out[0].second).y, 12.0f);
  EXPECT_TRUE(std::get<MouseInput>(out[1].second).pressed);
  EXPECT_EQ(translate(button(SDL_MOUSEBUTTONUP, 40, 12)).size(), 1u) << "the release is where the pointer is";

  // Motion updates the remembered place to 50, 20, so the press there needs no extra move.
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = 7;
  motion.motion.x = 50;
  motion.motion.y = 20;
  EXPECT_EQ(translate(motion).size(), 1u);
  EXPECT_EQ(translate(button(SDL_MOUSEBUTTONDOWN, 50, 20)).size(), 1u) << "a press where the motion was";

  // Leaving clears the remembered place. The release at 50, 20 therefore gives a move again,
  // although the numbers have not changed.
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.windowID = 7;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  ASSERT_EQ(translate(leave).size(), 1u);
  out = translate(button(SDL_MOUSEBUTTONUP, 50, 20));
  ASSERT_EQ(out.size(), 2u) << "after the pointer left, a release says where it is again";
  EXPECT_TRUE(std::holds_alternative<CursorMoved>(out[0].second));
}

TEST(WindowKeys, TypedTextLeavesNoCopyInSdlsEventBuffers) {
  SdlEventState state;
  SDL_Event t = sdl_text("hunter2");
  auto out = sdl_event_translate(t, state, [] { return std::nullopt; });
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<ImeCommit>(out[0].second).text, "hunter2");
  // Walks the whole array and not just up to the first zero, so text left behind a terminator
  // would be found. It works because the translation wipes the caller's event itself.
  for (char c : t.text.text) ASSERT_EQ(c, 0);

  SDL_Event key = sdl_key(SDL_SCANCODE_H, SDLK_h, 0);
  SDL_Event typed = sdl_text("h");
  bool taken = false;
  std::optional<SDL_Event> held;
  out = sdl_event_translate(key, state, [&]() -> std::optional<SDL_Event> {
    if (taken) return std::nullopt;
    taken = true;
    return typed;
  });
  // The state has had no modifiers so far and this press has none, so no modifier change comes
  // before the key.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(record_text(key_record_from_event(std::get<KeyboardInput>(out[0].second), 0)), "Text(\"h\")");

  SDL_Event edit{};
  edit.type = SDL_TEXTEDITING;
  std::strcpy(edit.edit.text, "пароль");
  // SDL counts characters here, while the preedit cursor is a start and end in UTF-8 bytes. Each
  // of these letters takes two bytes, so start 2 becomes 4 and the end, 2 + 1 = 3, becomes 6.
  edit.edit.start = 2;
  edit.edit.length = 1;
  out = sdl_event_translate(edit, state, [] { return std::nullopt; });
  ASSERT_EQ(out.size(), 1u);
  const auto& pre = std::get<ImePreedit>(out[0].second);
  EXPECT_EQ(pre.text, "пароль");
  EXPECT_EQ(pre.cursor, (std::array<uint64_t, 2>{4, 6})) << "characters become byte offsets";
  for (char c : edit.edit.text) ASSERT_EQ(c, 0);
}

}  // namespace
}  // namespace zarn::test::window_keys_test
