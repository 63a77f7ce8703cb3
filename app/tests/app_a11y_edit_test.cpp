// A screen reader's edits of the window's search field, delivered through the frame turn of a
// runtime on the application's own state and view: they land in the state's search buffer, and
// the sessions list follows it; edits aimed at anything but an enabled field are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/src/demo/scenes.h"
#include "app/src/view/root_view.h"
#include "zarn/src/a11y/menu_nodes.h"
#include "zarn/src/a11y/pending.h"
#include "zarn/src/a11y/requests.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/a11y/view.h"
#include "zarn/src/a11y/walk.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/tests/inter_text.h"
#include "zarn/tests/turn_fixture.h"

namespace vantorell::app_a11y_edit_test {
namespace {

using A = zarn::A11yBridgeAction;

// The element keyed `key` in the tree, for a test to change what the view built.
zarn::El* find_mut(zarn::El& e, const std::string& key) {
  // Depth first: an element is tested before its children, so with a repeated key the outermost or
  // earliest one wins. The pointer leads into the tree passed in and holds only while that tree's
  // child lists stay as they are.
  if (e.key && *e.key == key) return &e;
  for (zarn::El& c : e.children)
    if (zarn::El* f = find_mut(c, key)) return f;
  return nullptr;
}

// The view lambda captures `this`, so a Window must stay where it was built: a copy's driver would
// still read the first one's `field_disabled`.
struct Window {
  bool field_disabled = false;
  zarn::test::TurnDriver<AppState> d{[this](AppState& s) {
                                       zarn::El root = app_view(s);
                                       // With the flag off the search is skipped and the view goes
                                       // out as the application built it. A missing field also
                                       // leaves the tree unchanged, without a failure.
                                       if (zarn::El* f = field_disabled ? find_mut(root, "search-input") : nullptr)
                                         *f = zarn::el_disabled(std::move(*f), true);
                                       return root;
                                     },
                                     1000, 700};
  zarn::WindowA11y w;
  zarn::A11yPending pending;

