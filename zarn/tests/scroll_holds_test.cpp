// Scroll holds: one per viewport and kind, the reveal requests' outcomes, the sticky setting an
// anchor freezes, and the tests by which the frame update drops holds.
#include <gtest/gtest.h>

#include "runtime_fixture.h"
#include "zarn/src/runtime/scroll/holds.h"

namespace zarn::scroll_holds_test {
namespace {

using namespace scroll_request;

ScrollAnchor anchor(std::string target, std::string viewport, float distance = 0) {
  ScrollAnchor a;
  a.target_key = std::move(target);
  a.viewport_key = std::move(viewport);
  a.distance = distance;
  return a;
}

RevealHold reveal(std::string target, std::string viewport, bool stick = false) {
  return RevealHold{std::move(target), std::move(viewport), std::nullopt, false, stick};
}

TEST(ScrollHolds, OneHoldPerViewportAndKind) {
  ScrollHolds h;
  scroll_request_upsert(h, scroll_request::Anchor{anchor("a", "list")});
  scroll_request_upsert(h, scroll_request::Anchor{anchor("b", "other")});
  scroll_request_upsert(h, scroll_request::Anchor{anchor("c", "list")});
  ASSERT_EQ(h.anchors.size(), 2u);
  EXPECT_EQ(h.anchors[0].target_key, "b");
  EXPECT_EQ(h.anchors[1].target_key, "c");

  // A commit's anchor leaves the viewport's reveal; scroll anchoring cancels it.
  scroll_request_upsert(h, KeepReveal{reveal("r", "list")});
  scroll_request_upsert(h, AnchorOnCommit{anchor("d", "list")});
  EXPECT_EQ(h.reveals.size(), 1u);
  EXPECT_EQ(h.anchors.back().target_key, "d");
  scroll_request_upsert(h, scroll_request::Anchor{anchor("e", "list")});
  EXPECT_TRUE(h.reveals.empty());
  EXPECT_EQ(h.anchors.size(), 2u);
  // Kinds that are not holds change nothing here.
  scroll_request_upsert(h, ClearReveals{});
  EXPECT_EQ(h.anchors.size(), 2u);
}

double offset_of(const MergeOutcome& o) {
  const auto* s = std::get_if<merge_outcome::SetOffset>(&o);
  if (!s) return -1;              // Nothing
  return s->offset.value_or(-2);  // recorded, no offset
}

TEST(ScrollHolds, RevealOutcomes) {
  ScrollHolds h;
  auto pass = [&](bool first, double from, double to, bool stick = false) {
    return offset_of(scroll_request_merge(
        h, Reveal{std::nullopt, "row", "list", from, to, first, false, stick}));
  };
  EXPECT_EQ(pass(false, 100, 300), 300);  // a later pass without a hold creates none
  EXPECT_TRUE(h.reveals.empty());
  EXPECT_EQ(pass(true, 100, 100.4), -2);
  ASSERT_EQ(h.reveals.size(), 1u);
  EXPECT_EQ(pass(false, 100, 100.4), -1);
  EXPECT_EQ(pass(false, 100, 100.5), 100.5);
  EXPECT_EQ(pass(true, 100, 100.5), 100.5);
  EXPECT_EQ(h.reveals.size(), 1u);

  // Later passes turn stick on and never off.
  pass(false, 0, 0, true);
  EXPECT_TRUE(h.reveals[0].stick);
  pass(false, 0, 0, false);
  EXPECT_TRUE(h.reveals[0].stick);

  // Retargeting takes only a sticking hold, and drops its scope.
  scroll_request_upsert(h, KeepReveal{RevealHold{"x", "other", "scope", false, false}});
  scroll_request_merge(h, RetargetReveal{"other", "y"});
  EXPECT_EQ(h.reveals[1].target_key, "x");
  h.reveals[0].scope = "s";
  scroll_request_merge(h, RetargetReveal{"list", "new"});
  EXPECT_EQ(h.reveals[0].target_key, "new");
  EXPECT_FALSE(h.reveals[0].scope);

  scroll_request_merge(h, scroll_request::Anchor{anchor("a", "elsewhere")});
  EXPECT_EQ(h.anchors.size(), 1u);
  scroll_request_merge(h, ClearReveals{});
  EXPECT_TRUE(h.reveals.empty());
  EXPECT_EQ(h.anchors.size(), 1u);
}

TEST(ScrollHolds, StickySettingFrozenByAnAnchor) {
  test::RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t header = f.add(root, "header", {0, 0, 800, 40});
  const uint32_t plain = f.add(root, "plain", {0, 40, 800, 80});
  const uint32_t off = f.add(root, "off", {0, 80, 800, 120});
  f.props(header).sticky = StickySetting{12, kStickyBottom, true};
  f.props(off).sticky = StickySetting{5, kStickyNone, false};
  ScrollTables t = f.scroll_tables();
  ScrollHolds h;

  std::optional<StickySetting> s = scroll_config_of(h, t, header);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->inset, 12);
  EXPECT_EQ(s->edge, kStickyBottom);
  EXPECT_FALSE(scroll_config_of(h, t, plain));
  EXPECT_FALSE(scroll_config_of(h, t, off));

