// Scripts: the file's entries become timed records (key names, chords, gesture expansions and
// their refusals), keycaps name what the script pressed, and a headless run of a small
// application replays a script into its window the way its window delivers input: a click
// counts, typed text reaches the focused field, a wheel turn and a drag reach their handlers,
// and the tree JSON shows what changed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "zarn/src/app/headless.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/src/tooling/overlay.h"
#include "zarn/src/tooling/script.h"
#include "zarn/src/tooling/replay.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/tests/build_fixture.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/image_test_util.h"
#include "zarn/tests/turn_fixture.h"

namespace zarn::tooling_script_test {
namespace {

using nlohmann::json;
using namespace script_kind;

// A script that should parse but doesn't is recorded as a failure here and gives an empty list, so
// the size checks in the tests stop before anything is indexed. The text has to be valid JSON,
// because json::parse throws otherwise.
std::vector<ScriptEvent> parsed(const char* text) {
  Result<std::vector<ScriptEvent>> r = parse_script(script_events_value(json::parse(text)));
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(*r) : std::vector<ScriptEvent>{};
}

// Returns a marker text for a script that was accepted, so a missing refusal shows up as a plain
// mismatch with the expected message.
std::string failure(const char* text) {
  Result<std::vector<ScriptEvent>> r = parse_script(script_events_value(json::parse(text)));
  return r.ok() ? "(parsed)" : r.error();
}

template <class K>
size_t count_of(const std::vector<ScriptEvent>& events) {
  // Counts by the alternative held in the kind, so presses and releases around the moves don't
  // disturb the number.
  size_t n = 0;
  for (const ScriptEvent& e : events) n += std::holds_alternative<K>(e.kind) ? 1 : 0;
  return n;
}

TEST(ScriptKeys, ChordTextsNameAPhysicalKeyWithItsModifiers) {
  struct Case {
    const char* text;
    std::optional<KeyChord> chord;
  };
  // Letters, digits and function keys are numbered in runs: q is 16 places after a, so 19 + 16 =
  // 35, digit 7 is 5 + 7 = 12, and F12 is 11 places after F1, so 159 + 11 = 170.
  const uint8_t space = 62, equal = 15, enter = 57, q = 19 + 16, a = 19, seven = 5 + 7, f12 = 159 + 11, down = 79;
  // Modifiers come first and the key last, in any letter case and with spaces around the parts.
  // Naming one modifier twice is refused even under two names, as in ctrl+control or cmd+win.
  // Since + separates the parts, that key has to be written as "plus", which means the physical
  // equal key.
  const Case cases[] = {
      {"Cmd+Space", KeyChord{space, chord_bit::kSuper}},
      {" cmd + space ", KeyChord{space, chord_bit::kSuper}},
      {"super+spacebar", KeyChord{space, chord_bit::kSuper}},
      {"ctrl+mod+a", KeyChord{a, chord_bit::kCtrl}},
      {"ctrl+plus", KeyChord{equal, chord_bit::kCtrl}},
      {"KeyQ", KeyChord{q, 0}},
      {"Digit7", KeyChord{seven, 0}},
      {"ArrowDown", KeyChord{down, 0}},
      {"numpadenter", KeyChord{enter, 0}},
      {"F12", KeyChord{f12, 0}},
      {"a+ctrl", std::nullopt},
      {"ctrl+control+a", std::nullopt},
      {"cmd+win+a", std::nullopt},
      {"ctrl++", std::nullopt},
      {"+", std::nullopt},
      {"ctrl+shift", std::nullopt},
      {"", std::nullopt},
      {"ctrl+nokey", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<KeyChord> r = key_by_name(c.text);
    if (c.chord) {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(*r, *c.chord) << c.text;
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      // The message quotes the text exactly as it was given, so a script's author can search for
      // it.
      EXPECT_EQ(r.error(), std::string("invalid accelerator: ") + c.text);
    }
  }
}

// These names are for the key entry and follow other rules than chords: letter case counts, and
// Space and the arrow names are not known. F with a number gives a function key from 1 to 24, with
// a sign or leading zeros allowed, and any single character is a text key.
TEST(ScriptKeys, KeyEntryNamesAreExact) {
  EXPECT_EQ(logical_key_by_name("F12"), Key(key::Function{12}));
  EXPECT_EQ(logical_key_by_name("F+3"), Key(key::Function{3}));
  EXPECT_EQ(logical_key_by_name("F007"), Key(key::Function{7}));
  // With no number after it, F is just the letter.
  EXPECT_EQ(logical_key_by_name("F"), Key(key::Text{"F"}));
  EXPECT_EQ(logical_key_by_name("Enter"), Key(key::Enter{}));
  EXPECT_EQ(logical_key_by_name("é"), Key(key::Text{"é"}));
  for (const char* none : {"f12", "F0", "F25", "Space", "ArrowUp", "ab", ""})
    EXPECT_FALSE(logical_key_by_name(none)) << none;
  // The base character is what the key gives without modifiers. With no explicit base it comes
  // from the name, counted in characters, so the two bytes of é are one.
  EXPECT_EQ(script_base_char(json{{"name", "é"}}, "é", Modifiers{}), std::optional<char32_t>(U'é'));
  Modifiers shift;
  shift.shift = true;
  // Under Shift the typed É doesn't say what the key gives on its own, so there is no answer.
  EXPECT_EQ(script_base_char(json{{"name", "É"}}, "É", shift), std::nullopt);
  EXPECT_EQ(script_base_char(json{{"base", "ab"}}, "a", Modifiers{}), std::nullopt);
  const Modifiers cmd = script_modifiers(json{{"cmd", true}});
  // One cmd entry sets both flags, so a shortcut that looks at either of them responds.
  EXPECT_TRUE(cmd.command && cmd.control && !cmd.shift);
}

TEST(ScriptEntries, EntriesExpandIntoTimedRecordsInTimeOrder) {
  // An object without events is empty; a number element is a tap at 0.
  EXPECT_TRUE(parsed(R"({"displays": []})").empty());
  // The element's value of 5 has no effect on the result: the three records are those of a plain
  // tap, whose release comes 0.08 s after the start.
  std::vector<ScriptEvent> tap = parsed("[5]");
  ASSERT_EQ(tap.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<PointerMove>(tap[0].kind));
  EXPECT_TRUE(std::holds_alternative<PrimaryDown>(tap[1].kind));
  EXPECT_TRUE(std::holds_alternative<PrimaryUp>(tap[2].kind));
  EXPECT_DOUBLE_EQ(tap[2].t, 0.08);

  // The first shorthand that applies decides; a wrong-typed one is passed over.
  std::vector<ScriptEvent> menu = parsed(R"([{"focus": 3, "menu": "quit", "type": "mark", "name": "x"}])");
  // The number under "focus" has the wrong type and is skipped, "menu" is the next shorthand that
  // fits, and "type" is not consulted, so no mark is made.
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(std::get<Menu>(menu[0].kind).id, "quit");

  EXPECT_EQ(count_of<PointerMove>(parsed(R"([{"type": "drag", "dx": 100}])")), 37u) << "a move, then 36 steps";
  EXPECT_EQ(count_of<WindowResize>(parsed(R"([{"type": "resize", "dw": 10}])")), 37u);

  // A drag of 0 s lasts 0.01: two steps and the release 20 ms after the last.
  std::vector<ScriptEvent> drag = parsed(R"([{"type": "drag", "dx": 10, "dur": 0, "t": 1}])");
  // The five records are the move to the start, the press, two steps and the release. Steps come
  // 120 to the second, rounded up: 0.01 × 120 = 1.2 makes two, at 1.005 and 1.01.
  ASSERT_EQ(drag.size(), 5u);
  EXPECT_DOUBLE_EQ(drag[2].t, 1.005);
  // Each step carries its offset from the start of the drag and not from the step before: 5 of 10
  // at the halfway step, and the full 10 again at the release.
  EXPECT_FLOAT_EQ(std::get<script_target::Relative>(drag[2].target).dx, 5);
  EXPECT_DOUBLE_EQ(drag[4].t, 1.03);
  EXPECT_FLOAT_EQ(std::get<script_target::Relative>(drag[4].target).dx, 10);

  // Scroll steps ease out and add up to the distance; the fling follows at dur + 0.0001.
  std::vector<ScriptEvent> scroll = parsed(R"([{"type": "scroll", "dy": 120, "dur": 0.1, "fling": true}])");
  // The high starting value lets the first step pass the check that each step is smaller than the
  // one before.
  float sum = 0, last = 1e9f;
  for (const ScriptEvent& e : scroll)
    if (const auto* s = std::get_if<ScrollStep>(&e.kind)) {
      EXPECT_LT(s->dy, last);
      last = s->dy;
      sum += s->dy;
    }
  // 0.1 s at 120 steps a second.
  EXPECT_EQ(count_of<ScrollStep>(scroll), 12u);
  EXPECT_NEAR(sum, 120, 1e-3);
  // The fling is the last record after sorting. Its speed is half of the scroll's average: 120 /
  // 0.1 = 1200, so 600.
  EXPECT_FLOAT_EQ(std::get<Fling>(scroll.back().kind).vy, 600);

  // A triple click with a short gap presses at 0, 0.07 and 0.14.
  std::vector<double> presses;
  for (const ScriptEvent& e : parsed(R"([{"type": "triple-click", "gap": 0.01, "hold": 0.06}])"))
    if (std::holds_alternative<PrimaryDown>(e.kind)) presses.push_back(e.t);
  ASSERT_EQ(presses.size(), 3u);
  // The second press comes at the hold of 0.06 plus 0.01, so each click is released before the
  // next one is pressed.
  EXPECT_NEAR(presses[1], 0.07, 1e-12);
  EXPECT_NEAR(presses[2], 0.14, 1e-12);

  // Typed text is one key press per character; a negative hold sorts the release first.
  std::vector<ScriptEvent> typed = parsed(R"([{"type": "type", "text": "aéb", "t": 1}])");
  ASSERT_EQ(typed.size(), 3u);
  // The text is split by character, so the two bytes of é stay together in one key press.
  EXPECT_EQ(std::get<key::Text>(std::get<KeyDown>(typed[1].kind).key).text, "é");
  // Characters are 0.035 s apart, so the third comes at 1 + 2 × 0.035.
  EXPECT_DOUBLE_EQ(typed[2].t, 1.07);
  // An entry with only a hold is a tap. Records are sorted by time, so a release at a negative
  // time comes before its own press and is not refused.
  EXPECT_TRUE(std::holds_alternative<PrimaryUp>(parsed(R"([{"hold": -1}])")[0].kind));

  // A physical chord with a modifier releases all modifiers after it.
  EXPECT_EQ(parsed(R"([{"physical": "k"}])").size(), 2u);
  EXPECT_EQ(parsed(R"([{"physical": "ctrl+k"}])").size(), 3u);
}

TEST(ScriptEntries, BadEntriesEndWithTheirOneLineMessage) {
  struct Case {
    const char* script;
    const char* message;
  };
  // The tables fix which check comes first: an entry with a bad button and a bad key name reports
  // the button. In "hold" the spaces around a name are not trimmed, unlike in chords, and a null
  // under "drop_files" still selects that entry, so the complaint is about its paths. For the
  // limits, 8333.33 × 120 rounds up to 1000000 steps, which one gesture may have, but the second
  // such gesture takes the total over 2000000.
  const Case cases[] = {
      {R"({"events": {}})", R"(script must be an array of events or {"events": [...]})"},
      {R"("tap")", R"(script must be an array of events or {"events": [...]})"},
      {R"([{"shortcut": "ctrl+"}])", "invalid accelerator: ctrl+"},
      {R"([{"hold": "shift+ ctrl"}])", R"(unknown modifier " ctrl" in hold)"},
      {R"([{"type": "key", "name": "Space", "button": "left"}])", "unknown button left"},
      {R"([{"type": "key", "name": "Space"}])", "unknown key Space"},
      {R"([{"type": "hop"}])", "unknown event type hop"},
      {R"([{"type": "wheel", "phase": "later"}])", "unknown gesture phase later; use began, moved or ended"},
      {R"([{"type": "ime"}])", R"(an ime event needs a "commit" or a "preedit" ("" ends a composition))"},
      {R"([{"type": "mark", "name": ""}])", R"(a mark needs a "name")"},
      {R"([{"type": "menu-pick"}])", R"(menu-pick needs an "id")"},
      {R"([{"type": "shortcut"}])", R"(a "shortcut" event needs a "chord", like "cmd+space")"},
      {R"([{"drop_files": null}])", R"(drop_files needs "paths": ["a file", …])"},
      {R"([{"drag_files": 1, "paths": [2]}])", "drag_files: paths are strings"},
      {R"([{"drop_files": 1, "paths": []}])", R"(drop_files needs "at": [x, y] or "key")"},
      {R"([{"type": "drag", "dur": 10000}])", R"(a "drag" of 10000 s would make more than 1000000 steps)"},
      {R"([{"type": "drag", "dur": 8333.33}, {"type": "resize", "dur": 8333.33}])",
       R"(a "resize" of 8333.33 s would take the script past 2000000 records)"},
      {R"([{"type": "paste", "png": "/no/such.png"}])", "paste png /no/such.png: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.script), c.message) << c.script;

  // A pasted picture that is no PNG, or too big, is refused before it is read whole.
  testing::TempDir dir;
  const std::string fake = (dir.path / "fake.png").string();
  std::ofstream(fake) << "not a png at all, but long enough";
  // The text is 33 bytes long, and growing the file to 40 fills the rest with zero bytes.
  std::filesystem::resize_file(dir.path / "fake.png", 40);
  const std::string big = (dir.path / "big.png").string();
  std::ofstream(big).close();
  // One byte over the limit. Growing an empty file sets its size without the test having to write
  // that much data.
  std::filesystem::resize_file(big, kMaxPasteImageBytes + 1);
  for (const std::string& path : {fake, big}) {
    // The path goes into the JSON without escaping, so it must contain no quotation mark or
    // backslash.
    const std::string script = R"([{"paste": {"png": ")" + path + R"("}}])";
    EXPECT_EQ(failure(script.c_str()), "paste png " + path + ": not a PNG, or over clipboard::MAX_IMAGE_BYTES");
  }
}

TEST(ScriptDisplays, EntriesAreCheckedWithTheirPosition) {
  Result<VirtualDisplay> d = desktop_script_display(json{{"frame", {0, 0, 1440, 900}}}, 0, 2);
  ASSERT_TRUE(d.ok());
  // A display without an id gets its position plus one, so the first is 1. The same fallback
  // replaces an id that is negative or not whole: at position 4 the id -3 becomes 5.
  EXPECT_EQ(d->id, 1u);
  // The last argument is the scale for entries that give none.
  EXPECT_EQ(d->scale, 2);
  EXPECT_FALSE(d->primary);
  // A width of zero, too few numbers, a frame that is no array and an entry that is no object all
  // get the same message, which names the display by its position from 0.
  const json bad_frames[] = {json{{"frame", {0, 0, 0, 900}}}, json{{"frame", {0, 0, 1}}}, json{{"frame", "big"}}, json(3)};
  for (const json& f : bad_frames)
    EXPECT_EQ(desktop_script_display(f, 0, 1).error(), R"(script: display 0 needs "frame": [x, y, width, height])");
  for (const json& s : {json(0), json(-1), json("2")})
    EXPECT_EQ(desktop_script_display(json{{"frame", {0, 0, 1, 1}}, {"scale", s}}, 3, 1).error(),
              R"(script: display 3 "scale" must be a number above 0)");
  // Null counts as no scale and takes the default, while 0, a negative number or a string is
  // refused above.
  EXPECT_EQ(desktop_script_display(json{{"frame", {0, 0, 1, 1}}, {"scale", nullptr}}, 0, 1.5)->scale, 1.5);
  EXPECT_EQ(desktop_script_display(json{{"frame", {0, 0, 1, 1}}, {"id", 7}}, 0, 1)->id, 7u);
  EXPECT_EQ(desktop_script_display(json{{"frame", {0, 0, 1, 1}}, {"id", -3}}, 4, 1)->id, 5u);
  EXPECT_EQ(desktop_script_display(json{{"frame", {0, 0, 1, 1}}, {"id", 2.5}}, 0, 1)->id, 1u);
  // Only a real boolean makes a display primary; the number 1 does not, and it isn't an error
  // either.
  EXPECT_FALSE(desktop_script_display(json{{"frame", {0, 0, 1, 1}}, {"primary", 1}}, 0, 1)->primary);
}

TEST(Keycaps, KeysAndChordsShowTheirLabelsAndMerge) {
  std::unique_ptr<ToolOverlay> o = construct_overlay_runtime(OverlayCorner::BottomLeft, KeysTheme::Dark, false, 200, 100, 0.5f);
  EXPECT_EQ(o->runtime->request.scale, 1) << "a scale below 1 is raised to 1";
  EXPECT_FALSE(o->ripples);
  Modifiers ctrl;
  // Both flags are set as a cmd entry would set them, yet the keycap must show the one symbol ⌃.
  ctrl.control = ctrl.command = true;
  const std::string hello = "hello";
  for (size_t i = 0; i < hello.size(); ++i)
    keycaps_push_key(*o, KeyEvent{key::Text{WipingString(hello.substr(i, 1))}, {}}, 0.035 * double(i));
  // The same chord again within a second raises the count on its keycap and adds no new one.
  for (double t : {0.5, 0.6, 0.7}) keycaps_push_key(*o, KeyEvent{key::Command{U'c'}, ctrl}, t);
  // A modifier pressed alone leaves no keycap, which is why there are four below. Fn is different
  // and has a label of its own, as the last check shows.
  keycaps_push_key(*o, KeyEvent{key::Modifier{ModifierKey::ShiftLeft, false}, {}}, 0.8);
  keycaps_push_chord(*o, *key_by_name("ctrl+shift+pageup"), 0.9);
  keycaps_push_chord(*o, *key_by_name("super+space"), 0.95);
  // The five letters typed 0.035 s apart share one keycap, the three presses of ⌃C another, and
  // each chord has its own.
  ASSERT_EQ(o->keycaps->caps.size(), 4u);
  EXPECT_EQ(o->keycaps->caps[0].label, "hello");
  EXPECT_EQ(keycap_display_text(o->keycaps->caps[1]), "⌃C ×3");
  EXPECT_EQ(o->keycaps->caps[2].label, "⌃⇧⇞");
  EXPECT_EQ(o->keycaps->caps[3].label, "⌘␣");

  // The newest three show, oldest first; a keycap leaves 1.5 s after its latest key.
  (void)overlay_input_tick(*o, 2, 1.0, 0);
  // All four keycaps are kept at this point, but "hello" is the oldest and is left out of the
  // three on show.
  ASSERT_EQ(o->shown.key_caps.size(), 3u);
  EXPECT_EQ(o->shown.key_caps[0].label, "⌃C ×3");
  EXPECT_EQ(o->shown.dark, 1);
  (void)overlay_input_tick(*o, 2, 2.2, 1.0 / 60);
  // ⌃C was last pressed at 0.7, so it leaves at 0.7 + 1.5 = 2.2. The two chords from 0.9 and 0.95
  // stay until 2.4 and 2.45.
  EXPECT_EQ(o->shown.key_caps.size(), 2u);

  Keycap typed{std::string(30, 'x') + "yz", 0, 0, 1, true};
  // Typed text is cut to its last 24 characters behind an ellipsis: 30 x and yz make 32, so 22 x
  // and yz remain.
  EXPECT_EQ(keycap_display_text(typed), "…" + std::string(22, 'x') + "yz");
  Keycap blanks{"   ", 0, 0, 1, true};
  // Typed text made only of spaces would look like an empty keycap, so each space is drawn as a
  // visible sign.
  EXPECT_EQ(keycap_display_text(blanks), "␣␣␣");
  KeycapList list;
  keycap_list_push(list, "a", true, 0);
  keycap_list_push(list, "b", true, 1.0);
  // The gap is measured from the keycap's latest key and not its first, and 2.01 - 1.0 is just
  // over the limit of one second.
  keycap_list_push(list, "c", true, 2.01);
  ASSERT_EQ(list.caps.size(), 2u) << "1.0 s after merges, more than that does not";
  EXPECT_EQ(list.caps[0].label, "ab");
  EXPECT_EQ(keycap_label(KeyEvent{key::Modifier{ModifierKey::Fn, true}, {}})->first, "fn");
}

// A small application: a button counting clicks, a field taking typed text, a wheel area
// summing its turns and a drag area keeping its last offset; each shown as text.
struct Board {
  int clicks = 0;
  std::string typed;
  float wheel = 0;
  float dragged = 0;
};

// Builds the whole column from the state, with handlers that change the Board through cx_state, so
// an effect of the input can be seen in the status text of a later view. The first four elements
// are 100 by 30 each and "ok" comes first, which is why a click at 50, 15 hits it.
El board_view(Board& b, Cx&) {
  using test::keyed;
  using test::on;
  using test::sized;
  El ok = on(keyed(sized(100, 30), "ok"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) { ++cx_state<Board>(cx).clicks; });
  // A press focuses the field, as a text field's does.
  El field = on(el_focusable(keyed(sized(100, 30), "field"), true), &ElHandlers::on_press,
                [](Cx& cx, const Interaction&) { cx.effects.focus_key_request = FocusKeyRequest{"field"}; });
  // Only key strokes that carry text are added, so Enter or an arrow key would leave the typed
  // text alone.
  field = on(std::move(field), &ElHandlers::on_key, [](Cx& cx, const Interaction& i) {
    if (const auto* s = i.get_if<interaction::KeyStroke>())
      if (const auto* t = std::get_if<key::Text>(&s->event.key)) cx_state<Board>(cx).typed += t->text.view();
  });
  // The pointer reaches elements that take presses.
  El area = on(keyed(sized(100, 30), "area"), &ElHandlers::on_press, [](Cx&, const Interaction&) {});
  area = on(std::move(area), &ElHandlers::on_wheel,
               [](Cx& cx, const Interaction& i) { cx_state<Board>(cx).wheel += i.get_if<interaction::Wheel>()->dy; });
  // The offset is assigned, not added, because the event already gives the distance from where the
  // drag began; summing the steps would count the earlier ones again.
  El pad = on(keyed(sized(100, 30), "pad"), &ElHandlers::on_drag,
              [](Cx& cx, const Interaction& i) { cx_state<Board>(cx).dragged = i.get_if<interaction::Drag>()->event.delta.x; });
  // Without this the middle press in the last test of this file would not start a press on the
  // pad.
  pad.handlers.mut().button_mask = kButtonMiddle;  // the middle button drags it too
  char line[96];
  // snprintf cuts the line at the buffer's size, so typed text has to stay short for the status to
  // be complete.
  std::snprintf(line, sizeof line, "clicks %d typed %s wheel %g dragged %g", b.clicks, b.typed.c_str(), b.wheel, b.dragged);
  El status = keyed(text_from_str(line), "status");
  El secret = keyed(text_from_str("hunter2"), "secret");
  // A secure text must not appear in any output as written. The scripted run searches the tree and
  // the trace for this word.
  secret.text.mut().secure = 1;
  return test::keyed(test::column({std::move(ok), std::move(field), std::move(area), std::move(pad), std::move(status),
                                   std::move(secret)}),
                     "board");
}

AppSpec<Board> board_spec() {
  AppSpec<Board> spec;
  spec.title = "Board";
  // The resize test starts from these 200 by 200 points.
  spec.window_size = {200, 200};
  spec.initial_state = [] { return Board{}; };
  spec.view = board_view;
  return app_spec_build(std::move(spec));
}

// Goes through the real argument scanner, so the tests also cover how the options are spelled.
// Arguments that don't parse fail the test and give the defaults.
ToolingArgs tool_args(const std::vector<std::string>& a) {
  ToolingScan s = scan_tooling_argv(a);
  EXPECT_TRUE(std::holds_alternative<ParsedTooling>(s));
  return std::holds_alternative<ParsedTooling>(s) ? std::get<ParsedTooling>(s).args : ToolingArgs{};
}

// Gives back the text of the board's status line from a tree file, or a marker that matches no
// expected text if the element is missing.
std::string status_text(const json& tree) {
  for (const json& e : tree["elements"])
    if (e.value("key", "") == "status") return e.value("text", "");
  return "(none)";
}

TEST(ScriptedRun, InputReachesTheWindowsElementsAsRealInputWould) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string script = (dir.path / "s.json").string(), tree = (dir.path / "tree.json").string();
  // The stream is a temporary and closes at the end of this statement, so the script is complete
  // on disk before the run reads it. The first click finds its button by key, the second by a
  // point in the window.
  std::ofstream(script) << R"({"events": [
    {"type": "click", "key": "ok", "t": 0.05},
    {"type": "click", "x": 50, "y": 15, "t": 0.2},
    {"type": "wheel", "key": "area", "dy": 3, "t": 0.3},
    {"type": "drag", "key": "pad", "dx": 40, "dur": 0.1, "t": 0.4},
    {"type": "click", "key": "field", "t": 0.6},
    {"type": "type", "text": "hi", "t": 0.7},
    {"type": "mark", "name": "end", "t": 0.9}
  ]})";
  AppSpec<Board> spec = board_spec();
  const std::string trace = (dir.path / "t.jsonl").string();
  run_headless(spec, tool_args({"--script", script, "--tree", tree, "--scale", "1", "--trace", trace, "--trace-all"}),
               false);
  std::ifstream in(tree);
  const json doc = json::parse(in);
  // A secret shows as the display shows it, in the tree and in the trace.
  for (const std::string& path : {tree, trace}) {
    std::ifstream f(path);
    // The files are searched as plain text and not field by field, so the secret would be found
    // wherever it had slipped in.
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("hunter2"), std::string::npos) << path;
  }
  int secrets = 0;
  for (const json& e : doc["elements"])
    if (e.value("key", "") == "secret") secrets += e.value("secure", false) ? 1 : 0;
  // Shows that the secret element is in the tree and marked secure; otherwise the search above
  // would also pass on a tree that lacks it.
  EXPECT_EQ(secrets, 1);
  // The last event is the mark at 0.9, so the tree is of 1.9 s, which is frame 114 at 60 frames a
  // second.
  EXPECT_DOUBLE_EQ(doc["t"].get<double>(), 114.0 / 60) << "the tree is of a second after the last event";
  // One click by key and one by point make 2, and the last drag step leaves the pad at its full
  // 40.
  EXPECT_EQ(status_text(doc), "clicks 2 typed hi wheel 3 dragged 40");
  bool focused = false;
  for (const json& e : doc["elements"])
    if (e.value("key", "") == "field") focused = e["focused"].get<bool>();
  EXPECT_TRUE(focused) << "the click focused the field (a press on the pad, which takes no focus, clears it)";
}