  // The state and the text measurer must be in place before settle() runs the first turn. `wake`
  // can do nothing here because ask() calls a11y_wake itself after each request.
  Window() {
    d.state = new_demo_state();
    d.rt.build.text = &zarn::test::inter();
    w.state = zarn::kA11yFresh;
    w.send = [](zarn::A11yTreeUpdate) {};
    pending.wake = [] {};
    zarn::a11y_bridge_activated(pending);
    settle();
  }
  // Runs turns until one returns false, then one more. The bound of 60 keeps a view that never
  // comes to rest from hanging the test; reaching it reports nothing, so the checks that follow
  // have to notice.
  void settle() {
    for (int i = 0; i < 60 && d.turn(); ++i) {
    }
    d.turn();
  }
  // The record belongs to the runtime's current build. Look it up again after a settle() instead
  // of keeping the pointer.
  const zarn::ElementRecord* el(const std::string& key) const {
    for (const zarn::ElementRecord& r : d.rt.build.elements)
      if (r.key() && *r.key() == key) return &r;
    return nullptr;
  }
  // An unknown key fails the test but does not stop it, since a gtest ASSERT cannot be used in a
  // function that returns a value; the caller goes on with id 0.
  uint64_t id(const std::string& key) const {
    const zarn::ElementRecord* r = el(key);
    EXPECT_NE(r, nullptr) << "no element " << key;
    return r ? zarn::a11y_element_node_id(r->node_id) : 0;
  }
  // The reader's request, delivered in the next turns; whether the bridge queued it.
  bool ask(A action, uint64_t target, zarn::A11yRequestData data) {
    zarn::a11y_bridge_request(pending, {action, target, std::move(data)});
    // The answer is taken before the turns run, so true means the request was queued, not that the
    // edit landed. Check the state afterwards for that.
    const bool queued = zarn::a11y_wake(d.rt, w, pending, "Vantorell Zadevid");
    settle();
    return queued;
  }
  std::string search() const { return std::string(d.state.search.text.view()); }
  std::string count() const {
    const zarn::ElementRecord* r = el("count");
    return r && r->text.get() ? r->text.get()->text : std::string();
  }
  // Gives the focused element's key path, not its bare key, so compare it with a record's
  // `key_path`. Empty when nothing has the focus.
  std::string focused() const {
    const std::string* f = zarn::focused_key(d.rt.input.focus);
    return f ? *f : std::string();
  }
};

TEST(AppReaderEdits, SetValueFillsTheSearchFieldAndTheListFollows) {
  Window win;
  ASSERT_NE(win.el("search-input"), nullptr);
  // The unfiltered count is pinned first, so that "All (1)" below can only come from the filter.
  ASSERT_EQ(win.count(), "All (5)");
  const uint64_t field = win.id("search-input");

  EXPECT_TRUE(win.ask(A::SetValue, field, std::string("logs")));
  EXPECT_EQ(win.search(), "logs");
  EXPECT_EQ(win.count(), "All (1)") << "the list filters by what the reader set";
  // The session ids are still read from the state after filtering: the row leaves the view while
  // the session stays in the list.
  EXPECT_NE(win.el("session-" + win.d.state.sessions[1].id), nullptr);
  EXPECT_EQ(win.el("session-" + win.d.state.sessions[0].id), nullptr);
  EXPECT_EQ(win.focused(), win.el("search-input")->key_path) << "the field took the focus first";

  // A second value replaces the whole text; a replacement then goes over the selection.
  EXPECT_TRUE(win.ask(A::SetValue, field, std::string("pairing")));
  EXPECT_EQ(win.search(), "pairing");
  // The positions name the node after the field's own, `field + 1`, with an offset into its text.
  // The first becomes the anchor and the second the caret: 0 to 4 covers "pair" of "pairing", so
  // putting "fix" over it leaves "fixing".
  EXPECT_TRUE(win.ask(A::SetTextSelection, field, zarn::A11yTextSelectionData{{field + 1, 0}, {field + 1, 4}}));
  EXPECT_EQ(win.d.state.search.anchor, 0u);
  EXPECT_EQ(win.d.state.search.caret, 4u);
  EXPECT_TRUE(win.ask(A::ReplaceSelectedText, field, std::string("fix")));
  EXPECT_EQ(win.search(), "fixing");
  EXPECT_EQ(win.count(), "All (0)");

  // A line break from the reader does not get into the single-line field.
  EXPECT_TRUE(win.ask(A::SetValue, field, std::string("error\nlogs")));
  EXPECT_EQ(win.search().find('\n'), std::string::npos) << win.search();
}

TEST(AppReaderEdits, AValueForALabelAButtonOrADisabledFieldIsRefusedAndTheSearchKept) {
  Window win;
  // Gives the refused edits below a text and a focus they could disturb.
  ASSERT_TRUE(win.ask(A::SetValue, win.id("search-input"), std::string("logs")));
  const std::string focus = win.focused();
  for (const char* key : {"count", "tab-agents"}) {
    EXPECT_FALSE(win.ask(A::SetValue, win.id(key), std::string("zebra"))) << key;
    EXPECT_FALSE(win.ask(A::ReplaceSelectedText, win.id(key), std::string("zebra"))) << key;
    EXPECT_EQ(win.search(), "logs") << key;
    EXPECT_EQ(win.focused(), focus) << key;
  }

  win.field_disabled = true;
  // The flag is a plain bool that only the view lambda reads, so a rebuild has to be asked for
  // before the field turns disabled.
  win.d.rt.rebuild_needed = true;
  win.settle();
  EXPECT_FALSE(win.ask(A::SetValue, win.id("search-input"), std::string("zebra")));
  EXPECT_FALSE(win.ask(A::SetTextSelection, win.id("search-input"), zarn::A11yTextSelectionData{}));
  EXPECT_EQ(win.search(), "logs");
}

}  // namespace
}  // namespace vantorell::app_a11y_edit_test