  ScrollAnchor a = anchor("root/plain", "root");
  a.pinned_key = "root/header";
  a.pinned_position = 33;
  h.anchors.push_back(a);
  s = scroll_config_of(h, t, header);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->inset, 33);
  EXPECT_EQ(s->edge, kStickyTop);
  EXPECT_FALSE(s->edge_flag);
}

// root > list (vertical viewport, sticks to its end) > row; and a loose element outside any
// viewport.
struct Held {
  test::RuntimeFixture f;
  ScrollStates states;
  RowHeights rows;
  uint32_t root, list, row, loose;
  Held() {
    root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    list = f.viewport(f.add(root, "list", {0, 100, 800, 600}), 1);
    row = f.add(list, "row", {0, 140, 800, 180});
    loose = f.add(root, "loose", {0, 0, 100, 20});
    states[f.elements[list].node_id] = scroll_state_new(1, false, 800, 600);
    f.frame_rects[list] = ElementBox{0, 100, 800, 500, 1};
    f.frame_rects[row] = ElementBox{0, 140, 800, 40, 1};
  }
  ScrollState& list_state() { return states[f.elements[list].node_id]; }
};

TEST(ScrollHolds, AnchorValidity) {
  Held h;
  ScrollTables t = h.f.scroll_tables();
  // The row lies 40 px below the viewport's top.
  EXPECT_TRUE(anchor_hold_valid(t, h.states, anchor("root/list/row", "root/list", 40)));
  EXPECT_TRUE(anchor_hold_valid(t, h.states, anchor("root/list/row", "root/list", 39.6f)));
  EXPECT_FALSE(anchor_hold_valid(t, h.states, anchor("root/list/row", "root/list", 39.4f)));
  // Not stuck to its end, the viewport keeps it; so does a target that names no element.
  h.list_state().mode.kind = scroll_mode::Free{};
  EXPECT_TRUE(anchor_hold_valid(t, h.states, anchor("root/list/row", "root/list", 0)));
  EXPECT_TRUE(anchor_hold_valid(t, h.states, anchor("root/list/gone", "root/list", 0)));
  // No viewport above the target, or no parent: dropped.
  EXPECT_FALSE(anchor_hold_valid(t, h.states, anchor("root/loose", "root/list", 0)));
  EXPECT_FALSE(anchor_hold_valid(t, h.states, anchor("root", "root/list", 0)));
}

