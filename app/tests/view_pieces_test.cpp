/*
 * Builds the shared button frame, menu panel and dialog frame on their own and reads their role,
 * label, style and shadows from the element tree, with no layout or painting. The menu and the
 * dialog also have their outside-press handler run against a real AppState, which must end with no
 * overlay open.
 */
#include <gtest/gtest.h>

#include "app/src/view/el_style.h"
#include "app/src/view/palette.h"
#include "app/src/view/pieces.h"
#include "app/tests/app_test_support.h"
#include "app/tests/view_test_support.h"
#include "zarn/src/el/builders.h"

namespace vantorell_test::view_pieces_test {
namespace {

using namespace vantorell;

// Calls the element's dismiss handler as an outside press would, with the context pointed at the
// given state. A failed ASSERT returns only from this helper, so the caller still goes on to its
// own overlay check.
void dismiss(const El& e, AppState& state) {
  ASSERT_TRUE(e.handlers.has() && e.handlers.get()->dismiss);
  EXPECT_TRUE(e.handlers.get()->dismiss->on_outside_press);
  zarn::Cx cx;
  cx.state = zarn::HandlerState::of(state);
  (*e.handlers.get()->dismiss->handler)(cx, zarn::Interaction{});
}

TEST(SharedPieces, ButtonFrameIsAFocusableButtonWithNothingElse) {
  El b = button_frame("open-approval", "Open approval page");
  EXPECT_EQ(*b.key, "open-approval");
  EXPECT_EQ(b.role, static_cast<uint8_t>(zarn::Role::Button));
  EXPECT_EQ(label_of(b), "Open approval page");
  EXPECT_TRUE(focusable(b));
  EXPECT_TRUE(pointer_cursor(b));
  EXPECT_EQ(b.visual.corner_radius, 8);
  EXPECT_EQ(b.style.height, 34);
  // The frame brings size, corner, cursor and focus, but no fill, border, content or press
  // handler; a caller has to add those.
  EXPECT_EQ(b.visual.background.a, 0);
  EXPECT_FALSE(b.visual.border.has());
  EXPECT_TRUE(b.children.empty());
  EXPECT_FALSE(pressable(b));
}

TEST(SharedPieces, MenuIsAnchoredAndClosesOnAPressOutside) {
  El m = menu_panel("more-menu", "menu-button", 1, 2);
  EXPECT_EQ(m.role, static_cast<uint8_t>(zarn::Role::Menu));
  ASSERT_TRUE(m.props.get()->anchor);
  const zarn::AnchorSpec& a = *m.props.get()->anchor;
  EXPECT_EQ(a.anchor_key, "menu-button");
  EXPECT_EQ(a.gap, 6);
  EXPECT_EQ(a.side, zarn::AnchorSide::kBelow);
  EXPECT_EQ(a.align, zarn::AnchorAlign::kEnd);
  EXPECT_EQ(m.style.position(), zarn::layout::PositionCode::Absolute);
  EXPECT_EQ(m.visual.background, pal(2));
  // Either form means no shadow: no decoration at all, or a decoration whose list is empty.
  EXPECT_TRUE(!m.visual.decoration.has() || m.visual.decoration.get()->shadows.empty());
  AppState s = new_app_state(0);
  // Any value but zero would do, since the check is that dismissing brings it back to zero.
  s.overlay = 1;
  dismiss(m, s);
  EXPECT_EQ(s.overlay, 0);
}

TEST(SharedPieces, DialogCardSitsOnADimmingScrim) {
  El body = ui::text("Body", 13, 400, 20, pal(7));
  El buttons = ui::gap(ui::row(), 8);
  El scrim = dialog_frame("unpair-dialog", "Unpair this computer?", std::move(body), std::move(buttons));
  EXPECT_EQ(*scrim.key, "scrim");
  EXPECT_EQ(scrim.visual.background, (zarn::Color{0, 0, 0, 0.45f}));
  ASSERT_EQ(scrim.children.size(), 1u);
  const El& card = scrim.children[0];
  EXPECT_EQ(*card.key, "unpair-dialog");
  EXPECT_EQ(card.role, static_cast<uint8_t>(zarn::Role::Dialog));
  EXPECT_EQ(label_of(card), "Unpair this computer?");
  // The title, the body and the button row, in that order.
  ASSERT_EQ(card.children.size(), 3u);
  EXPECT_EQ(text_of(card.children[0]), "Unpair this computer?");
  EXPECT_EQ(text_of(card.children[1]), "Body");
  const auto& shadows = card.visual.decoration.get()->shadows;
  ASSERT_EQ(shadows.size(), 2u);
  EXPECT_EQ(shadows[0].spread, 1);
  EXPECT_EQ(shadows[1].y, 12);
  EXPECT_EQ(shadows[1].blur, 35);
  AppState s = new_app_state(0);
  s.overlay = 3;
  // The handler sits on the scrim, the outer element, and not on the card inside it.
  dismiss(scrim, s);
  EXPECT_EQ(s.overlay, 0);
}

TEST(SharedPieces, ShadowsKeepTheirOrder) {
  // The drop goes in first and the ring second, the reverse of the dialog card's order, so this
  // shows that the list follows the order of the calls.
  El e = el_add_shadow(el_add_shadow(El{}, kMenuDrop), kMenuRing);
  const auto& shadows = e.visual.decoration.get()->shadows;
  ASSERT_EQ(shadows.size(), 2u);
  EXPECT_EQ(shadows[0].blur, 35);
  EXPECT_EQ(shadows[1].spread, 1);
}

}  // namespace
}  // namespace vantorell_test::view_pieces_test