TEST(ScriptedRun, MarksNameTimesAndBadTargetsEndTheRun) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string script = (dir.path / "s.json").string(), tree = (dir.path / "tree.json").string();
  std::ofstream(script) << R"([{"type": "mark", "name": "before", "t": 0.1}, {"type": "click", "key": "ok", "t": 0.2},
                               {"type": "mark", "name": "after", "t": 0.3}])";
  // The click at 0.2 lies between the marks at 0.1 and 0.3, so the same script gives 0 clicks at
  // the first and 1 at the second. Each round builds a new application, so no state carries over.
  for (const auto& [mark, clicks] : {std::pair{"before", 0}, std::pair{"after", 1}}) {
    AppSpec<Board> spec = board_spec();
    run_headless(spec, tool_args({"--script", script, "--tree", tree, "--at", std::string("mark:") + mark}), false);
    std::ifstream in(tree);
    const json doc = json::parse(in);
    // Nothing has been typed, which leaves two spaces between "typed" and "wheel".
    EXPECT_EQ(status_text(doc), "clicks " + std::to_string(clicks) + " typed  wheel 0 dragged 0") << mark;
  }
  // run_headless ends the process on a bad argument, so the check runs it in a child. The message
  // lists the marks that do exist.
  EXPECT_EXIT(
      {
        AppSpec<Board> spec = board_spec();
        run_headless(spec, tool_args({"--script", script, "--at", "mark:later"}), false);
      },
      ::testing::ExitedWithCode(2), R"(no mark "later" in the script \(marks: before, after\))");
  // Opening the stream again empties the file, so the earlier script is replaced and not extended.
  std::ofstream(script) << R"([{"type": "click", "key": "nothing-here", "t": 0}])";
  EXPECT_EXIT(
      {
        AppSpec<Board> spec = board_spec();
        run_headless(spec, tool_args({"--script", script}), false);
      },
      ::testing::ExitedWithCode(2), "script: no element with key nothing-here");
}

}  // namespace
}  // namespace zarn::tooling_script_test

