// The program knows its own copy when it comes back: a rich field's copy with pills, pasted into
// a rich field through the in-process clipboard, keeps its pills; HTML with pills from anywhere
// else, or the same pills over another text, loses them.
#include <gtest/gtest.h>

#include <string>

#include "turn_fixture.h"
#include "zarn/src/clipboard/in_process.h"
#include "zarn/src/clipboard/own_copy.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/window/events.h"

namespace zarn::test::own_copy_test {
namespace {

using namespace window_event;

struct Doc {
  EditState body;
};

// The field shows a clone of the body, and the owner tells the runtime how to get from a `Doc` to
// the real one. The keys "root" and "body" form the path "root/body" that the fixture focuses, so
// they must change together.
El doc_view(Doc& s) {
  El field = el_focusable(keyed(sized(300, 30), "body"), true);
  EditState e = edit_state_clone(s.body);
  // Static, so that each view hands over the same owner object instead of a new one.
  static const std::shared_ptr<EditOwner> owner = edit_owner<Doc>([](Doc& d) { return &d.body; });
  e.owner = owner;
  e.rich = true;
  e.single_line = 1;
  field.props.mut().edit_state = Box<EditState>(std::move(e));
  return keyed(column({std::move(field)}), "root");
}

// Counts only pill marks that carry exactly this value; marks of other kinds and other pills add
// 0.
size_t pills_of(const EditState& e, std::string_view data) {
  size_t n = 0;
  for (const EditMark& m : e.marks) n += m.kind.tag == EditMarkTag::Pill && m.kind.value == data;
  return n;
}

// A focused rich field holding "hi Alice", with a pill over "Alice", wired to an in-process
// clipboard.
struct Editor {
  TurnDriver<Doc> d{doc_view};
  WindowInputHost host;
  ClipboardPort none;
  Editor() {
    host.shown = true;
    host.scale = 1;
    // What the clipboard reads comes back as a queued interaction, not as a direct edit, so a
    // paste takes effect on a later turn. The callback refers to the runtime by reference, so the
    // runtime must outlive the clipboard and stay in place.
    d.rt.clipboard.own = in_process_clipboard([&rt = d.rt](ClipboardReadRequest read, ClipboardContent content) {
      paste_content_push(rt.input.interactions, std::move(read), std::move(content));
    });
    edit_set_text(d.state.body, "hi Alice");
    d.state.body.rich = true;
    // The range is half open: "Alice" covers offsets 3 to 7 of "hi Alice", so the end is 8.
    d.state.body.marks.push_back({{EditMarkTag::Pill, "u:1"}, 3, 8});
    edit_normalize(d.state.body);
    turn();
    d.focus("root/body");
    turn();
  }
  // A turn as a tool run takes it: its clipboard work goes to the in-process clipboard.
  void turn() {
    // The first turn handles the input and may ask for clipboard work, the flush carries that work
    // out, and the second turn applies content that the flush queued. Without the second turn a
    // paste would still be waiting when the test looks at the text.
    d.turn();
    clipboard_requests_flush(runtime_interaction_view(d.rt), none);
    d.turn();
  }
  void press(LogicalKey k, uint32_t mods = 0) {
    // A modifier change is sent only when it differs from what the host holds. Control therefore
    // stays down between two commands and is released before a plain key such as End.
    if (mods != host.modifiers) window_event_route(d.rt, host, ModifiersChanged{mods}, none);
    KeyboardInput e{30, std::move(k), std::nullopt, true};
    window_event_route(d.rt, host, e, none);
    // The same event is sent again as the release, so press and release name the same key.
    e.pressed = false;
    window_event_route(d.rt, host, e, none);
    turn();
  }
  // The view is given a length of 1 because a lone char has no terminating null.
  void command(char c) { press(logical_key::Character{WipingString(std::string_view(&c, 1))}, kModControl); }
};

TEST(OwnCopy, ACopyPastedBackKeepsItsPills) {
  Editor ed;
  ed.command('a');
  ed.command('c');
  // End drops the selection made by Control+A. Otherwise the paste would replace the text, and one
  // "hi Alice" would be left instead of two.
  ed.press(logical_key::Named{NamedKey::End, 0});
  ed.command('v');
  EXPECT_EQ(ed.d.state.body.text.view(), "hi Alicehi Alice");
  EXPECT_EQ(pills_of(ed.d.state.body, "u:1"), 2u);
}

TEST(OwnCopy, PillsFromElsewhereAreDropped) {
  Editor ed;
  interaction::Paste paste;
  paste.content.text = "Bob";
  paste.content.html = "<span data-pill=\"u:2\">Bob</span>";
  // The paste is queued directly and nothing was copied beforehand, so its HTML can't match a
  // remembered copy. The text "Bob" still goes in; only the pill is lost.
  push_interaction(ed.d.rt.input.interactions, std::move(paste));
  ed.turn();
  EXPECT_EQ(ed.d.state.body.text.view(), "hi AliceBob");
  EXPECT_EQ(pills_of(ed.d.state.body, "u:2"), 0u);
}

// One copy, one paste, and whether the paste must be recognised as that copy.
struct RecogniseCase {
  const char* name;
  const char* copied_html;
  const char* copied_text;
  const char* pasted_html;
  const char* pasted_text;
  bool own;
};

class OwnCopyRecognition : public ::testing::TestWithParam<RecogniseCase> {};

TEST_P(OwnCopyRecognition, OnlyTheSameContentCountsAsOwn) {
  const RecogniseCase& c = GetParam();
  OwnCopyMemory m = own_copy_memory_new();
  ClipboardContent copied;
  copied.text = c.copied_text;
  copied.html = c.copied_html;
  own_copy_note_write(m, copied);
  ClipboardContent pasted;
  pasted.text = c.pasted_text;
  pasted.html = c.pasted_html;
  EXPECT_EQ(own_copy_recognised(m, pasted), c.own);
  own_copy_forget(m);
  EXPECT_FALSE(own_copy_recognised(m, pasted)) << "a cleared clipboard forgets its copy";
}

// Text and HTML must both match, and the copy must hold a pill: "CopyWithoutPills" pastes
// identical content and is still not recognised. "PillMoved" keeps the pill's value and the plain
// text but has other HTML. The names become test name suffixes, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnCopyRecognition,
    ::testing::Values(
        RecogniseCase{"Same", "<p>to <span data-pill=\"u:1\">Al</span></p>", "to Al",
                      "<p>to <span data-pill=\"u:1\">Al</span></p>", "to Al", true},
        RecogniseCase{"TextDiffersByOne", "<p>to <span data-pill=\"u:1\">Al</span></p>", "to Al",
                      "<p>to <span data-pill=\"u:1\">Al</span></p>", "to Am", false},
        RecogniseCase{"OtherPill", "<p>to <span data-pill=\"u:1\">Al</span></p>", "to Al",
                      "<p>to <span data-pill=\"u:9\">Al</span></p>", "to Al", false},
        RecogniseCase{"CopyWithoutPills", "<p>to <b>Al</b></p>", "to Al", "<p>to <b>Al</b></p>", "to Al", false},
        RecogniseCase{"PillMoved", "<p>to <span data-pill=\"u:1\">Al</span></p>", "to Al",
                      "<p><span data-pill=\"u:1\">Al</span> to</p>", "to Al", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarn::test::own_copy_test
