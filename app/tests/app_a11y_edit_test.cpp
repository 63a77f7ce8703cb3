// A screen reader's edits of the window's search field, delivered through the frame turn of a
// runtime on the application's own state and view: they land in the state's search buffer, and
// the sessions list follows it; edits aimed at anything but an enabled field are refused.
#include <gtest/gtest.h>

#include <string>

#include "app/src/demo/scenes.h"
#include "app/src/view/root_view.h"
#include "zarn/src/a11y/pending.h"
#include "zarn/src/a11y/requests.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/a11y/view.h"
#include "zarn/src/a11y/walk.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/runtime/input/focus_state.h"
#include "zarn/tests/inter_text.h"
#include "zarn/tests/turn_fixture.h"

namespace vantorell::app_a11y_edit_test {
namespace {

using A = zarn::A11yBridgeAction;

// The element keyed `key` in the tree, for a test to change what the view built.
zarn::El* find_mut(zarn::El& e, const std::string& key) {
  if (e.key && *e.key == key) return &e;
  for (zarn::El& c : e.children)
    if (zarn::El* f = find_mut(c, key)) return f;
  return nullptr;
}

struct Window {
  bool field_disabled = false;
  zarn::test::TurnDriver<AppState> d{[this](AppState& s) {
                                       zarn::El root = app_view(s);
                                       if (zarn::El* f = field_disabled ? find_mut(root, "search-input") : nullptr)
                                         *f = zarn::el_disabled(std::move(*f), true);
                                       return root;
                                     },
                                     1000, 700};
  zarn::WindowA11y w;
  zarn::A11yPending pending;

  Window() {
    d.state = new_demo_state();
    d.rt.build.text = &zarn::test::inter();
    w.state = zarn::kA11yFresh;
    w.send = [](zarn::A11yTreeUpdate) {};
    pending.wake = [] {};
    zarn::a11y_bridge_activated(pending);
    settle();
  }
  void settle() {
    for (int i = 0; i < 60 && d.turn(); ++i) {
    }
    d.turn();
  }
  const zarn::ElementRecord* el(const std::string& key) const {
    for (const zarn::ElementRecord& r : d.rt.build.elements)
      if (r.key && *r.key == key) return &r;
    return nullptr;
  }
  uint64_t id(const std::string& key) const {
    const zarn::ElementRecord* r = el(key);
    EXPECT_NE(r, nullptr) << "no element " << key;
    return r ? zarn::a11y_element_node_id(r->node_id) : 0;
  }
  // The reader's request, delivered in the next turns; whether the bridge queued it.
  bool ask(A action, uint64_t target, zarn::A11yRequestData data) {
    zarn::a11y_bridge_request(pending, {action, target, std::move(data)});
    const bool queued = zarn::a11y_wake(d.rt, w, pending, "Vantorell Zadevid");
    settle();
    return queued;
  }
  std::string search() const { return std::string(d.state.search.text.view()); }
  std::string count() const {
    const zarn::ElementRecord* r = el("count");
    return r && r->text.get() ? r->text.get()->text : std::string();
  }
  std::string focused() const {
    const std::string* f = zarn::focused_key(d.rt.input.focus);
    return f ? *f : std::string();
  }
};

TEST(AppReaderEdits, SetValueFillsTheSearchFieldAndTheListFollows) {
  Window win;
  ASSERT_NE(win.el("search-input"), nullptr);
  ASSERT_EQ(win.count(), "All (5)");
  const uint64_t field = win.id("search-input");

  EXPECT_TRUE(win.ask(A::SetValue, field, std::string("logs")));
  EXPECT_EQ(win.search(), "logs");
  EXPECT_EQ(win.count(), "All (1)") << "the list filters by what the reader set";
  EXPECT_NE(win.el("session-" + win.d.state.sessions[1].id), nullptr);
  EXPECT_EQ(win.el("session-" + win.d.state.sessions[0].id), nullptr);
  EXPECT_EQ(win.focused(), win.el("search-input")->key_path) << "the field took the focus first";

  // A second value replaces the whole text; a replacement then goes over the selection.
  EXPECT_TRUE(win.ask(A::SetValue, field, std::string("pairing")));
  EXPECT_EQ(win.search(), "pairing");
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
  ASSERT_TRUE(win.ask(A::SetValue, win.id("search-input"), std::string("logs")));
  const std::string focus = win.focused();
  for (const char* key : {"count", "tab-agents"}) {
    EXPECT_FALSE(win.ask(A::SetValue, win.id(key), std::string("zebra"))) << key;
    EXPECT_FALSE(win.ask(A::ReplaceSelectedText, win.id(key), std::string("zebra"))) << key;
    EXPECT_EQ(win.search(), "logs") << key;
    EXPECT_EQ(win.focused(), focus) << key;
  }

  win.field_disabled = true;
  win.d.rt.rebuild_needed = true;
  win.settle();
  EXPECT_FALSE(win.ask(A::SetValue, win.id("search-input"), std::string("zebra")));
  EXPECT_FALSE(win.ask(A::SetTextSelection, win.id("search-input"), zarn::A11yTextSelectionData{}));
  EXPECT_EQ(win.search(), "logs");
}

}  // namespace
}  // namespace vantorell::app_a11y_edit_test
