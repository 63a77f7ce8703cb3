// Hover looks an element declares beyond its fill, in a runtime set up as the application's
// window and driven through its frame turn: an isolating button takes the hover look from the
// card around it, a hover group lights up together, a row follows the focus ring into it,
// declared transitions time the look, and a menu item takes focus as a highlight while the
// pointer is on it.
#include <gtest/gtest.h>

#include "app_window_fixture.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/runtime/records/focus_state.h"

namespace zarn::test::hover_looks_test {
namespace {

struct None {};

// The tests read how far the hover look has come, not its colour, so any visible tint would do.
const Color kTint{0, 0, 0, 0.1f};

El hoverable(El e) { return el_hover_fill(std::move(e), kTint); }

// Reads where the look is heading, not where it is now, so a check holds even while a transition
// runs. A missing element gives -1, which fails checks for 0 and for 1 alike; an element without a
// hover target counts as 0.
float final_hover(AppWindow<None>& w, const std::string& key) {
  const ElementRecord* r = w.find_key(key);
  if (!r) return -1;
  return motion::store_final_target_f32(w.rt().commit.scene, motion::NodeId{r->node_id}, motion::PropId::Hover)
      .value_or(0.0f);
}

// The value at the present frame, for tests about timing; it differs from the final target while a
// transition runs.
float hover_now(AppWindow<None>& w, const std::string& key) {
  const ElementRecord* r = w.find_key(key);
  if (!r) return -1;
  return motion::store_value_f32(w.rt().commit.scene, motion::NodeId{r->node_id}, motion::PropId::Hover).value_or(0.0f);
}

// Runs just two turns instead of settling, so a timed look can still be caught partway.
void rest_at(AppWindow<None>& w, float x, float y) {
  w.route(CursorMoved{x, y});
  w.turn();
  w.turn();
}

// The button covers x 20 to 80 and y 20 to 50 of a 200 by 100 card, and is its child, so a pointer
// on the button is inside both.
El card_with_button(None&) {
  El button = keyed(at(el_hover_isolation(hoverable(sized(60, 30))), 20, 20), "button");
  button = on(std::move(button), &ElHandlers::on_press, [](Cx&, const Interaction&) {});
  El card = keyed(at(hoverable(sized(200, 100)), 0, 0), "card");
  card.children.push_back(std::move(button));
  card = on(std::move(card), &ElHandlers::on_press, [](Cx&, const Interaction&) {});
  return keyed(column({std::move(card)}), "root");
}

TEST(HoverLooks, AnIsolatingButtonTakesTheHoverLookFromItsCard) {
  AppWindow<None> w(card_with_button);
  // The card is first shown to light up on its own, so its 0 further down comes from the isolation
  // and not from a card that never lights.
  rest_at(w, 150, 80);
  EXPECT_EQ(final_hover(w, "card"), 1.0f) << "on the card beside the button";
  EXPECT_EQ(final_hover(w, "button"), 0.0f);
  rest_at(w, 40, 30);
  EXPECT_EQ(final_hover(w, "button"), 1.0f);
  EXPECT_EQ(final_hover(w, "card"), 0.0f) << "the button under the pointer isolates its hover";
}

// The members sit at y 0 and y 100 with a gap between them, so only the shared group name can link
// their looks. The third element has no group and serves as the control.
El grouped(None&) {
  El a = keyed(at(el_hover_group(hoverable(sized(50, 30)), "pair"), 0, 0), "a");
  El b = keyed(at(el_hover_group(hoverable(sized(50, 30)), "pair"), 0, 100), "b");
  El c = keyed(at(hoverable(sized(50, 30)), 0, 200), "c");
  // The builders take an element by value and return it, so each one is moved out and assigned
  // back in place.
  for (El* e : {&a, &b, &c}) *e = on(std::move(*e), &ElHandlers::on_press, [](Cx&, const Interaction&) {});
  return keyed(column({std::move(a), std::move(b), std::move(c)}), "root");
}

TEST(HoverLooks, TheMembersOfAHoverGroupShowTheirLookTogether) {
  AppWindow<None> w(grouped);
  // y 115 lies in "b", which spans 100 to 130; y 215 below lies in "c".
  rest_at(w, 20, 115);
  EXPECT_EQ(final_hover(w, "a"), 1.0f) << "hovering one member lights the other";
  EXPECT_EQ(final_hover(w, "b"), 1.0f);
  EXPECT_EQ(final_hover(w, "c"), 0.0f);
  rest_at(w, 20, 215);
  EXPECT_EQ(final_hover(w, "a"), 0.0f);
  EXPECT_EQ(final_hover(w, "b"), 0.0f);
  EXPECT_EQ(final_hover(w, "c"), 1.0f);
}

El row_with_field(None&) {
  El inner = keyed(el_focusable(sized(40, 20), true), "inner");
  inner = on(std::move(inner), &ElHandlers::on_press, [](Cx&, const Interaction&) {});
  El row = keyed(at(el_hover_follows_focus_ring(hoverable(sized(200, 40))), 0, 0), "row");
  row.children.push_back(std::move(inner));
  El plain = keyed(at(hoverable(sized(200, 40)), 0, 100), "plain");
  plain.children.push_back(keyed(el_focusable(sized(40, 20), true), "other"));
  return keyed(column({std::move(row), std::move(plain)}), "root");
}

TEST(HoverLooks, ARowShowsItsHoverLookWhileTheFocusRingIsInsideIt) {
  AppWindow<None> w(row_with_field);
  // With nothing focused before, one Tab lands on the first focusable element, the one inside
  // "row". The pointer has not moved onto a row, so the look can come only from the ring.
  w.key(NamedKey::Tab);
  w.settle();
  ASSERT_TRUE(focused_key(w.rt().input.focus));
  ASSERT_EQ(w.find_key("inner")->key_path, *focused_key(w.rt().input.focus));
  ASSERT_TRUE(w.rt().input.focus.visible);
  EXPECT_EQ(final_hover(w, "row"), 1.0f) << "the ring is inside the row";
  EXPECT_EQ(final_hover(w, "plain"), 0.0f) << "a row that does not follow the ring";
  // A press hides the ring: the row's look goes with it.
  w.click(300, 280);
  // The click at (300, 280) is outside both rows, which end at x 200 and y 140, so the pointer
  // cannot light a row in place of the ring.
  w.settle();
  EXPECT_FALSE(w.rt().input.focus.visible);
  EXPECT_EQ(final_hover(w, "row"), 0.0f);
}

El timed(None&) {
  El e = keyed(at(hoverable(sized(80, 30)), 0, 0),
               "slow");
  // The first transition times the look coming on, the second its leaving.
  e = el_hover_transitions(std::move(e), motion::Transition::eased(0.4f, motion::Easing::linear()),
                           motion::Transition::instant());
  e = on(std::move(e), &ElHandlers::on_press, [](Cx&, const Interaction&) {});
  return keyed(column({std::move(e)}), "root");
}

TEST(HoverLooks, DeclaredTransitionsTimeTheHoverLook) {
  AppWindow<None> w(timed);
  rest_at(w, 20, 15);
  EXPECT_EQ(final_hover(w, "slow"), 1.0f);
  // With linear easing the value is the elapsed time over 0.4 s, so staying below 0.5 means that
  // less than 0.2 s of the transition has passed.
  const float early = hover_now(w, "slow");
  EXPECT_GT(early, 0.0f);
  EXPECT_LT(early, 0.5f) << "it eases in over 0.4 s instead of coming on at once";
  w.settle();
  EXPECT_FLOAT_EQ(hover_now(w, "slow"), 1.0f);
  // No settling here: after the same two turns that left the enter partway, an instant leave must
  // already read 0.
  rest_at(w, 300, 250);
  EXPECT_FLOAT_EQ(hover_now(w, "slow"), 0.0f) << "it leaves at once";
}

// Items are 24 high and start 30 apart, so the pointer at y 10, 40 and 70 lands 10 below the top
// of each in turn. All three can take focus, but only the first two carry the hint.
El menu(None&) {
  auto item = [](std::string key, float y, bool hint) {
    El e = keyed(at(el_focusable(sized(120, 24), true), 0, y), std::move(key));
    if (hint) e = el_focus_hint(std::move(e));
    return on(std::move(e), &ElHandlers::on_press, [](Cx&, const Interaction&) {});
  };
  return keyed(column({item("open", 0, true), item("save", 30, true), item("plain", 60, false)}), "root");
}

// Null when nothing is focused. The pointer leads into the live focus state, so the test asks
// again after every move instead of keeping it.
const zarn::Focused* focused(AppWindow<None>& w) { return std::get_if<zarn::Focused>(&w.rt().input.focus.current); }

TEST(HoverLooks, AMenuItemTakesFocusAsAHighlightWhileThePointerIsOnIt) {
  AppWindow<None> w(menu);
  rest_at(w, 50, 10);
  // The focus is read one turn later than the hover looks in the tests above.
  w.turn();
  ASSERT_TRUE(focused(w));
  EXPECT_EQ(focused(w)->key_path, w.find_key("open")->key_path);
  EXPECT_EQ(focused(w)->highlight, 1);
  EXPECT_FALSE(w.rt().input.focus.visible) << "a highlight, not the keyboard ring";
  rest_at(w, 50, 40);
  w.turn();
  ASSERT_TRUE(focused(w));
  EXPECT_EQ(focused(w)->key_path, w.find_key("save")->key_path) << "the highlight follows the pointer";
  EXPECT_EQ(focused(w)->highlight, 1);
  rest_at(w, 50, 70);
  w.turn();
  // Focus is not cleared when the pointer reaches the item without the hint; it stays set and only
  // its highlight mark goes.
  ASSERT_TRUE(focused(w));
  EXPECT_EQ(focused(w)->highlight, 0) << "an item without the hint ends the highlight";
}

}  // namespace
}  // namespace zarn::test::hover_looks_test
