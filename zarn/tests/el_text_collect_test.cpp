/*
 * Checks what subtree_text_collect_at gathers from an element subtree: copyable texts with their
 * paths, ordinals, separators and selection scopes, and the actions found on the way. The tests
 * build small trees with the element builders and hand the call two empty lists to fill. A path
 * starts with the list and row names joined by "/", and deeper levels add the child's key or, when
 * it has none, "#" and its position.
 */
#include <gtest/gtest.h>

#include "zarn/src/el/builders.h"
#include "zarn/src/el/text_collect.h"

namespace zarn::el_text_collect_test {
namespace {

El copyable(std::string s) {
  El e = text_from_string(std::move(s));
  // The flag has to be set by hand, since text straight from the builder is left out of the
  // collection, as not_copy shows further down.
  e.text.mut().copyable = 1;
  return e;
}

TEST(TextCollect, RowLayoutJoinsChildrenOnOneLine) {
  for (auto dir : {layout::FlexDirection::kRow, layout::FlexDirection::kColumn}) {
    El row = copyable("root");
    row.style.set_flex_direction(dir);
    row = el_children(std::move(row), {copyable("a"), copyable("b")});
    std::vector<DetachedTextItem> items;
    std::vector<DetachedAction> actions;
    subtree_text_collect_at(row, "list", "r7", 7, std::nullopt, false, items, actions);
    ASSERT_EQ(items.size(), 3u);
    // The separator follows the parent's direction: 1 between texts laid out in a row, 0 in a
    // column. The first item has 0 either way, as nothing comes before it.
    const uint8_t r = dir == layout::FlexDirection::kRow ? 1 : 0;
    EXPECT_EQ(items[0].separator, 0);
    EXPECT_EQ(items[1].separator, r);
    EXPECT_EQ(items[2].separator, r);
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(items[i].ordinal, i);
    EXPECT_EQ(items[0].key_path, "list/r7");
    EXPECT_EQ(items[0].row_path, "");
    EXPECT_EQ(items[1].key_path, "list/r7/#0");
    // row_path is the part of the path below the row, so the second child reads "#1" here while
    // its key_path also carries "list/r7".
    EXPECT_EQ(items[2].row_path, "#1");
    EXPECT_EQ(items[2].row_index, 7u);
  }
}

TEST(TextCollect, HiddenSecureAndEditedGiveNothing) {
  El hidden = el_child(El{}, copyable("x"));
  hidden.flags |= kElHidden;
  // The hidden element gets a handler as well as a text child, so the single action expected below
  // also shows that hiding drops actions.
  hidden.handlers.mut().on_action = Handler::make([](Cx&, const Interaction&) {});
  El secure = copyable("pw");
  secure.text.mut().secure = 1;
  El not_copy = text_from_str("plain");
  El edited = copyable("e");
  edited.props.mut().edit_state = Box<EditState>(EditState{});
  El acting;
  acting.key = "go";
  acting.handlers.mut().on_action = Handler::make([](Cx&, const Interaction&) {});
  El row = el_children(El{}, {std::move(hidden), std::move(secure), std::move(not_copy), std::move(edited), std::move(acting)});
  std::vector<DetachedTextItem> items;
  std::vector<DetachedAction> actions;
  subtree_text_collect_at(row, "l", "r", 0, std::nullopt, false, items, actions);
  EXPECT_TRUE(items.empty());
  ASSERT_EQ(actions.size(), 1u);
  // The acting element is the fifth child, yet its key takes the place of the position: "l/r/go",
  // not "l/r/#4".
  EXPECT_EQ(actions[0].key_path, "l/r/go");
}

TEST(TextCollect, SelectionScopeIsTheNearestContainer) {
  El inner = copyable("t");
  inner.key = "t";
  El box = el_child(El{}, std::move(inner));
  box.key = "box";
  box.flags |= kElSelectionContainer;
  El row = el_child(copyable("top"), std::move(box));
  std::vector<DetachedTextItem> items;
  std::vector<DetachedAction> actions;
  subtree_text_collect_at(row, "l", "r", 0, std::string("outer"), false, items, actions);
  ASSERT_EQ(items.size(), 2u);
  // The scope passed by the caller holds until a container is met on the way down; below "box",
  // the container's own path replaces it.
  EXPECT_EQ(items[0].selection_scope, "outer");
  EXPECT_EQ(items[1].selection_scope, "l/r/box");
  EXPECT_EQ(items[1].key, "t");
}

}  // namespace
}  // namespace zarn::el_text_collect_test
