/*
 * Checks how focus moves and which elements may hold it, then which elements a modal dialog leaves
 * reachable. The state tests feed requests to `focus_set_state` and compare the whole state as
 * well as the answer, since a request can rewrite the state and still answer `Unchanged`. The
 * other tests mostly build a small element tree in a `RuntimeFixture`, keep the returned indices
 * and pass `f.tables()` to the query under test. The order of `add` matters there: it fixes the
 * element order, which decides the root among several modals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_fixture.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/modal_scope.h"

namespace zarn::input_focus_test {
namespace {

using test::RuntimeFixture;

// Both parameters have the same type, so a swapped call still compiles: the start point comes
// first, the key that last held focus second. Clearing `focused("k0", "r", 1)` must give
// `unfocused("r", "k0")`.
Unfocused unfocused(std::optional<std::string> start, std::optional<std::string> last) {
  return Unfocused{std::move(start), std::move(last)};
}
Focused focused(std::string key, std::optional<std::string> start, uint8_t highlight) {
  return Focused{std::move(key), std::move(start), highlight};
}

TEST(FocusSet, TheRequestTable) {
  using Current = std::variant<Unfocused, Focused>;
  struct Case {
    const char* name;
    Current before;
    std::optional<std::string> key;
    Current after;
    FocusChange answer;
  };
  // A Set uses up the start point even when the key stays: from k0 with start r, setting k0 again
  // keeps highlight 1, drops r and still answers `Unchanged`. Clearing carries r over instead;
  // with no start point the lost key fills both places.
  const std::vector<Case> cases = {
      {"nothing to nothing", unfocused("r", "l"), std::nullopt, unfocused("r", "l"), FocusChange::Unchanged},
      {"focus from nothing drops start and last", unfocused("r", "l"), "k", focused("k", std::nullopt, 0),
       FocusChange::Changed},
      {"clear keeps the start point", focused("k0", "r", 1), std::nullopt, unfocused("r", "k0"),
       FocusChange::Changed},
      {"clear without start point starts at the lost key", focused("k0", std::nullopt, 1), std::nullopt,
       unfocused("k0", "k0"), FocusChange::Changed},
      {"same key keeps the highlight", focused("k0", "r", 1), "k0", focused("k0", std::nullopt, 1),
       FocusChange::Unchanged},
      {"another key resets the highlight", focused("k0", "r", 1), "k1", focused("k1", std::nullopt, 0),
       FocusChange::Changed},
  };
  for (const Case& c : cases) {
    for (bool visible : {false, true}) {
      FocusState s;
      s.current = c.before;
      // Starting from the opposite value proves that the request wrote the flag. With an equal
      // start, a Set that ignored visibility would pass.
      s.visible = !visible;
      EXPECT_EQ(focus_set_state(s, focus_request::Set{c.key, visible}), c.answer) << c.name;
      EXPECT_EQ(s.current, c.after) << c.name;
      EXPECT_EQ(s.visible, visible) << c.name << ": the ring follows every Set";
    }
  }
}

TEST(FocusSet, TheOtherRequestsNeverAnswerChanged) {
  FocusState s;
  // A highlight belongs to a focused element, so with nothing focused the request must leave the
  // state as it was.
  EXPECT_EQ(focus_set_state(s, focus_request::SetHighlight{1}), FocusChange::Unchanged);
  EXPECT_EQ(s.current, (std::variant<Unfocused, Focused>(unfocused(std::nullopt, std::nullopt))));
  focus_set_state(s, focus_request::SetStartPoint{"tab-here"});
  focus_set_state(s, focus_request::Set{"a", false});
  focus_set_state(s, focus_request::SetStartPoint{"resume"});
  focus_set_state(s, focus_request::SetHighlight{1});
  EXPECT_EQ(s.current, (std::variant<Unfocused, Focused>(focused("a", "resume", 1))));
  EXPECT_EQ(focus_set_state(s, focus_request::ForgetLastFocused{}), FocusChange::Unchanged);
  EXPECT_EQ(std::get<Focused>(s.current).key_path, "a") << "forgetting while focused does nothing";
  // The clear shows where each part goes: the start point resume survives and the lost key a
  // becomes the last focused one. The forget that follows removes just that second part.
  focus_set_state(s, focus_request::Set{std::nullopt, false});
  EXPECT_EQ(s.current, (std::variant<Unfocused, Focused>(unfocused("resume", "a"))));
  focus_set_state(s, focus_request::ForgetLastFocused{});
  EXPECT_EQ(s.current, (std::variant<Unfocused, Focused>(unfocused("resume", std::nullopt))));
  EXPECT_EQ(focus_set_state(s, focus_request::ShowRing{}), FocusChange::Unchanged);
  EXPECT_TRUE(s.visible);
  focus_set_state(s, focus_request::HideRing{});
  EXPECT_FALSE(s.visible);
}

TEST(Focusability, ControlRolesNeedFullKeyboardAccess) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 100, 100});
  // The helpers hand back the element's index, which lets them nest. The elements vary what a
  // control needs, a press handler and a known role. Roles compare as whole, case-sensitive
  // strings: Button and buttons fail where button passes.
  const uint32_t button = f.on_press(f.role(f.add(root, "b", {0, 0, 10, 10}), "button"));
  const uint32_t marked = f.on_press(f.role(f.add(root, "m", {0, 0, 10, 10}), "button"));
  // The explicit refusal outranks role and handler: marked is otherwise like button, yet stays out
  // even with full keyboard access.
  f.focus(marked).unfocusable = 1;
  const uint32_t explicit_flag = f.focusable(f.add(root, "e", {0, 0, 10, 10}));
  const uint32_t no_handler = f.role(f.add(root, "n", {0, 0, 10, 10}), "button");
  const uint32_t capital = f.on_press(f.role(f.add(root, "c", {0, 0, 10, 10}), "Button"));
  const uint32_t longer = f.on_press(f.role(f.add(root, "l", {0, 0, 10, 10}), "buttons"));
  const uint32_t gridcell = f.on_press(f.role(f.add(root, "g", {0, 0, 10, 10}), "gridcell"));
  const uint32_t group = f.on_press(f.add(root, "p", {0, 0, 10, 10}));

  struct Case {
    uint32_t element;
    bool without, with;  // without and with full keyboard access
  };
  for (Case c : {Case{button, false, true}, Case{marked, false, false}, Case{explicit_flag, true, true},
                 Case{no_handler, false, false}, Case{capital, false, false}, Case{longer, false, false},
                 Case{gridcell, false, true}, Case{group, false, false}}) {
    f.full_keyboard_access = false;
    EXPECT_EQ(element_is_focusable(f.tables(), f.el(c.element)), c.without) << f.key(c.element);
    f.full_keyboard_access = true;
    EXPECT_EQ(element_is_focusable(f.tables(), f.el(c.element)), c.with) << f.key(c.element);
  }
}

TEST(Focusability, VisibleForFocus) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 100, 100});
  const uint32_t ok = f.add(root, "ok", {0, 0, 10, 10});
  const uint32_t clear = f.add(root, "clear", {0, 0, 10, 10});
  // Opacity counts down the tree and size does not: the child of clear is refused although its own
  // opacity is untouched, while the child of the zero-height flat passes with its own 10 by 10
  // bounds.
  f.el(clear).visual.opacity = 0;
  const uint32_t under_clear = f.add(clear, "child", {0, 0, 10, 10});
  const uint32_t flat = f.add(root, "flat", {0, 0, 10, 0});
  const uint32_t under_flat = f.add(flat, "child", {0, 0, 10, 10});
  const uint32_t hidden = f.add(root, "hidden", {0, 0, 10, 10});
  f.el(hidden).hidden = 1;
  const uint32_t leaving = f.add(root, "leaving", {0, 0, 10, 10});
  f.leaving(leaving);
  const uint32_t nan = f.add(root, "nan", {0, 0, 10, 10});
  // Ordered comparisons with NaN are false, so a check written as opacity <= 0 would let this
  // element through. It has to count as invisible.
  f.el(nan).visual.opacity = std::numeric_limits<float>::quiet_NaN();

  struct Case {
    uint32_t element;
    bool visible;
  };
  for (Case c : {Case{ok, true}, Case{clear, false}, Case{under_clear, false}, Case{flat, false},
                 Case{under_flat, true}, Case{hidden, false}, Case{leaving, false}, Case{nan, false}}) {
    EXPECT_EQ(element_visible_for_focus(f.tables(), c.element), c.visible) << f.key(c.element);
  }
  EXPECT_TRUE(element_is_shown(f.elements, leaving)) << "the lighter test ignores exits";

  // One byte per element, 1 for inside. Written by hand, so that the scope is the one thing that
  // changes for ok, which passed above.
  f.input.modal.inside_scope = std::vector<uint8_t>(f.elements.size(), 1);
  (*f.input.modal.inside_scope)[ok] = 0;
  EXPECT_FALSE(element_visible_for_focus(f.tables(), ok)) << "outside the modal scope";
  EXPECT_TRUE(element_is_shown(f.elements, ok));
}

TEST(FocusScope, KeyPathsInsideAScope) {
  struct Case {
    const char* key;
    const char* scope;
    bool inside;
  };
  // Scopes match whole path segments. A plain prefix compare would put ab inside a; either the
  // paths are equal or a slash follows the scope. The empty scope holds everything, even the empty
  // path.
  for (Case c : {Case{"a/b", "", true}, Case{"", "", true}, Case{"a", "a", true}, Case{"a/b", "a", true},
                 Case{"ab", "a", false}, Case{"a", "a/b", false}, Case{"b", "a", false}, Case{"", "a", false}}) {
    EXPECT_EQ(key_path_within_scope(c.key, c.scope), c.inside) << c.key << " in " << c.scope;
  }
  EXPECT_TRUE(role_is_composite("listbox"));
  EXPECT_FALSE(role_is_composite("tablist"));
}

TEST(FocusScope, EnclosingFocusGroup) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 100, 100});
  const uint32_t group = f.add(root, "group", {0, 0, 100, 100});
  f.focus(group).focus_group = 1;
  const uint32_t row = f.add(group, "row", {0, 0, 100, 10});
  const uint32_t cell = f.add(row, "cell", {0, 0, 10, 10});
  const uint32_t card = f.focusable(f.add(group, "card", {0, 0, 100, 10}));
  const uint32_t inner = f.add(card, "inner", {0, 0, 10, 10});

  // The search begins at the parent and climbs: cell passes the unfocusable row and finds group.
  // From inner the first step is card, which can take focus itself, so the climb stops before
  // group.
  EXPECT_EQ(enclosing_focus_group(f.tables(), cell), group);
  EXPECT_EQ(enclosing_focus_group(f.tables(), group), std::nullopt) << "never its own group";
  EXPECT_EQ(enclosing_focus_group(f.tables(), inner), std::nullopt) << "a focusable card ends the search";
}

// A modal page: background content, an earlier modal, the window caption, a later modal with a
// pop-over drawn elsewhere but anchored inside it.
struct ModalPage {
  RuntimeFixture f;
  uint32_t frame, content, caption, close, bar_title, first_modal, first_button, modal, modal_ok, popover,
      popover_item, loose;
  ModalPage() {
    // The tree order carries the tests. popover and loose are added before the second modal, so
    // they precede the scope root and need an anchor to join it; first precedes second, which
    // makes second the later modal. The popover's anchor names the key of `modal_ok`.
    frame = f.add(std::nullopt, "zarn-frame", {0, 0, 800, 600});
    content = f.add(frame, "content", {0, 0, 800, 600});
    caption = f.add(frame, "zarn-caption", {700, 0, 800, 30});
    close = f.on_press(f.add(caption, "close", {770, 0, 800, 30}));
    bar_title = f.add(frame, "title", {0, 0, 700, 30});
    first_modal = f.dismiss(f.add(content, "first", {100, 100, 300, 300}), true);
    first_button = f.on_press(f.add(first_modal, "ok", {110, 110, 200, 140}));
    popover = f.add(content, "popover", {500, 400, 600, 500});
    f.props(popover).anchor = AnchorSpec{std::string("anchor-button")};
    popover_item = f.on_press(f.add(popover, "item", {500, 400, 600, 420}));
    loose = f.add(content, "loose", {0, 500, 10, 510});
    modal = f.dismiss(f.add(content, "second", {200, 200, 400, 400}), false);
    modal_ok = f.on_press(f.add(modal, "anchor-button", {210, 210, 300, 240}));
  }
  ModalScope flags() { return modal_scope_flags_compute(f.tables()); }
};

TEST(ModalScopeFlags, TheLaterModalIsTheRootAndPopoversFollowTheirAnchor) {
  ModalPage page;
  ModalScope s = page.flags();
  ASSERT_TRUE(s.active());
  EXPECT_EQ(s.scope_root, page.modal);
  struct Case {
    uint32_t element;
    bool inside;
  };
  for (Case c : {Case{page.modal, true}, Case{page.modal_ok, true}, Case{page.popover, true},
                 Case{page.popover_item, true}, Case{page.caption, true}, Case{page.close, true},
                 Case{page.first_modal, false}, Case{page.first_button, false}, Case{page.bar_title, false},
                 Case{page.content, false}, Case{page.loose, false}, Case{page.frame, false}}) {
    // The scope does not extend upwards: content and frame contain the root but are outside. The
    // caption and its close button are inside although they are no descendants of the modal,
    // whereas the title beside them is not.
    EXPECT_EQ(!s.outside(c.element), c.inside) << page.f.key(c.element);
  }
  EXPECT_TRUE(s.outside(page.f.elements.size())) << "an index past the flags is outside";
}

TEST(ModalScopeFlags, LeavingAndUnattachedModalsAreNoRoots) {
  ModalPage page;
  // With second leaving, first becomes the root. second comes after it in the table and keeps its
  // inside flag, so being inside does not make an element eligible as root.
  page.f.leaving(page.modal);
  ModalScope s = page.flags();
  ASSERT_TRUE(s.active());
  EXPECT_EQ(s.scope_root, page.first_modal) << "the scope moves to the next qualifying modal";
  EXPECT_FALSE(s.outside(page.modal)) << "seeded after the root, it stays inside while it leaves";

  // One modal is leaving and the other now has no node, so no candidate is left and the whole
  // scope is inactive.
  page.f.detach(page.first_modal);
  EXPECT_FALSE(page.flags().active()) << "a modal not yet attached takes effect one frame later";
}

TEST(ModalScopeFlags, LeavingElementsDoNotJoinByPropagation) {
  ModalPage page;
  // An element before the root whose anchor is inside, but which is leaving.
  page.f.props(page.loose).anchor = AnchorSpec{std::string("anchor-button")};
  // The popover's situation with one change: loose precedes the root and anchors to a button
  // inside, which would bring it in, but leaving blocks the join.
  page.f.leaving(page.loose);
  EXPECT_TRUE(page.flags().outside(page.loose));
  RuntimeFixture none;
  none.add(std::nullopt, "root", {0, 0, 10, 10});
  EXPECT_FALSE(modal_scope_flags_compute(none.tables()).active()) << "no dismiss handler, no scope";
  RuntimeFixture empty;
  EXPECT_FALSE(modal_scope_flags_compute(empty.tables()).active());
}

}  // namespace
}  // namespace zarn::input_focus_test
