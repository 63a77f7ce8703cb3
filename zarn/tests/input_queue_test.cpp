/*
 * Drives the plain records of input handling directly, with local values and no window:
 * interactions, their queue, the trace log and the context handed to a handler. A stamp set by
 * InputStampScope is ambient state that both push_interaction and handler_requests_new pick up, so
 * where a scope opens and closes decides what they record. The trace cases cover the bounded log,
 * the choice between a scene's recorder and the log, and the escaping or redaction of text on its
 * way there. The last cases build a Cx from a seed and read the app state back through it by type.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "runtime_fixture.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/telemetry/hooks.h"
#include "zarn/tests/interaction_names.h"

namespace zarn::input_queue_test {
namespace {

TEST(InteractionRecord, VariantsKeepTheirPositions) {
  // Telemetry, the handler-kind table and the dispatch refer to variants by position.
  const std::vector<std::pair<size_t, std::string_view>> positions = {
      {0, "WindowFocus"}, {1, "KeyboardInput"}, {4, "Dismiss"},      {11, "VirtualRange"},
      {16, "Press"},      {22, "DragUpdate"},   {24, "DragEnd"},     {26, "KeyStroke"},
      {28, "Wheel"},      {32, "Paste"},        {35, "FieldPointer"}, {38, "AccessibilityAction"}};
  for (auto [index, name] : positions) EXPECT_EQ(interaction_name(index), name) << index;
  // The table checks names by index; these two check that a constructed value really holds that
  // index, so the name table and the variant's order cannot drift apart together unnoticed.
  EXPECT_EQ(Interaction(interaction::Press{"a", 0, 0}).index(), 16u);
  EXPECT_EQ(Interaction(interaction::AccessibilityAction{"a", a11y_action::Reveal{}}).index(), 38u);
}

TEST(InteractionRecord, KeyOfEachVariantThatNamesAnElement) {
  EXPECT_EQ(*interaction_key(interaction::Drag{"list/row", {}}), "list/row");
  EXPECT_EQ(*interaction_key(interaction::FocusElementOrNone{"f"}), "f");
  // The same variant gives a key or null depending on its optional name, so a caller has to test
  // the pointer before reading through it.
  EXPECT_EQ(interaction_key(interaction::FocusElementOrNone{std::nullopt}), nullptr);
  EXPECT_EQ(interaction_key(interaction::ClearFocus{}), nullptr);
  EXPECT_EQ(interaction_key(interaction::Wheel{}), nullptr) << "a wheel names candidates, not one target";
}

TEST(InteractionQueue, EntriesTakeTheStampOfTheInputBeingHandled) {
  // Set in the past on purpose: a push that read the clock instead of the scope's stamp would not
  // compare equal.
  const Instant arrived = monotonic_now() - std::chrono::milliseconds(5);
  InteractionQueue q;
  push_interaction(q, interaction::ClearFocus{});
  {
    InputStampScope handling(arrived);
    push_interaction(q, interaction::Press{"b", 0, 0});
    {
      // A turn dispatching an entry without origin.
      InputStampScope none(std::nullopt);
      // An explicit nullopt hides the outer stamp rather than falling back to it, which is why
      // entry 2 below has none.
      push_interaction(q, interaction::Hover{"c"});
    }
    push_interaction(q, interaction::Hover{"d"});
  }
  push_interaction(q, interaction::Hover{"e"});
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(q[0].stamp, std::nullopt);
  EXPECT_EQ(q[1].stamp, arrived);
  EXPECT_EQ(q[2].stamp, std::nullopt);
  EXPECT_EQ(q[3].stamp, arrived) << "the outer stamp comes back after the inner scope";
  EXPECT_EQ(q[4].stamp, std::nullopt);
}

TEST(InteractionQueue, ReplacingKeepsOnlyTheLatestPerKeyAndVariant) {
  InteractionQueue q;
  push_interaction_replacing(q, interaction::VirtualRange{"list", 0, 10});
  push_interaction(q, interaction::Press{"list", 0, 0});
  push_interaction_replacing(q, interaction::VirtualRange{"other", 5, 6});
  push_interaction_replacing(q, interaction::LayoutSnapshot{"list", {1, 2, 3, 4}});
  // Matches the first entry in both variant and key, so that one goes and this one joins at the
  // back instead of taking over the old slot. The Press has the same key but another variant, the
  // other VirtualRange another key; both stay.
  push_interaction_replacing(q, interaction::VirtualRange{"list", 20, 30});
  std::vector<std::string> lines;
  for (const auto& e : q) lines.push_back(test::interaction_line(e.interaction));
  EXPECT_EQ(lines, (std::vector<std::string>{"Press list", "VirtualRange other", "LayoutSnapshot list",
                                             "VirtualRange list"}));
  // The printed names cannot tell the two "list" ranges apart; first == 20 shows that the newer
  // one survived.
  EXPECT_EQ(q.back().interaction.get_if<interaction::VirtualRange>()->first, 20u);
}

TEST(TraceLog, DropsTheOldestHalfAtOnceAtTheLimit) {
  std::vector<std::string> log;
  for (int i = 0; i < 512; ++i) trace_log_push(log, std::to_string(i));
  EXPECT_EQ(log.size(), 512u);
  trace_log_push(log, "513th");
  // The push that finds 512 entries removes 256 and then appends: 512 - 256 + 1 = 257. Dropping in
  // bulk means the cost of shifting the vector comes once per 256 pushes, not on each one.
  ASSERT_EQ(log.size(), 257u);
  EXPECT_EQ(log.front(), "256") << "the 256 oldest are gone";
  EXPECT_EQ(log.back(), "513th");
  // 257 + 255 = 512 fills the log exactly to the limit, which by itself drops nothing.
  for (int i = 0; i < 255; ++i) trace_log_push(log, "x");
  EXPECT_EQ(log.size(), 512u) << "no drop until the limit is reached again";
}

TEST(InputTrace, GoesOnlyWhereAReaderIs) {
  int built = 0;
  // Passed as a callable so that the text is made only when someone will read it; the counter
  // exposes any needless call.
  auto label = [&] {
    ++built;
    return std::string("drop-hover");
  };
  motion::MotionScene scene;
  InputTrace trace;

  trace.tracing = true;  // the flag alone is no reader here
  input_trace(trace, &scene, label);
  EXPECT_TRUE(trace.log.empty());
  EXPECT_EQ(built, 0) << "nothing is built without a reader";

  // With a recorder present the text becomes a note of the scene, and the log stays empty because
  // no sink is set.
  scene.recorder.emplace();
  input_trace(trace, &scene, label);
  EXPECT_TRUE(trace.log.empty());
  EXPECT_EQ(scene.recorder->notes, std::vector<std::string>{"drop-hover"});

  trace.sink = true;
  scene.recorder.reset();
  // Plain text is accepted as well as a callable. The recorder was reset first, so the log is the
  // one reader left, and the counter stays at 1.
  input_trace(trace, &scene, "popup-menu:cancel");
  EXPECT_EQ(trace.log, std::vector<std::string>{"popup-menu:cancel"});
  EXPECT_EQ(built, 1);
}

TEST(TraceText, KeyPathsCannotBreakTheLine) {
  EXPECT_EQ(trace_line("press ", "list/row 1"), "press list/row 1");
  // The backslash is doubled too; otherwise a key holding a backslash and an n would read the same
  // as an escaped newline.
  EXPECT_EQ(trace_line("press ", "a\nfake line\\"), "press a\\nfake line\\\\");
  EXPECT_EQ(trace_line("drag-out ", "x\x1b[2Jy"), "drag-out x\\u{1b}[2Jy");
  // The three bytes are U+202E, the right-to-left override. The literal is split because "\xae"
  // followed directly by b would be read as one longer hex escape.
  EXPECT_EQ(trace_line("press ", "a\xe2\x80\xae" "b"), "press a\\u{202e}b") << "no reordering of what follows";
  EXPECT_EQ(trace_line("press ", "bad\xff"), "press bad\\x{ff}");
}

TEST(TraceText, KeyDebugTextAndSecureFields) {
  struct Case {
    Key key;
    std::string plain;
    std::string secure;
  };
  // Keys that carry a character are redacted as a whole, a space included; keys that only name a
  // function, an editing action or a modifier read the same in both modes.
  const std::vector<Case> cases = {
      {key::Text{"a\"b"}, "Text(\"a\\\"b\")", "[redacted]"},
      {key::Text{" "}, "Text(\" \")", "[redacted]"},
      {key::Command{U'\''}, "Command('\\'')", "[redacted]"},
      {key::Command{U'c'}, "Command('c')", "[redacted]"},
      {key::Function{13}, "Function(13)", "Function(13)"},
      {key::PageDown{}, "PageDown", "PageDown"},
      {key::Backspace{}, "Backspace", "Backspace"},
      {key::Modifier{ModifierKey::ShiftLeft, true}, "Modifier { modifier: ShiftLeft, pressed: true }",
       "Modifier { modifier: ShiftLeft, pressed: true }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_debug_text(c.key), c.plain);
    EXPECT_EQ(trace_key_text(c.key, false), c.plain);
    EXPECT_EQ(trace_key_text(c.key, true), c.secure) << c.plain;
  }
}

TEST(HandlerRequests, AFreshRecordAsksForNothing) {
  const Instant arrived = monotonic_now();
  InputStampScope handling(arrived);
  HandlerRequestsSeed seed;
  int state = 7;
  seed.state = HandlerState::of(state);
  seed.frame_time = 2.5;
  seed.modifiers.shift = true;
  seed.focus_name = "ok";
  Cx cx = handler_requests_new(seed);
  EXPECT_TRUE(turn_effects_empty(cx.effects));
  // The seed holds no stamp: this one comes from the scope open while the record was made.
  EXPECT_EQ(cx.input_stamp, arrived);
  EXPECT_EQ(cx.physical_code, key_code::kNone);
  EXPECT_EQ(cx.base_character, std::nullopt);
  EXPECT_FALSE(cx.live_latch);
  EXPECT_FALSE(cx.effects.repeat);
  EXPECT_FALSE(cx.effects.paste_request);
  EXPECT_EQ(cx.effects.handler_time, 2.5);
  EXPECT_TRUE(cx.modifiers.shift);
  EXPECT_EQ(cx.focus_name, "ok");
  // Compares addresses, not values: the context refers to the caller's own state, which therefore
  // has to outlive it.
  EXPECT_EQ(&cx_state<int>(cx), &state);
}

TEST(HandlerRequestsDeathTest, AHandlerOfAnotherStateTypeIsAViolatedInvariant) {
  int state = 0;
  HandlerRequestsSeed seed;
  seed.state = HandlerState::of(state);
  Cx cx = handler_requests_new(seed);
  // The seed was made from an int, so asking for a double must end the process. EXPECT_DEATH runs
  // the call in a child process and matches the message against its stderr.
  EXPECT_DEATH(cx_state<double>(cx), "handler registered for a different state type than the app's");
}

}  // namespace
}  // namespace zarn::input_queue_test
