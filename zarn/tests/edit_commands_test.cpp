// Keys applied to edit buffers: caret motion, deletion, typing, blocks and undo, as tables over
// mixed scripts. A buffer is written with "|" at the caret and "^" at the anchor of a selection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zarn/src/edit/blocks.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/history.h"
#include "zarn/src/edit/input.h"
#include "zarn/src/edit/insertion.h"
#include "zarn/src/edit/marks.h"
#include "zarn/src/edit/text_steps.h"

namespace zarn::edit_commands_test {
namespace {

// Builds the state a test starts from out of a marked string. Positions are found in the marked
// string, so each must lose one for a marker standing before it. In "a^bc|d" the anchor mark is at
// 1 and the caret mark at 4, which gives the text "abcd", anchor 1 and caret 3. The string needs
// one "|". Without a "^" the anchor equals the caret, which means no selection.
EditState buffer(std::string s, uint8_t line_mode = kLineMulti) {
  const size_t c = s.find('|');
  const size_t a = s.find('^');
  std::string text;
  // The two markers are stripped wherever they stand, so a test text can't contain a literal "|"
  // or "^".
  for (char ch : s)
    if (ch != '|' && ch != '^') text.push_back(ch);
  EditState e;
  edit_set_text(e, text);
  e.line_mode = line_mode;
  e.caret = a != std::string::npos && a < c ? c - 1 : c;
  // A selection may run backwards: "a|bc^d" has the caret mark at 1 and the anchor mark at 4, so
  // the caret stays 1 and the anchor becomes 3.
  e.anchor = a == std::string::npos ? e.caret : a < c ? a : a - 1;
  // Line mode, caret and anchor were written straight into the state, so normalizing has to come
  // after them.
  edit_normalize(e);
  return e;
}

// The inverse of buffer(), so one string comparison checks text, caret and anchor together. The
// later marker goes in first, because an insertion shifts the offsets behind it: with anchor 1 and
// caret 3, "abcd" becomes "abc|d" and then "a^bc|d". An empty selection shows the caret alone.
std::string shown(const EditState& e) {
  std::string s(e.text.view());
  if (e.anchor == e.caret) return s.insert(e.caret, "|");
  if (e.anchor < e.caret) return s.insert(e.caret, "|").insert(e.anchor, "^");
  return s.insert(e.anchor, "^").insert(e.caret, "|");
}

// "C" sets control and command together, so a case holds whichever of the two a shortcut reads. An
// empty string gives a key without modifiers.
Modifiers mods(std::string_view m) {
  Modifiers out;
  out.shift = m.find('S') != std::string_view::npos;
  out.control = out.command = m.find('C') != std::string_view::npos;
  out.alt = m.find('A') != std::string_view::npos;
  return out;
}

// "Left", "S-Right", "C-Backspace", "t:abc" (typed), "c:z" (a command letter)...
KeyEvent key_of(std::string_view name) {
  // A modifier prefix is one or two letters, so a dash counts only at position 1 or 2. "CA-t:é"
  // splits into "CA" and "t:é". Names that begin with "t:" are left whole, otherwise typing "-x",
  // written "t:-x", would be cut at its own dash.
  std::string_view m;
  if (size_t dash = name.find('-'); dash != std::string_view::npos && dash < 3 && name.substr(0, 2) != "t:") {
    m = name.substr(0, dash);
    name = name.substr(dash + 1);
  }
  // Escape is the starting value, so a name that matches nothing below is pressed as Escape. A new
  // key name needs its own branch here.
  Key k = key::Escape{};
  if (name.substr(0, 2) == "t:") k = key::Text{WipingString(name.substr(2))};
  else if (name.substr(0, 2) == "c:") k = key::Command{char32_t(name[2])};
  else if (name == "Left") k = key::Left{};
  else if (name == "Right") k = key::Right{};
  else if (name == "Up") k = key::Up{};
  else if (name == "Down") k = key::Down{};
  else if (name == "Home") k = key::Home{};
  else if (name == "End") k = key::End{};
  else if (name == "Backspace") k = key::Backspace{};
  else if (name == "Delete") k = key::Delete{};
  else if (name == "Enter") k = key::Enter{};
  else if (name == "Tab") k = key::Tab{};
  return KeyEvent{std::move(k), mods(m)};
}

// Feeds the keys to one state in order and returns the result of the last one only, so a test
// about submit or copied puts that key at the end. The null argument means no layout is given,
// which is why Up and Down in the table run to the start and end of the document.
EditInputResult press(EditState& e, const std::vector<std::string>& keys) {
  EditInputResult last;
  for (const std::string& k : keys) last = edit_input(e, key_of(k), nullptr);
  return last;
}

// One row of the table: before and after are in the notation of buffer() and shown(), keys in that
// of key_of(), and name is printed when the row fails.
struct KeyCase {
  const char* name;
  const char* before;
  std::vector<std::string> keys;
  const char* after;
};

class KeyTable : public testing::TestWithParam<KeyCase> {};

// Keys share one state within a row, so undo and redo rows see the history made by the keys before
// them. Nothing carries over from row to row.
TEST_P(KeyTable, KeysChangeTheBufferAsExpected) {
  const KeyCase& c = GetParam();
  EditState e = buffer(c.before);
  press(e, c.keys);
  EXPECT_EQ(shown(e), c.after) << c.name;
}

// Motion goes by grapheme while Backspace may take less: over "e" with a combining accent, Left
// passes both and Delete removes both, but Backspace leaves the "e". Emoji with a skin tone, flags
// and CR LF go whole. For undo, letters typed in a row form one step, and a caret move or a
// deletion ends it: "a", "b", Home, "c" and one undo leave "ab". A typed U+202E is dropped while
// the "b" after it is kept.
INSTANTIATE_TEST_SUITE_P(
    Edit, KeyTable,
    testing::Values(
        KeyCase{"type at caret", "ab|cd", {"t:x", "t:y"}, "abxy|cd"},
        KeyCase{"type replaces selection", "a^bc|d", {"t:é"}, "aé|d"},
        KeyCase{"left by grapheme over combining accent", "xe\u0301|", {"Left"}, "x|e\u0301"},
        KeyCase{"right over a flag", "|\U0001F1EB\U0001F1F7a", {"Right"}, "\U0001F1EB\U0001F1F7|a"},
        KeyCase{"right over devanagari cluster", "|\u0915\u094D\u0937a", {"Right"}, "\u0915\u094D\u0937|a"},
        KeyCase{"backspace drops only the accent", "e\u0301|", {"Backspace"}, "e|"},
        KeyCase{"backspace drops skin-toned emoji whole", "a\U0001F44D\U0001F3FD|", {"Backspace"}, "a|"},
        KeyCase{"backspace drops a flag whole", "a\U0001F1EB\U0001F1F7|", {"Backspace"}, "a|"},
        KeyCase{"backspace drops CR LF", "a\r\n|", {"Backspace"}, "a|"},
        KeyCase{"delete a grapheme", "|e\u0301x", {"Delete"}, "|x"},
        KeyCase{"ctrl-left to word start", "hello wor|ld", {"C-Left"}, "hello |world"},
        KeyCase{"ctrl-left over arabic words", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643|",
                {"C-Left", "C-Left"}, "|\u0645\u0631\u062D\u0628\u0627 \u0628\u0643"},
        KeyCase{"ctrl-right skips the blanks after", "|one  two", {"C-Right"}, "one  |two"},
        KeyCase{"ctrl-backspace eats blanks then word", "one two  |", {"C-Backspace"}, "one |"},
        KeyCase{"ctrl-delete eats word and its blank", "a |word b", {"C-Delete"}, "a |b"},
        KeyCase{"shift-left extends", "abc|", {"S-Left", "S-Left"}, "a|bc^"},
        KeyCase{"left collapses a selection", "a^bc|d", {"Left"}, "a|bcd"},
        KeyCase{"right collapses a selection", "a|bc^d", {"Right"}, "abc|d"},
        KeyCase{"home and end of a line", "ab\ncd|e\nf", {"Home"}, "ab\n|cde\nf"},
        KeyCase{"end of a line", "ab\n|cde\nf", {"End"}, "ab\ncde|\nf"},
        KeyCase{"ctrl-home to document start", "ab\ncd|", {"C-Home"}, "|ab\ncd"},
        KeyCase{"up without layout goes to the start", "ab\ncd|", {"Up"}, "|ab\ncd"},
        KeyCase{"down without layout goes to the end", "a|b\ncd", {"Down"}, "ab\ncd|"},
        KeyCase{"select all", "ab|c", {"C-c:a"}, "^abc|"},
        KeyCase{"cut removes the selection", "a^bc|d", {"C-c:x"}, "a|d"},
        KeyCase{"shift-enter breaks the line", "ab|c", {"S-Enter"}, "ab\n|c"},
        KeyCase{"ctrl-e types nothing", "a|", {"C-t:e"}, "a|"},
        KeyCase{"altgr types", "a|", {"CA-t:é"}, "aé|"},
        KeyCase{"undo a typed run", "a|", {"t:b", "t:c", "t:d", "C-c:z"}, "a|"},
        KeyCase{"redo it", "a|", {"t:b", "t:c", "C-c:z", "CS-c:z"}, "abc|"},
        KeyCase{"two runs undo one at a time", "|", {"t:a", "t:b", "Home", "t:c", "C-c:z"}, "|ab"},
        KeyCase{"deletion does not join typing", "|", {"t:a", "t:b", "Backspace", "C-c:z"}, "ab|"},
        KeyCase{"typed controls are dropped", "a|", {"t:\x01", "t:\u202Eb"}, "ab|"}));

// Enter without Shift only reports submit here. The line break itself is on Shift-Enter, as in the
// table.
TEST(EditKeys, EnterOnAParagraphSubmitsAndChangesNothing) {
  EditState e = buffer("ab|");
  const EditInputResult r = press(e, {"Enter"});
  EXPECT_TRUE(r.submit);
  EXPECT_EQ(shown(e), "ab|");
}

// Copying leaves the selection in place, so the second press differs from the first in the secure
// flag alone. The missing result is then due to that flag and not to an empty selection.
TEST(EditKeys, CopyGivesTheSelectionButNotInASecureField) {
  EditState e = buffer("a^bc|d");
  EXPECT_EQ(press(e, {"C-c:c"}).copied->view(), "bc");
  e.secure = 1;
  EXPECT_FALSE(press(e, {"C-c:c"}).copied.has_value());
}

// Entry i of blocks belongs to line i of the text, so after Enter the new item is blocks[1]. The
// three keys take it from bullet level 2 to bullet level 1 and then to a paragraph.
TEST(EditKeys, ListLinesEndContinueAndOutdent) {
  EditState e = buffer("item|");
  e.rich = true;
  edit_set_block(e, EditBlockKind::Bullet, 2);
  press(e, {"Enter"});  // a new item of the same level
  EXPECT_EQ(shown(e), "item\n|");
  EXPECT_EQ(e.blocks[1].kind, EditBlockKind::Bullet);
  press(e, {"Backspace"});  // at the start of a level-2 item: outdent
  // The text check below also covers this key: had Backspace joined the two lines, the "\n" would
  // be gone.
  EXPECT_EQ(e.blocks[1].level, 1);
  press(e, {"Enter"});  // an empty item ends the list
  EXPECT_EQ(shown(e), "item\n|");
  // The item was still at level 1 here, so Enter on an empty item leaves the list at once and
  // doesn't go down level by level.
  EXPECT_EQ(e.blocks[1].kind, EditBlockKind::Paragraph);
}

// The fixed mask cases combine secure with kLineMulti. Left from the middle of "secret" lands at
// the end, offset 6, and Shift-Left gives anchor 0 and caret 6, the whole text. No position inside
// the text can be reached by these keys.
TEST(EditKeys, FixedMaskKeepsTheCaretAtTheEnd) {
  EditState e = buffer("se|cret");
  e.secure = 1;
  e.line_mode = kLineMulti;
  press(e, {"Left"});
  EXPECT_EQ(shown(e), "secret|");
  press(e, {"S-Left"});
  EXPECT_EQ(shown(e), "^secret|");
}

// Two keys are needed to pin this down: the first must replace "old" and the second must append.
// Plain typing would give "oldnw", and replacing on both keys would give "w".
TEST(EditKeys, LoadedFixedMaskIsReplacedByTheFirstKey) {
  EditState e = buffer("old|");
  e.secure = 1;
  e.line_mode = kLineMulti;
  press(e, {"t:n", "t:w"});
  EXPECT_EQ(e.text.view(), "nw");
}

// The table shows that one undo takes back a whole typed run. Here it would leave an empty text if
// a step had been recorded, so "ab" proves there was none.
TEST(EditKeys, SecureFieldsRecordNoHistory) {
  EditState e = buffer("|", kLineSingle);
  e.secure = 1;
  press(e, {"t:a", "t:b", "C-c:z"});
  EXPECT_EQ(e.text.view(), "ab");
}

// Marks are half-open byte ranges: bold covers "hello" at 0-5 and the pill "world" at 6-11. Typing
// "!" at 5 stretches the bold to 0-6 and pushes the pill to 7-12, and the later offsets are
// measured against that.
TEST(EditMarks, TypingAfterBoldIsBoldAndPillsAreAtomic) {
  EditState e = buffer("hello |world");
  e.rich = true;
  e.marks.push_back({{EditMarkTag::Bold, {}}, 0, 5});
  e.marks.push_back({{EditMarkTag::Pill, "@x"}, 6, 11});
  edit_set_caret(e, 5);
  press(e, {"t:!"});
  ASSERT_EQ(e.marks.size(), 2u);
  EXPECT_EQ(e.marks[0].end, 6u);  // bold grew over the typed "!"
  edit_set_caret(e, 11);  // inside the pill: moved to its nearer edge
  // Offset 11 is 4 bytes from the pill's start at 7 and 1 byte from its end at 12, so the caret
  // goes to 12.
  EXPECT_EQ(e.caret, 12u);
  press(e, {"C-Left"});
  EXPECT_EQ(e.caret, 7u);
  press(e, {"S-Right", "t:z"});  // typing over part of a pill removes the whole pill
  EXPECT_EQ(e.text.view(), "hello! z");
  EXPECT_EQ(e.marks.size(), 1u);
}

// With no selection the command applies to what is typed next: "a" stays plain and the mark covers
// the new "b" alone, 1-2.
TEST(EditMarks, CommandBTogglesTypingMarks) {
  EditState e = buffer("a|");
  e.rich = true;
  press(e, {"C-c:b", "t:b"});
  ASSERT_EQ(e.marks.size(), 1u);
  EXPECT_EQ(e.marks[0].start, 1u);
  EXPECT_EQ(e.marks[0].end, 2u);
}

// Four steps are built: "a", then "b" in front of it, then the big text, then "c". The last one
// would need 700002 bytes for the text before and 700003 for the text after. Undoing and redoing
// across all four shows that the smaller form restores the same text and that the older steps were
// not dropped to make room.
TEST(EditHistoryBudget, AStepOverTheBudgetKeepsTheOlderSteps) {
  EditState e = buffer("|");
  press(e, {"t:a", "Home", "t:b"});  // two steps
  const std::string big(700000, 'x');
  // Offsets 2, 2 append to "ba", since the caret stands at 1 after the "b". Being Discrete, the
  // insertion is a step of its own and the typed "c" doesn't join it.
  edit_replace_range(e, 2, 2, big, EditGroup::Discrete);
  // Before and after together are over the budget: this step keeps only what it changed. (The
  // text is past what a field takes in, so the step goes straight to the buffer, not by a key.)
  edit_replace_range(e, e.text.size(), e.text.size(), "c", EditGroup::Typing);
  ASSERT_EQ(e.history->undo.size(), 4u);
  EXPECT_LE(e.history->bytes, kHistoryMaxBytes);
  press(e, {"C-c:z"});
  EXPECT_EQ(e.text.view(), "ba" + big);
  press(e, {"C-c:z", "C-c:z", "C-c:z"});
  EXPECT_EQ(e.text.view(), "");
  press(e, {"CS-c:z", "CS-c:z", "CS-c:z", "CS-c:z"});
  EXPECT_EQ(e.text.view(), "ba" + big + "c");
}

// Whatever way text comes in, a field holds at most kEditTextMaxBytes: past it the text is cut
// at a character boundary, and a full field takes no more keys.
TEST(EditTextLimit, EveryWayInStopsAtTheLimit) {
  // The limit falls between the two bytes of "é". A cut there would leave half a character, so the
  // text must end one byte short. "tail" follows to show that filling stops at the cut: an
  // insertion that skipped the "é" and went on would put a "t" in the free byte.
  const std::string big = std::string(kEditTextMaxBytes - 1, 'x') + "\xc3\xa9tail";  // é across the limit
  struct Way {
    const char* name;
    std::function<void(EditState&)> put;
  };
  // The ways capture the big text by reference and run while it is still in scope. A new way for
  // text to enter a field belongs in this list.
  const std::vector<Way> ways = {
      {"typed", [&](EditState& e) { press(e, {"t:" + big}); }},
      {"committed", [&](EditState& e) { edit_paste_text(e, big); }},
      {"pasted", [&](EditState& e) { edit_input_text(e, "", big, false); }},
      {"pasted html", [&](EditState& e) { edit_input_text(e, "<b>" + big + "</b>", "", false); }},
      {"set", [&](EditState& e) { edit_insert_command(e, big); }},
  };
  for (const Way& w : ways) {
    EditState e = buffer("|");
    // The field is rich so that the HTML way goes through the HTML reader as well.
    e.rich = true;
    w.put(e);
    EXPECT_EQ(e.text.view(), std::string(kEditTextMaxBytes - 1, 'x')) << w.name;
    press(e, {"t:y"});
    EXPECT_EQ(e.text.size(), kEditTextMaxBytes) << w.name << ": one byte was left";
    press(e, {"t:z"});
    EXPECT_EQ(e.text.size(), kEditTextMaxBytes) << w.name << ": a full field takes no key";
    // Backspace frees the byte taken by "y", and "z" then fits, so being full is judged at each
    // key and doesn't lock the field.
    press(e, {"Backspace", "t:z"});
    EXPECT_EQ(e.text.view().back(), 'z') << w.name << ": room made takes a key again";
  }
}

// One edit more than the limit. The exact count also shows that these replacements don't join:
// joined edits would leave fewer steps than the limit.
TEST(EditHistoryBudget, TheOldestStepGoesPastTheStepLimit) {
  EditState e = buffer("|");
  for (size_t i = 0; i < kHistoryMaxSteps + 1; ++i) edit_replace_selection(e, "x");
  EXPECT_EQ(e.history->undo.size(), kHistoryMaxSteps);
}

// Assigning the text directly bypasses the history, so the recorded step describes "a" and not
// "zzz". Applying it would overwrite the new text, so undo drops the steps and changes nothing.
TEST(EditHistoryBudget, ATextChangedWithoutHistoryClearsIt) {
  EditState e = buffer("|");
  press(e, {"t:a"});
  e.text = "zzz";
  press(e, {"C-c:z"});
  EXPECT_EQ(e.text.view(), "zzz");
  EXPECT_TRUE(e.history->undo.empty());
}

// The lines are "a", "" and "b", with newlines at 1 and 2. Deleting 2-3 joins the empty line with
// "b", and the joined line must take the bullet of "b". Keeping the block of the line where the
// deletion starts would turn the item into a paragraph.
TEST(EditBuffer, DeletingAnEmptyLineKeepsTheBlockAfterIt) {
  EditState e = buffer("a\n\nb|");
  e.blocks[2] = {EditBlockKind::Bullet, 0};
  edit_replace_range(e, 2, 3, "", EditGroup::Deletion);
  EXPECT_EQ(e.text.view(), "a\nb");
  EXPECT_EQ(e.blocks[1].kind, EditBlockKind::Bullet);
}

// A single-line field loses newline and tab, while a multi-line one keeps both and turns CR LF
// into one "\n". A lone CR becomes "\n" too. DEL and the direction override U+202E are dropped.
TEST(EditBuffer, SanitizingPerFieldKind) {
  EXPECT_EQ(edit_sanitize_input(false, kLineSingle, "a\nb\tc").view(), "abc");
  EXPECT_EQ(edit_sanitize_input(false, kLineMulti, "a\r\nb\tc\x7f\u202E").view(), "a\nb\tc");
  EXPECT_EQ(edit_sanitize_input(true, kLineMulti, "a\rb").view(), "a\nb");
}

}  // namespace
}  // namespace zarn::edit_commands_test