TEST(ScrollHolds, SubtreeMotion) {
  Held h;
  const uint32_t lists = h.f.add(h.root, "lists", {0, 0, 10, 10});
  ScrollTables t = h.f.scroll_tables();
  EXPECT_FALSE(key_subtree_moving(t, h.states, h.rows, "root/list"));

  // A row still growing moves the list; a row under "root/lists" is not under "root/list".
  MotionAxis growing;
  growing.target = 80;
  h.rows[h.f.elements[lists].node_id] = growing;
  EXPECT_FALSE(key_subtree_moving(t, h.states, h.rows, "root/list"));
  h.rows[h.f.elements[h.row].node_id] = growing;
  EXPECT_TRUE(key_subtree_moving(t, h.states, h.rows, "root/list"));
  EXPECT_TRUE(key_subtree_moving(t, h.states, h.rows, "root/list/row"));
  h.rows.clear();

  // A displaced viewport, or one whose displacement just moved.
  h.list_state().offset_motion.axis.position = 3;
  EXPECT_TRUE(key_subtree_moving(t, h.states, h.rows, "root/list"));
  h.list_state().offset_motion.axis.position = 0;
  h.list_state().motion_moved = true;
  EXPECT_TRUE(key_subtree_moving(t, h.states, h.rows, "root"));
  EXPECT_FALSE(key_subtree_moving(t, h.states, h.rows, "root/list/row"));
}

TEST(ScrollHolds, RevealValidity) {
  Held h;
  ScrollTables t = h.f.scroll_tables();
  RevealHold r = reveal("row", "root/list");
  // Nothing moves: dropped.
  EXPECT_FALSE(reveal_hold_valid(t, h.states, h.rows, r));
  // While the viewport animates it is kept, whatever its target.
  h.list_state().mode.kind = scroll_mode::Animating{1, 10, 0};
  EXPECT_TRUE(reveal_hold_valid(t, h.states, h.rows, reveal("nothing", "root/list")));
  h.list_state().mode.kind = scroll_mode::Free{};

  h.list_state().motion_moved = true;
  EXPECT_TRUE(reveal_hold_valid(t, h.states, h.rows, r));
  EXPECT_TRUE(reveal_hold_valid(t, h.states, h.rows, reveal("root/list/row", "root/list")));
  EXPECT_FALSE(reveal_hold_valid(t, h.states, h.rows, reveal("loose", "root/list")));
  r.scope = "list";
  EXPECT_TRUE(reveal_hold_valid(t, h.states, h.rows, r));
  r.scope = "other";
  EXPECT_FALSE(reveal_hold_valid(t, h.states, h.rows, r));
  // A leaving target is no target.
  h.f.leaving(h.row);
  t = h.f.scroll_tables();
  EXPECT_FALSE(reveal_hold_valid(t, h.states, h.rows, reveal("row", "root/list")));

  // A link inside a text of the viewport keeps it.
  const uint32_t text = h.f.link(
      h.f.text(h.f.add(h.list, std::nullopt, {0, 200, 800, 216}), "read more"), "more", 5, 9);
  t = h.f.scroll_tables();
  EXPECT_TRUE(reveal_hold_valid(t, h.states, h.rows, reveal("more", "root/list")));
  h.f.leaving(text);
  t = h.f.scroll_tables();
  EXPECT_FALSE(reveal_hold_valid(t, h.states, h.rows, reveal("more", "root/list")));
}

TEST(ScrollHolds, FrameUpdatePrunings) {
  Held h;
  ScrollTables t = h.f.scroll_tables();
  ScrollHolds holds;
  holds.anchors = {anchor("root/list/row", "root/list", 10),
                   anchor("root/list/gone", "root/list", 0)};
  holds.reveals = {reveal("row", "root/list")};
  // Pinned, the row has been pushed 30 px below its recorded place.
  scroll_holds_drop_invalid_anchors(holds, t, h.states);
  ASSERT_EQ(holds.anchors.size(), 1u);
  EXPECT_EQ(holds.anchors[0].target_key, "root/list/gone");

  // While the list still moves both kinds stay; once it settles both go.
  h.list_state().motion_moved = true;
  scroll_holds_drop_settled(holds, t, h.states, h.rows);
  EXPECT_EQ(holds.anchors.size(), 1u);
  EXPECT_EQ(holds.reveals.size(), 1u);
  h.list_state().motion_moved = false;
  scroll_holds_drop_settled(holds, t, h.states, h.rows);
  EXPECT_TRUE(holds.anchors.empty());
  EXPECT_TRUE(holds.reveals.empty());
}

}  // namespace
}  // namespace zarn::scroll_holds_test