namespace vantorell::app_a11y_edit_test {
namespace {

// The nodes of the updates sent since the last look, by id, the latest kept.
struct Sent {
  std::vector<zarn::A11yTreeUpdate> updates;
  const zarn::A11yNode* node(uint64_t id) const {
    const zarn::A11yNode* found = nullptr;
    // No early exit: a node sent again in a later update replaces the earlier find. The pointer
    // leads into `updates`, so clearing them ends it.
    for (const auto& u : updates)
      for (const auto& [i, n] : u.nodes)
        if (i == id) found = &n;
    return found;
  }
};

TEST(AppReaderEdits, ASelectionMadeInTheFieldGoesToTheReaderWithTheFieldsNode) {
  Window win;
  Sent sent;
  win.w.send = [&sent](zarn::A11yTreeUpdate u) { sent.updates.push_back(std::move(u)); };
  const uint64_t field = win.id("search-input");
  ASSERT_TRUE(win.ask(A::SetValue, field, std::string("abcd")));
  zarn::build_a11y_tree(win.d.rt, win.w);
  // Drops the updates that carried the typed text; otherwise an older copy of the field's node
  // could be found below.
  sent.updates.clear();
  // Only the selection moves: the text, the node's own properties and its runs stay.
  ASSERT_TRUE(win.ask(A::SetTextSelection, field, zarn::A11yTextSelectionData{{field + 1, 1}, {field + 1, 3}}));
  zarn::build_a11y_tree(win.d.rt, win.w);
  const zarn::A11yNode* n = sent.node(field);
  ASSERT_NE(n, nullptr) << "the field's node went again";
  ASSERT_TRUE(n->text_selection.has_value());
  EXPECT_EQ(n->text_selection->first, (zarn::A11yTextPosition{field + 1, 1}));
  EXPECT_EQ(n->text_selection->second, (zarn::A11yTextPosition{field + 1, 3}));
}

TEST(AppReaderEdits, TheFieldsMenuIsAMenuForTheReaderAndItsClickOnAnItemPicksIt) {
  Window win;
  Sent sent;
  win.w.send = [&sent](zarn::A11yTreeUpdate u) { sent.updates.push_back(std::move(u)); };
  const uint64_t field = win.id("search-input");
  ASSERT_TRUE(win.ask(A::SetValue, field, std::string("abcd")));
  // The key goes to the focused field: SetValue has just given it the focus.
  win.d.queue(zarn::interaction::KeyStroke{zarn::KeyEvent{zarn::key::ContextMenu{}, {}}, false, false, false});
  win.settle();
  ASSERT_NE(zarn::popup_menu_open(zarn::runtime_popup_view(win.d.rt)), nullptr) << "the menu key opened the menu";
  zarn::build_a11y_tree(win.d.rt, win.w);
  const zarn::A11yNode* root = sent.node(zarn::kA11yRootId);
  const zarn::A11yNode* menu = sent.node(zarn::kA11yMenuId);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(std::find(root->children.begin(), root->children.end(), zarn::kA11yMenuId), root->children.end());
  EXPECT_EQ(menu->role, zarn::A11yRole::Menu);
  ASSERT_EQ(menu->children.size(), 4u);
  // The bool says whether the item is enabled. Cut and Copy are off because nothing is selected
  // yet.
  const std::vector<std::pair<std::string, bool>> want = {{"Cut", false}, {"Copy", false}, {"Paste", true}, {"Select All", true}};
  for (size_t k = 0; k < want.size(); ++k) {
    const zarn::A11yNode* item = sent.node(menu->children[k]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role, zarn::A11yRole::MenuItem);
    EXPECT_EQ(item->label, want[k].first);
    // Both signs must agree: an enabled item has no disabled flag and offers a click, a disabled
    // one the reverse.
    EXPECT_EQ((item->flags & zarn::kA11yDisabled) == 0, want[k].second) << want[k].first;
    EXPECT_EQ((item->actions & zarn::kA11yClick) != 0, want[k].second) << want[k].first;
  }
  EXPECT_EQ(sent.updates.back().focus, zarn::kA11yMenuId) << "with nothing highlighted the menu has the focus";

  // A disabled item, or an item id while no menu shows, is refused like any low id.
  EXPECT_FALSE(win.ask(A::Click, menu->children[0], std::monostate{}));
  ASSERT_NE(win.d.rt.popup_menus.open, nullptr) << "the refused click left the menu open";
  // Index 3 is Select All; picking it closes the menu and selects "abcd" from 0 to 4.
  EXPECT_TRUE(win.ask(A::Click, menu->children[3], std::monostate{}));
  EXPECT_EQ(win.d.rt.popup_menus.open, nullptr);
  EXPECT_EQ(win.d.state.search.anchor, 0u);
  EXPECT_EQ(win.d.state.search.caret, 4u) << "Select All selected the field's text";
  EXPECT_FALSE(win.ask(A::Click, zarn::kA11yMenuItemBase + 3, std::monostate{}));
  // The closed menu reaches the reader only with a new tree, so build it before looking at the
  // last update's focus.
  zarn::build_a11y_tree(win.d.rt, win.w);
  EXPECT_EQ(sent.updates.back().focus, field) << "the focus is back in the field";
}

}  // namespace
}  // namespace vantorell::app_a11y_edit_test