namespace zarn::tooling_script_test {
namespace {

// The one rule for a scripted primary release: while another button's press is in progress it
// only moves the pointer; otherwise it is the release, in headless and desktop runs alike.
TEST(ScriptedInput, APrimaryReleaseDuringAnotherButtonsPressOnlyMovesThePointer) {
  AppSpec<Board> spec = board_spec();
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  (void)tool_frame_turn(*t, 0);
  // An element's point comes from a layout, so the frame turn above has to run before the pad can
  // be found.
  Result<Point> pad = tool_element_point(*t, "pad");
  ASSERT_TRUE(pad.ok());
  ASSERT_TRUE(tool_apply_input(*t, ButtonDown{2}, *pad).ok());
  const PointerPress* middle = pressing(t->runtime->input.pointer);
  ASSERT_TRUE(middle);
  // Button 2 is the middle one, which the pad accepts through its button mask.
  EXPECT_EQ(middle->button, 2);
  ASSERT_TRUE(tool_apply_input(*t, PrimaryUp{}, Point{5, 5}).ok());
  EXPECT_TRUE(pressing(t->runtime->input.pointer)) << "the middle press goes on";
  ASSERT_TRUE(tool_pointer_position(*t));
  // The release had no press of its own to end, but its point of 5, 5 still becomes the pointer's
  // position.
  EXPECT_EQ(tool_pointer_position(*t)->x, 5);
  ASSERT_TRUE(tool_apply_input(*t, ButtonUp{2}, *pad).ok());
  // Only the release of the button that began the press ends it.
  EXPECT_FALSE(pressing(t->runtime->input.pointer));

  // A pasted markup part reaches the window sanitised, its text as written.
  ClipboardContent pasted;
  pasted.text = "hi";
  // Holds three kinds of active content, an event attribute, a script element and a javascript
  // link, next to a bold tag that should survive.
  pasted.html = R"html(<b onclick="steal()">hi</b><script>steal()</script><a href="javascript:x">l</a>)html";
  ASSERT_TRUE(tool_apply_input(*t, Paste{pasted}, *pad).ok());
  const zarn::interaction::Paste* queued = nullptr;
  // No frame turn runs after the paste, so it is still waiting in the input's list. The pointer
  // kept here leads into that list and is good only while the list doesn't change.
  for (const InteractionEntry& e : t->runtime->input.interactions)
    if (const auto* p = e.interaction.get_if<zarn::interaction::Paste>()) queued = p;
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->content.text, "hi");
  ASSERT_TRUE(queued->content.html);
  // The bold tag stays and only its attribute is taken off.
  EXPECT_NE(queued->content.html->find("<b>hi</b>"), std::string::npos) << *queued->content.html;
  for (const char* gone : {"script", "steal", "onclick", "javascript"})
    EXPECT_EQ(queued->content.html->find(gone), std::string::npos) << gone << " in " << *queued->content.html;

