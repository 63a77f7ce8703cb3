#include <gtest/gtest.h>

#include "zarn/src/app/state_handler.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/text/framework_icons.h"

namespace zarn::el_look_builders_test {
namespace {

std::optional<CursorKind> cursor_of(const El& e) {
  if (!e.handlers.has() || !e.handlers.get()->cursor) return std::nullopt;
  return e.handlers.get()->cursor->kind;
}

TEST(LookBuilders, SelectableTextTakesTheTextCursorUnlessItHasOneOfItsOwn) {
  El plain = el_selectable(text_from_str("code"), true);
  EXPECT_EQ(plain.text.get()->copyable, 1);
  EXPECT_EQ(cursor_of(plain), CursorKind::Text);

  El hand = el_selectable(el_cursor(text_from_str("x"), {CursorKind::Pointer}), true);
  EXPECT_EQ(cursor_of(hand), CursorKind::Pointer) << "no links: the hand stays";
  El linked = el_cursor(text_from_str("x"), {CursorKind::Pointer});
  linked.text.mut().extras.mut().links.push_back({std::nullopt, "https://x.test", {0, 1}});
  EXPECT_EQ(cursor_of(el_selectable(std::move(linked), true)), CursorKind::Text);
  EXPECT_EQ(cursor_of(el_selectable(el_cursor(text_from_str("x"), {CursorKind::Grab}), true)), CursorKind::Grab);

  El secure = text_from_str("secret");
  secure.text.mut().secure = 1;
  EXPECT_EQ(el_selectable(std::move(secure), true).text.get()->copyable, 0);
  El box;
  EXPECT_FALSE(el_selectable(std::move(box), true).text.has());
  EXPECT_FALSE(cursor_of(el_selectable(text_from_str("off"), false)));
}

TEST(LookBuilders, TextColourReachesTextsAndIcons) {
  const Color c{0.5f, 0.25f, 0.125f, 1};
  El t = el_text_color(text_from_str("a"), c);
  EXPECT_EQ(t.text.get()->color, c);
  EXPECT_EQ(t.text.get()->color_set, 1);
  El i = el_text_color(icon_el(&kIconPlaygroundSun, 16), c);
  EXPECT_EQ(i.visual.decoration.get()->icon_tint, c);
  EXPECT_FALSE(i.text.has());
}

TEST(LookBuilders, PressHandlerMakesAPlainElementAButtonAndRunsWithItsState) {
  struct State {
    int presses = 0;
  };
  El e = el_on_press(El{}, state_handler<State>([](State& s) { ++s.presses; }));
  EXPECT_EQ(e.role, static_cast<uint8_t>(Role::Button));
  El sw = el_on_press(el_role(El{}, "switch"), state_handler<State>([](State&, Cx&) {}));
  EXPECT_EQ(sw.role, static_cast<uint8_t>(Role::Switch));

  State s;
  Cx cx;
  cx.state = HandlerState::of(s);
  (*e.handlers.get()->on_press)(cx, Interaction{});
  EXPECT_EQ(s.presses, 1);
  double other = 0;
  cx.state = HandlerState::of(other);
  EXPECT_DEATH((*e.handlers.get()->on_press)(cx, Interaction{}),
               "handler registered for a different state type than the app's");
}

TEST(LookBuilders, HoverFillAloneDrawsNoRing) {
  El e = el_hover_fill(El{}, {1, 1, 1, 0.1f});
  EXPECT_EQ(e.visual.border.get()->width, 0);
  El bordered = el_hover_fill(el_border(El{}, {1, 0, 0, 1}, 1), {1, 1, 1, 0.1f});
  EXPECT_EQ(bordered.visual.border.get()->width, 1);
  EXPECT_EQ(bordered.visual.border.get()->hover_color, (Color{1, 1, 1, 0.1f}));
}

}  // namespace
}  // namespace zarn::el_look_builders_test
