/*
 * Builds the connection card and its status switch straight from an AppState and inspects the
 * returned element tree, without layout or a window. A test prepares a state, builds the tree,
 * then finds elements by key and reads their text, colour, label and interactivity. Presses go
 * through the built tree and change the state, so their effect is read from the state's queues. A
 * tree reflects the state it was built from, so the card is built again after a state change
 * before its new look is checked.
 */
#include <gtest/gtest.h>

#include "app/src/view/connect_card.h"
#include "app/src/view/palette.h"
#include "app/tests/app_test_support.h"
#include "app/tests/view_test_support.h"
#include "zarn/src/el/motion_intent.h"

namespace vantorell_test::view_connect_card_test {
namespace {

using namespace vantorell;

// Returns a reference into the state, so edits show up in the next card built from it. std::get
// throws std::bad_variant_access unless the phase is Connected, so call this on states made by
// connected_state.
Status& status_of(AppState& s) { return std::get<ConnectionPhase::Connected>(s.phase.v).status; }

// Looking active and doing something are separate here. Pending value 0 is the one that dims the
// button and changes its label, while 1 and 2 leave it looking ready although a press then queues
// nothing.
TEST(ConnectCard, UnpairedButtonWaitsForItsCodeOnly) {
  struct Case {
    uint8_t pending;
    const char* label;
    float alpha;
    bool active;
  };
  const Case cases[] = {{kNoPendingOp, "Zadevid this computer", 1.0f, true},
                        {0, "Getting a code…", 0.6f, false},
                        {1, "Zadevid this computer", 1.0f, true},
                        {2, "Zadevid this computer", 1.0f, true}};
  for (const Case& c : cases) {
    AppState s = connected_state(make_status(StatusState::Unpaired, false));
    s.pending_op = c.pending;
    El card = connect_card(s);
    const El& button = by_key(card, "connect-computer");
    EXPECT_EQ(label_of(button), c.label);
    EXPECT_TRUE(has_text(button, c.label));
    // Compared exactly, which holds as long as the view uses the same float literal, 0.6f for the
    // dimmed button.
    EXPECT_EQ(button.visual.background.a, c.alpha);
    EXPECT_EQ(pressable(button), c.active);
    EXPECT_EQ(focusable(button), c.active);
    // Its label changes at once, in both directions.
    EXPECT_EQ(button.props.get()->motion_intent & zarn::kIntentCut, zarn::kIntentCut);
    if (c.active) {
      press(card, "connect-computer", s);
      // With 1 or 2 pending the press is accepted by the button but dropped by its handler, so the
      // queue stays empty. The kNoPendingOp row expects exactly one entry.
      EXPECT_EQ(s.op_queue.size(), c.pending == kNoPendingOp ? 1u : 0u) << "pending " << int(c.pending);
    }
  }
}

TEST(ConnectCard, NoticeShowsUnderUnpairedAndMachineBodiesOnly) {
  auto notice_in = [](AppState&& s) {
    s.notice = "The connection was declined in Vantorell.";
    // The card is a temporary that dies at the end of this statement, so the comparison with
    // nullptr may leave the lambda but the found pointer may not.
    return find_key(connect_card(s), "notice") != nullptr;
  };
  EXPECT_TRUE(notice_in(connected_state(make_status(StatusState::Unpaired, false))));
  EXPECT_TRUE(notice_in(connected_state(make_status(StatusState::Paused))));
  AppState pairing = connected_state(make_status(StatusState::Pairing, false));
  status_of(pairing).pairing = Pairing{"ab12-CD34", "u", "u?code", 0};
  // The notice is set in this state too; the pairing body simply doesn't show it.
  EXPECT_FALSE(notice_in(std::move(pairing)));
  AppState offline = new_app_state(0);
  offline.phase = ConnectionPhase{ConnectionPhase::Problem{"The vantorell daemon isn't running."}};
  EXPECT_FALSE(notice_in(std::move(offline)));
}

TEST(ConnectCard, PairingShowsTheCodeVerbatimAndSelectable) {
  AppState s = connected_state(make_status(StatusState::Pairing, false));
  // The second field differs from the third, so the press check below can tell which of the two
  // addresses is opened. The mixed case of the code would expose any change of case on the way to
  // the screen.
  status_of(s).pairing = Pairing{"ab12-CD34", "u", "https://app.vantorell.com/machines/connect?code=ab12-CD34", 0};
  El card = connect_card(s);
  const El& box = by_key(card, "pairing-code");
  // Stops the test here if the box is empty, since the next line indexes its first child.
  ASSERT_EQ(box.children.size(), 1u);
  const El& code = box.children[0];
  EXPECT_EQ(text_of(code), "ab12-CD34");
  EXPECT_EQ(code.text.get()->copyable, 1);
  EXPECT_TRUE(code.text.get()->base.family.monospace());
  EXPECT_EQ(code.text.get()->base.letter_spacing, 1.5f);
  const El& pairing = by_key(card, "pairing");
  EXPECT_TRUE(has_text(pairing, "Confirm this code in Vantorell"));
  EXPECT_TRUE(has_text(pairing, "Waiting for approval…"));
  press(card, "open-approval", s);
  EXPECT_EQ(s.urls_to_open, std::vector<std::string>{"https://app.vantorell.com/machines/connect?code=ab12-CD34"});

  // A Pairing status without pairing data is still drawable: the code block goes away while the
  // wordmark and the access row stay.
  status_of(s).pairing.reset();
  El waiting = connect_card(s);
  EXPECT_EQ(find_key(waiting, "pairing"), nullptr);
  EXPECT_NE(find_key(waiting, "wordmark"), nullptr);
  EXPECT_NE(find_key(waiting, "access"), nullptr);
}

TEST(ConnectCard, WorkspaceIdentifierIsCutAtTwelveCharacters) {
  // Exactly twelve characters pass through whole, and the thirteenth in the next line brings the
  // ellipsis.
  EXPECT_EQ(workspace_line("wks_01JD8Q4Z"), "Workspace wks_01JD8Q4Z");
  EXPECT_EQ(workspace_line("wks_01JD8Q4Z7"), "Workspace wks_01JD8Q4Z…");
  // The limit counts characters, not bytes. An é takes two bytes in UTF-8, so a cut at twelve
  // bytes would keep six of them.
  EXPECT_EQ(workspace_line("ééééééééééééé"), "Workspace éééééééééééé…");
  EXPECT_EQ(workspace_line(""), "Workspace ");
}

TEST(ConnectCard, MachineBodyNamesTheMachineAndColoursAnError) {
  Status st = make_status(StatusState::Error);
  st.error = "Another vantorell daemon connected for this computer.";
  AppState s = connected_state(st);
  El card = connect_card(s);
  const El& head = by_key(card, "headline");
  EXPECT_EQ(text_of(head), "Needs attention");
  // The headline takes pal(15) for the Error state, against pal(6) for Connected further down.
  EXPECT_EQ(text_color(head), pal(15));
  EXPECT_EQ(text_of(by_key(card, "machine-name")), "studio");
  EXPECT_EQ(text_of(by_key(card, "workspace")), "Workspace wks_1");
  EXPECT_EQ(text_of(by_key(card, "error")), "Another vantorell daemon connected for this computer.");
  const zarn::TextContent& error_text = *by_key(card, "error").text.get();
  // The error may be long, so it has to wrap and stay centred instead of running past the card.
  EXPECT_EQ(error_text.wrap_a, 1);
  EXPECT_EQ(error_text.align, static_cast<uint8_t>(zarn::TextAlign::Centre));

  // With false as the second argument of make_status the card has neither machine name nor
  // workspace line, and the rows are left out rather than shown empty.
  AppState bare = connected_state(make_status(StatusState::Connected, false));
  El plain = connect_card(bare);
  EXPECT_EQ(text_color(by_key(plain, "headline")), pal(6));
  EXPECT_EQ(find_key(plain, "machine-name"), nullptr);
  EXPECT_EQ(find_key(plain, "workspace"), nullptr);
  EXPECT_EQ(find_key(plain, "error"), nullptr);
}

TEST(ConnectCard, OfflineBodiesShowTheHeadlineAndThePhaseText) {
  // A new state has not reached the daemon yet, and the card words this as starting, not as
  // offline.
  AppState waiting = new_app_state(0);
  El w = connect_card(waiting);
  EXPECT_EQ(text_of(by_key(w, "headline")), "Starting…");
  EXPECT_TRUE(has_text(by_key(w, "offline"), "Looking for Vantorell…"));
  AppState problem = new_app_state(0);
  problem.phase = ConnectionPhase{ConnectionPhase::Problem{"The vantorell daemon isn't running."}};
  El p = connect_card(problem);
  EXPECT_EQ(text_of(by_key(p, "headline")), "Offline");
  EXPECT_TRUE(has_text(by_key(p, "offline"), "The vantorell daemon isn't running."));
}

TEST(ConnectCard, WordmarkFallsBackToTheProductWord) {
  AppState s = new_app_state(0);
  // The card lives until the end of the full expression, long enough for texts to collect its
  // strings.
  EXPECT_EQ(texts(by_key(connect_card(s), "wordmark")), std::vector<std::string>{"vantorell"});
  s.wordmark = Wordmark{1, {}};
  EXPECT_EQ(texts(by_key(connect_card(s), "wordmark")), std::vector<std::string>{"vantorell"});
  // A first field of 0 selects the image, which sits in the element's decoration, so the element
  // has no children. No wordmark, or a first field of 1, gives the text instead.
  s.wordmark = Wordmark{0, {}};
  El card = connect_card(s);
  const El& mark = by_key(card, "wordmark");
  EXPECT_TRUE(mark.children.empty());
  EXPECT_TRUE(mark.visual.decoration.get()->image.has_value());
}

// On follows the daemon state alone, while enabled also needs no pending operation: Connecting
// with 1 pending stays on but can't be pressed. The knob drops to pal(8) only when the switch is
// both off and disabled, so Error, which is off but enabled, keeps pal(6).
TEST(StatusSwitch, EnabledOnlyWhenPairedAndIdle) {
  struct Case {
    std::optional<StatusState> state;  // none: not connected to the daemon
    uint8_t pending;
    bool enabled, on;
    zarn::Color track;
    zarn::Color knob;
  };
  const Case cases[] = {
      {std::nullopt, kNoPendingOp, false, false, pal(5), pal(8)},
      {StatusState::Unpaired, kNoPendingOp, false, false, pal(5), pal(8)},
      {StatusState::Pairing, kNoPendingOp, false, false, pal(5), pal(8)},
      {StatusState::Connecting, kNoPendingOp, true, true, pal(11, 0.55f), pal(6)},
      {StatusState::Connecting, 1, false, true, pal(11, 0.55f), pal(6)},
      {StatusState::Connected, kNoPendingOp, true, true, pal(11), pal(6)},
      {StatusState::Error, kNoPendingOp, true, false, pal(5), pal(6)},
      {StatusState::Paused, 2, false, false, pal(5), pal(8)},
  };
  for (const Case& c : cases) {
    AppState s = c.state ? connected_state(make_status(*c.state)) : new_app_state(0);
    s.pending_op = c.pending;
    El t = status_switch(s);
    // Names the row in failure messages. The name table is indexed by the enum value, so its order
    // must match StatusState.
    SCOPED_TRACE(c.state ? kStatusStateNames[static_cast<size_t>(*c.state)] : "waiting");
    EXPECT_EQ(*t.key, "toggle");
    EXPECT_EQ(label_of(t), "Connected");
    EXPECT_EQ(t.props.get()->checked, c.on ? 1 : 0);
    EXPECT_EQ(pressable(t), c.enabled);
    EXPECT_EQ(focusable(t), c.enabled);
    EXPECT_EQ(pointer_cursor(t), c.enabled);
    EXPECT_EQ(t.visual.background, c.track);
    // Guards the index below; the second child is the knob.
    ASSERT_EQ(t.children.size(), 2u);
    EXPECT_EQ(t.children[1].visual.background, c.knob);
  }
}

}  // namespace
}  // namespace vantorell_test::view_connect_card_test