  // A pinch goes to the window's gesture entry.
  EXPECT_TRUE(tool_apply_input(*t, Magnify{1, GesturePhase::Moved}, *pad).ok());
  // With no pop-up open the answer is an error and not silently dropped.
  EXPECT_EQ(tool_answer_menu(*t, std::string("Quit")).error(), "no pop-up menu is open");
  EXPECT_EQ(tool_element_point(*t, "gone").error(), "script: no element with key gone");

  // A resize counts from the size it began with; below one point it stops at one.
  ScriptReplay replay;
  replay.events = parsed(R"([{"type": "resize", "dw": -50, "dh": 20, "dur": 0.1}, {"type": "resize", "dw": 0, "t": 0.5},
                             {"type": "resize", "dw": -900, "dh": -900, "dur": 0.1, "t": 1}])");
  // The replay works out sizes from this base, so it has to match the window's size before the
  // first resize.
  replay.base = {200, 200};
  // Plays the records up to 0.2 s, which covers only the first resize: 200 - 50 = 150 wide and 200
  // + 20 = 220 high.
  ASSERT_TRUE(replay_script_events(replay, *t, 0.2, nullptr).ok());
  EXPECT_EQ(t->runtime->request.viewport_w, 150);
  EXPECT_EQ(t->runtime->request.viewport_h, 220);
  // The same replay goes on from where it stopped. The second resize changes nothing in width, and
  // the last one, by -900 each way, would go below zero and is held at 1.
  ASSERT_TRUE(replay_script_events(replay, *t, 2, nullptr).ok());
  EXPECT_EQ(t->runtime->request.viewport_w, 1);
  EXPECT_EQ(t->runtime->request.viewport_h, 1);
  // next is the index of the first record not yet played, so at the end it equals the number of
  // records.
  EXPECT_EQ(replay.next, replay.events.size());
}

}  // namespace
}  // namespace zarn::tooling_script_test
