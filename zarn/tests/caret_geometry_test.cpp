// Where a focused field's caret is, asked of a runtime set up as the application's window while
// keys are typed into it: the rectangle agrees with the caret paint draws, follows the sideways
// scroll of a one-line field and counts a secure field's bullets, not its bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "app_window_fixture.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/paint/paint_state.h"
#include "zarn/src/runtime/selection/caret.h"

namespace zarn::test::caret_geometry_test {
namespace {

// Types and clicks into one edit field in a 400 by 200 window, then compares the caret rectangle
// the runtime reports with the box paint drew for it. form_view builds the field from a Form;
// Field owns the window, focuses the input and sends it keys. Geometry and paint are read from the
// last build, so an edit needs its turns before either is looked at. With these numbers the
// padding edges lie at x 50 and 330.
constexpr float kLeft = 40, kTop = 30, kPad = 10, kWidth = 300;
// painted() finds the caret by this pure green, so nothing else thin in the view may use it.
const Color kCaretColor{0, 1, 0, 1};

struct Form {
  EditState name;
  bool secure = false;
  bool focused = true;
  bool multi = false;
};

// The shown text and the edit state travel apart: a secure field shows its mask while the clone in
// edit_state still holds the typed text.
El form_view(Form& s) {
  std::string shown(s.secure ? secure_display_text(s.name).view() : s.name.text.view());
  El field = at(sized(kWidth, 24), kLeft, kTop);
  El text = text_from_string(std::move(shown));
  text = el_focusable(keyed(std::move(text), "input"), true);
  layout::style_set_width(text.style, layout::Dimension::length(kWidth));
  layout::style_set_padding_left(text.style, kPad);
  layout::style_set_padding_right(text.style, kPad);
  EditState e = edit_state_clone(s.name);
  // Static, so every build hands the element the same owner, which leads to the name in the Form
  // and not to the clone made here.
  static const std::shared_ptr<EditOwner> owner = edit_owner<Form>([](Form& f) { return &f.name; });
  e.owner = owner;
  e.single_line = s.multi ? 0 : 1;
  e.secure = s.secure;
  e.colors[1] = kCaretColor;
  text.props.mut().edit_state = Box<EditState>(std::move(e));
  return keyed(el_child(std::move(field), std::move(text)), "root");
}

struct Field {
  AppWindow<Form> w{form_view, 400, 200};
  explicit Field(bool secure = false, bool multi = false) {
    w.state().secure = secure;
    w.state().multi = multi;
    w.rt().rebuild_needed = true;
    w.settle();
    // The settle before this has built the element the path names; the one after brings the focus
    // into the build.
    move_focus(runtime_input_view(w.rt()), std::string("root/input"), false);
    w.settle();
  }
  // One key press that types `s`.
  void press(std::string_view s) {
    // s goes in as one Character event even when it holds several characters, so a whole line is a
    // single key press.
    KeyboardInput in;
    in.logical = logical_key::Character{WipingString(s)};
    in.pressed = true;
    w.route(in);
    in.pressed = false;
    w.route(in);
    turns();
  }
  // The edit applied, laid out and painted.
  void turns() {
    w.turn();
    w.turn();
  }
  void type(std::string_view s) {
    // Cuts at bytes, so s must be ASCII; text with longer characters goes whole through press.
    for (size_t i = 0; i < s.size(); ++i) press(s.substr(i, 1));
  }
  void key(NamedKey k, uint32_t mods = 0) {
    // Sent only on a difference, so a plain key() after key(Enter, kModShift) first tells the
    // window that Shift is up.
    if (mods != w.host.modifiers) w.route(ModifiersChanged{mods});
    w.key(k);
    turns();
  }
  uint64_t caret_offset() const { return w.d.state.name.caret; }
  // Looked up on each call because a rebuild may renumber the elements. A missing input gives 0,
  // the first element, so call it only while the input is built.
  uint32_t index() const {
    for (uint32_t i = 0; i < w.d.rt.build.elements.size(); ++i)
      if (w.d.rt.build.elements[i].key_path == "root/input") return i;
    return 0;
  }
  std::optional<CaretBox> caret() { return caret_geometry(runtime_selection_view(w.d.rt), index()); }
  // The field's left and right padding edges.
  float left() const { return w.d.rt.build.elements[index()].abs_rect[0] + kPad; }
  // abs_rect[2] is the right edge and not a width: 340 less the padding gives 330.
  float right() const { return w.d.rt.build.elements[index()].abs_rect[2] - kPad; }
  // The caret paint drew: the box in the caret's colour (device px; the scale is 1).
  std::optional<Vec4> painted() const {
    for (const Instance& i : w.d.rt.painting.paint->stream.instances)
      if (i.fill.y > 0.99f && i.fill.x < 0.01f && i.fill.z < 0.01f && i.rect.z < 3) return i.rect;
    return std::nullopt;
  }
};

TEST(CaretGeometry, FollowsTypingAndMatchesThePaintedCaret) {
  Field f;
  std::string paths;
  for (const ElementRecord& r : f.w.d.rt.build.elements)
    paths += r.key_path + (r.edit_state() && r.edit_state()->active ? "(active)" : "") + (r.text_layout ? "(laid out) " : " ");
  ASSERT_TRUE(f.caret()) << "a focused field has a caret: " << paths;
  EXPECT_NEAR((*f.caret())[0], f.left(), 0.01f) << "an empty field's caret sits at its padding edge";
  EXPECT_GT((*f.caret())[3], 10.0f) << "an empty field's caret still has the line's height";
  f.type("hello");
  const CaretBox after = *f.caret();
  EXPECT_GT(after[0], f.left() + 15);
  EXPECT_EQ(after[2], kCaretWidth);
  ASSERT_TRUE(f.painted());
  EXPECT_NEAR(f.painted()->x, after[0], 1.0f);
  EXPECT_NEAR(f.painted()->y, after[1], 1.0f);
  f.key(NamedKey::Home);
  EXPECT_NEAR((*f.caret())[0], f.left(), 0.01f);
  std::optional<CaretTrack> kept;
  // caret_changed compares with kept and stores what it saw: the first call starts from nothing
  // and reports a change, the second finds the same caret.
  EXPECT_TRUE(caret_changed(kept, runtime_selection_view(f.w.d.rt)));
  EXPECT_FALSE(caret_changed(kept, runtime_selection_view(f.w.d.rt))) << "an unmoved caret is no change";
  f.key(NamedKey::End);
  EXPECT_TRUE(caret_changed(kept, runtime_selection_view(f.w.d.rt)));
  EXPECT_EQ(kept->key, "root/input");
  // The paint hands the input method the middle of the caret's line.
  const std::optional<std::array<float, 4>> ime = runtime_ime_area(f.w.d.rt);
  ASSERT_TRUE(ime) << "a focused field gives the input method its caret";
  const CaretBox end = *f.caret();
  EXPECT_NEAR((*ime)[0], end[0], 0.01f);
  // The area leaves out a tenth of the line at top and bottom: for a caret 20 high at y 30 it
  // starts at 32 and is 16 high.
  EXPECT_NEAR((*ime)[1], end[1] + 0.1f * end[3], 0.01f);
  EXPECT_NEAR((*ime)[3], 0.8f * end[3], 0.01f);
  EXPECT_GE((*ime)[2], 1.0f);
}

TEST(CaretGeometry, AOneLineFieldScrollsToKeepItsCaretInside) {
  Field f;
  f.type("a rather long line of text that cannot fit into the field, not even nearly, so it scrolls");
  const float right = f.right();
  const CaretBox end = *f.caret();
  EXPECT_LE(end[0] + end[2], right + 0.01f) << "the whole caret shows at the end";
  // With the bound above, this pins the caret to the last 3 px before the padding edge.
  EXPECT_GE(end[0], right - 3.0f) << "scrolled so the caret meets the right padding edge";
  ASSERT_TRUE(f.painted());
  EXPECT_NEAR(f.painted()->x, end[0], 1.0f) << "paint scrolls the caret by the same amount";
  f.key(NamedKey::Home);
  EXPECT_NEAR((*f.caret())[0], f.left(), 0.01f) << "back at the start the scroll is undone";
}

TEST(CaretGeometry, APressInAScrolledFieldLandsOnTheLetterShownThere) {
  Field f;
  const std::string long_text = "a rather long line of text that cannot fit into the field, not even nearly, so it scrolls";
  f.type(long_text);
  // Taken while the caret is at the end; the two arrows then move it off, so only the press can
  // bring it back there.
  const CaretBox end = *f.caret();
  f.key(NamedKey::ArrowLeft);
  f.key(NamedKey::ArrowLeft);
  // Half a pixel before the end caret lies the last letter, and either side of it may be taken, so
  // length - 1 and length both pass.
  f.w.click(end[0] - 0.5f, end[1] + end[3] / 2);
  f.turns();
  EXPECT_GE(f.caret_offset(), long_text.size() - 1) << "the press went to the text under the pointer";
}

TEST(CaretGeometry, ASecureFieldPlacesTheCaretAfterItsBullets) {
  Field plain;
  plain.press("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");  // three bullets typed as text
  Field secure(true);
  // Three bytes here against nine in the plain field, but three bullets shown in both, so the
  // positions must agree.
  secure.type("abc");
  ASSERT_TRUE(secure.caret());
  EXPECT_NEAR((*secure.caret())[0], (*plain.caret())[0], 0.01f);
}

TEST(CaretGeometry, APressInAMaskedMultiLineFieldPutsTheCaretAtTheEnd) {
  for (bool multi : {false, true}) {
    Field f(true, multi);
    EditState& buffer = f.w.state().name;
    // form_view sets its flags on a clone, so the form's own buffer needs them set here.
    buffer.secure = 1;
    if (multi) {
      buffer.line_mode = kLineMulti;
      buffer.mask_mode = kMaskFixed;
    }
    f.w.rt().rebuild_needed = true;
    f.turns();
    f.type("abcdef");
    const CaretBox end = *f.caret();
    // One pixel inside the left padding edge, ahead of the first bullet's middle; y comes from the
    // caret so the press hits its line.
    f.w.click(f.left() + 1, end[1] + end[3] / 2);
    f.turns();
    // One bullet per character lets a press land before the first; the fixed mask stands for
    // the whole secret, so the caret can only be at its end.
    EXPECT_EQ(f.caret_offset(), multi ? 6u : 0u) << (multi ? "multi-line" : "one line");
  }
}

TEST(CaretGeometry, UpAndDownInAMultiLineFieldMoveALineAndKeepTheColumn) {
  Field f(false, true);
  f.press("the first line");
  f.key(NamedKey::Enter, kModShift);
  f.press("short");
  f.key(NamedKey::Enter, kModShift);
  f.press("the third line");
  // The lines start at bytes 0, 15 and 21, so 20 is the end of "short" and 14 the end of the first
  // line.
  ASSERT_EQ(f.w.d.state.name.text.view(), "the first line\nshort\nthe third line");
  const float third = (*f.caret())[1];
  f.key(NamedKey::ArrowUp);
  const float second = (*f.caret())[1];
  EXPECT_LT(second, third - 5);
  EXPECT_EQ(f.caret_offset(), 20u) << "the short line's end is nearest the column";
  f.key(NamedKey::ArrowUp);
  EXPECT_LT((*f.caret())[1], second - 5);
  // Had the short line's column replaced the first one, Up would land near byte 5.
  EXPECT_GE(f.caret_offset(), 12u) << "the column of the first press is kept across the short line";
  f.key(NamedKey::ArrowDown);
  EXPECT_NEAR((*f.caret())[1], second, 0.01f);
  f.key(NamedKey::ArrowUp);
  f.key(NamedKey::ArrowUp);
  EXPECT_EQ(f.caret_offset(), 0u) << "Up on the first line goes to the start";
}

// A view that puts a mark under the caret, reading it while it builds.
TEST(CaretGeometry, AViewReadingTheCaretIsBuiltAgainWhenItMovesInTheSameTurn) {
  Field f;
  std::optional<std::array<float, 4>> seen;
  // Takes the place of form_view and calls view_caret while building; the mark's top left corner
  // goes to the caret's bottom left.
  f.w.rt().request.root_view = [&seen](void* s, ViewCx& cx) {
    El root = form_view(*static_cast<Form*>(s));
    seen = view_caret(cx);
    if (const std::optional<std::array<float, 4>>& c = seen)
      root.children.push_back(keyed(at(sized(4, 4), (*c)[0], (*c)[1] + (*c)[3]), "mark"));
    return root;
  };
  f.w.rt().rebuild_needed = true;
  f.turns();
  for (std::string_view s : {"a", "b", "c"}) {
    KeyboardInput in;
    in.logical = logical_key::Character{WipingString(s)};
    in.pressed = true;
    f.w.route(in);
    in.pressed = false;
    f.w.route(in);
    // A single turn, unlike turns(): a mark placed from the previous build's caret would trail by
    // one letter here.
    f.w.turn();
    const ElementRecord* mark = f.w.find_key("mark");
    ASSERT_TRUE(mark && f.caret());
    EXPECT_NEAR(mark->abs_rect[0], (*f.caret())[0], 0.01f) << "after " << s;
  }
  EXPECT_GT(f.caret_offset(), 2u);
  move_focus(runtime_input_view(f.w.rt()), std::nullopt, false);
  f.w.rt().rebuild_needed = true;
  f.w.turn();
  EXPECT_FALSE(seen) << "the last build saw the caret go away";
}

// Whether any text cache of the window still holds `s`.
bool cached_anywhere(const TextState& t, std::string_view s) {
  for (const auto& [key, e] : t.layout_cache)
    if (e.text.find(s) != std::string::npos) return true;
  for (const auto& [key, e] : t.paragraph_cache)
    if (e.paragraphs.get() && e.paragraphs->source.find(s) != std::string::npos) return true;
  return t.last_paragraphs.get() && t.last_paragraphs->source.find(s) != std::string::npos;
}

TEST(CaretGeometry, ASecureFieldLeavesNothingItWasTypedInTheTextCaches) {
  // The plain field is the control: its text must be found, which shows that the search looks
  // where typed text ends up.
  for (const bool secure : {false, true}) {
    Field f(secure);
    f.type("hunter2");
    f.key(NamedKey::Backspace);
    EXPECT_EQ(f.w.d.state.name.text.view(), "hunter");
    EXPECT_EQ(cached_anywhere(*f.w.text, "hunte"), !secure) << (secure ? "secure" : "plain");
  }
}
TEST(CaretGeometry, AFieldWithoutFocusHasNoCaret) {
  Field f;
  f.type("x");
  move_focus(runtime_input_view(f.w.rt()), std::nullopt, false);
  f.w.rt().rebuild_needed = true;
  f.turns();
  EXPECT_FALSE(f.caret());
  EXPECT_FALSE(runtime_ime_area(f.w.d.rt)) << "without a focused field the input method has no area";
  // Seeded as if the caret had been seen in the input; with no caret now, the call reports a
  // change and empties it.
  std::optional<CaretTrack> kept = CaretTrack{"root/input", {}};
  EXPECT_TRUE(caret_changed(kept, runtime_selection_view(f.w.d.rt))) << "a caret that went away is a change";
  EXPECT_FALSE(kept);
}

// Arrow keys step in display order: across a run of the other direction the caret keeps moving
// the way the key points, never jumping back.
struct VisualCase {
  const char* name;
  const char* text;
};

class CaretVisualSteps : public ::testing::TestWithParam<VisualCase> {};

TEST_P(CaretVisualSteps, ArrowsMoveTheCaretTheWayTheyPoint) {
  Field f;
  f.press(GetParam().text);
  // Counted in bytes, so never fewer than the characters: len + 4 presses reach the other end and
  // push a little past it.
  const size_t len = std::string_view(GetParam().text).size();
  for (const bool rightward : {false, true}) {
    // From one visual end of the line to the other.
    f.key(rightward ? NamedKey::End : NamedKey::Home);
    // Home and End may stop at either side when the text runs right to left, so forty presses,
    // more than any sample has characters, bring the caret to the visual edge.
    for (int i = 0; i < 40; ++i) f.key(rightward ? NamedKey::ArrowLeft : NamedKey::ArrowRight);
    float x = (*f.caret())[0];
    const float far = x;
    size_t moves = 0;
    for (size_t i = 0; i < len + 4; ++i) {
      const uint64_t before = f.caret_offset();
      f.key(rightward ? NamedKey::ArrowRight : NamedKey::ArrowLeft);
      const float now = (*f.caret())[0];
      // Standing still is allowed: where the direction changes two offsets can share one x, and at
      // the line's end nothing moves.
      if (rightward)
        EXPECT_GE(now, x - 0.01f) << GetParam().name << ": Right moved the caret left at byte " << before;
      else
        EXPECT_LE(now, x + 0.01f) << GetParam().name << ": Left moved the caret right at byte " << before;
      moves += f.caret_offset() != before;
      x = now;
    }
    EXPECT_GT(std::fabs(x - far), 30.0f) << GetParam().name << ": the caret crossed the line";
    EXPECT_GE(moves, 8u) << GetParam().name;
  }
}

// The last argument makes the case's name part of the test's name, so GoogleTest needs it unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(MixedScripts, CaretVisualSteps,
                         ::testing::Values(VisualCase{"HebrewInLatin", "abc \u05D0\u05D1\u05D2 def"},
                                           VisualCase{"LatinInHebrew", "\u05D0\u05D1\u05D2 abc \u05D3\u05D4\u05D5"},
                                           VisualCase{"ArabicWithDigits", "\u0633\u0644\u0627\u0645 123 abc"},
                                           VisualCase{"LatinOnly", "plain text"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaretVisualSteps, AWordStepEndsWhereTheNextWordStarts) {
  Field f;
  f.press("hello big world");
  f.key(NamedKey::Home);
  f.key(NamedKey::ArrowRight, kModControl);
  // The words start at bytes 0, 6 and 10; the step crosses the space instead of stopping at 5.
  EXPECT_EQ(f.caret_offset(), 6u);
  f.key(NamedKey::ArrowRight, kModControl);
  EXPECT_EQ(f.caret_offset(), 10u);
  f.key(NamedKey::ArrowLeft, kModControl);
  EXPECT_EQ(f.caret_offset(), 6u);
}

}  // namespace
}  // namespace zarn::test::caret_geometry_test
