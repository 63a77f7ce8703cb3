// What the accessibility tree tells beyond roles and labels, on views driven through the frame
// turn: names and descriptions from other elements, disclosures, value ranges, selected items,
// live regions, set positions and sorting, the bridge's relations, and announcements through
// the window's status node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inter_text.h"
#include "turn_fixture.h"
#include "zarn/src/a11y/dump.h"
#include "zarn/src/a11y/emit.h"
#include "zarn/src/a11y/key_refs.h"
#include "zarn/src/a11y/requests.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/look_builders.h"

namespace zarn::test::a11y_props_test {
namespace {

using nlohmann::json;

// Builds one fixed view through a turn driver and reads back the accessibility nodes made from it.
// The view's handlers write into a state value the driver holds, and Tree joins that driver to the
// window's accessibility record and a list of the updates sent. Tests dump a node, decide a bridge
// request or queue a press, and let turns run until the view is quiet before they read again.
// Updates reach the list once the window has been activated, so the announcement test does that
// first.
struct Seen {
  int toggles = 0;
  int steps = 0;
  bool open = false;
  std::vector<std::string> say;  // what the button announces, one per press
};

El text_el(std::string s) { return text_from_string(std::move(s)); }

El view(Seen& s) {
  El email = el_labelled_by(el_role(keyed(sized(120, 20), "email-box"), "group"), "email-label");
  El send = el_focusable(el_role(el_label(keyed(sized(80, 24), "send"), "Send"), "button"), true);
  send = el_described_by(std::move(send), "hint");
  send = on(std::move(send), &ElHandlers::on_press, [&s](Cx& cx, const Interaction&) {
    if (s.say.empty()) return;
    cx.effects.announcement = Announcement{s.say.front(), 0};
    s.say.erase(s.say.begin());
  });
  El more = el_focusable(el_role(el_label(keyed(sized(80, 24), "more"), "More"), "button"), true);
  more = el_expanded(on(std::move(more), &ElHandlers::on_press, [&s](Cx&, const Interaction&) {
                       ++s.toggles;
                       s.open = !s.open;
                     }),
                     s.open);
  El volume = el_focusable(el_role(keyed(sized(60, 20), "volume"), "slider"), true);
  volume = el_value_steps(std::move(volume), [&s](Cx&, int32_t n) { s.steps += n; });
  StateExtra range;
  range.range = A11yRange{5, 0, 10, 1};
  volume = el_accessibility(std::move(volume), std::move(range));
  std::vector<El> tabs;
  for (int i = 0; i < 2; ++i) {
    El tab = el_role(el_label(keyed(sized(40, 20), "tab-" + std::to_string(i)), i ? "Two" : "One"), "tab");
    tabs.push_back(el_selected(el_focusable(std::move(tab), true), i == 0));
  }
  El strip = el_focus_group(el_role(keyed(column(std::move(tabs)), "tabs"), "tablist"), true);
  El news = el_live(el_role(keyed(text_el("3 new"), "news"), "text"), LiveSetting::Assertive);
  StateExtra third;
  // Place 3 in a set of 5: the row itself reports the 3, and the list around it the 5.
  third.position_in_set = std::array<uint64_t, 2>{3, 5};
  third.sort = A11ySort::Descending;
  El row = el_accessibility(el_role(keyed(text_el("Third"), "third"), "listitem"), third);
  El list = el_role(keyed(column({std::move(row)}), "list"), "list");
  return keyed(column({keyed(text_el("Email"), "email-label"), std::move(email), keyed(text_el("We'll send a code"), "hint"),
                       std::move(send), std::move(more), std::move(volume), std::move(strip), std::move(news),
                       std::move(list)}),
               "root");
}

// The send callback holds this object's address, so a copied or moved Tree would still push
// updates into the first one's list. Keep it a local that stays put.
struct Tree {
  TurnDriver<Seen> d{[](Seen& st) { return view(st); }};
  WindowA11y w;
  std::vector<A11yTreeUpdate> sent;

  Tree() {
    d.rt.build.text = &inter();
    w.state = kA11yFresh;
    w.send = [this](A11yTreeUpdate u) { sent.push_back(std::move(u)); };
    settle();
  }
  // Runs turns while the driver reports more work, 60 at most so that a view that never rests
  // can't hang the test, and then one more.
  void settle() {
    for (int i = 0; i < 60 && d.turn(); ++i) {
    }
    d.turn();
  }
  const ElementRecord& el(const std::string& key) const {
    for (const ElementRecord& r : d.rt.build.elements)
      if (r.key() && *r.key() == key) return r;
    // The function returns a reference, so a miss needs an object that outlives the call. The
    // failure is recorded without stopping the test, which goes on with the empty record.
    static ElementRecord none;
    ADD_FAILURE() << "no element " << key;
    return none;
  }
  uint64_t id(const std::string& key) const { return a11y_element_node_id(el(key).node_id); }
  A11yTreeUpdate full() { return a11y_full_update(a11y_view_of(d.rt), "App"); }
  const A11yNode& node(const A11yTreeUpdate& u, uint64_t id) const {
    for (const auto& [k, n] : u.nodes)
      if (k == id) return n;
    static A11yNode none;
    ADD_FAILURE() << "no node " << id;
    return none;
  }
  json dump_of(const std::string& key) {
    const A11yTreeUpdate u = full();
    std::optional<json> j = a11y_dump_node(a11y_dump_context(u, false), id(key), false, 0, 0);
    if (!j) return nullptr;
    j->erase("bounds");
    return *j;
  }
  bool press(const std::string& key) {
    d.queue(interaction::Press{el(key).key_path, 0, 0});
    settle();
    return true;
  }
  // Decides what the request would become without queueing it, so no handler runs. A refused
  // request gives nullopt; a caller that wants the effect pushes the result and settles.
  std::optional<Interaction> request(A11yBridgeAction action, const std::string& key, A11yRequestData data = {}) {
    return a11y_request_decide(a11y_view_of(d.rt), A11yBridgeRequest{action, id(key), std::move(data)});
  }
};

TEST(A11yKeyReferences, AReferenceNamesAnElementByItsKeyAndItsAncestorsKeys) {
  struct Case {
    const char* ref;
    const char* path;
    std::optional<std::string> own;
    bool want;
  };
  // The element's own key must equal the reference's last part, and the parts before it must match
  // the nearest keyed ancestors. Segments such as #3 are passed over: list/#3/row/#1/name reads as
  // list/row/name, which ends in row/name. A reference longer than that path fails, and so does an
  // element without a key even when its path ends in the same word.
  const Case cases[] = {
      {"row/name", "list/#3/row/#1/name", "name", true},
      {"row/name", "list/other/name", "name", false},
      {"name", "list/other/name", "name", true},
      {"list/row/name", "list/#3/row/#1/name", "name", true},
      {"box/list/row/name", "list/#3/row/#1/name", "name", false},
      {"name", "list/#3/name", std::nullopt, false},
      {"row/title", "list/row/name", "name", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_reference_matches(c.ref, c.path, c.own), c.want) << c.ref << " against " << c.path;
}

TEST(A11yProperties, NamesDescriptionsAndRelationsComeFromTheElementsTheyReference) {
  Tree t;
  // The view gives this box no label of its own, so the name Email comes from the text it
  // references. Comparing the whole node also shows that it has no actions or states.
  EXPECT_EQ(t.dump_of("email-box"), (json{{"key", "email-box"}, {"name", "Email"}, {"role", "group"}}));
  const json send = t.dump_of("send");
  EXPECT_EQ(send["description"], "We'll send a code");
  const A11yTreeUpdate u = t.full();
  EXPECT_EQ(t.node(u, t.id("email-box")).labelled_by, t.id("email-label"));
  EXPECT_EQ(t.node(u, t.id("send")).described_by, t.id("hint"));
}

TEST(A11yProperties, ADisclosureTellsWhetherItIsOpenAndExpandsThroughItsPress) {
  Tree t;
  json more = t.dump_of("more");
  EXPECT_EQ(more["states"], json({"collapsed"}));
  EXPECT_EQ(more["actions"], json({"click", "focus", "expand"}));
  EXPECT_FALSE(t.request(A11yBridgeAction::Collapse, "more").has_value()) << "already collapsed";
  std::optional<Interaction> expand = t.request(A11yBridgeAction::Expand, "more");
  ASSERT_TRUE(expand.has_value());
  push_interaction(t.d.rt.input.interactions, std::move(*expand));
  t.settle();
  EXPECT_EQ(t.d.state.toggles, 1);
  more = t.dump_of("more");
  EXPECT_EQ(more["states"], json({"expanded"}));
  EXPECT_EQ(more["actions"], json({"click", "focus", "collapse"}));
  EXPECT_FALSE(t.request(A11yBridgeAction::Expand, "more").has_value());
}

TEST(A11yProperties, ASteppedRangeTakesANumberAsWholeSteps) {
  Tree t;
  const json volume = t.dump_of("volume");
  EXPECT_EQ(volume["range"], json({5.0, 0.0, 10.0, 1.0}));
  EXPECT_EQ(volume["actions"], json({"focus", "increment", "decrement", "set-value"}));
  struct Case {
    double value;
    std::optional<int32_t> steps;
  };
  // The new number is clamped to the range and its distance from 5 counted in steps of 1: 100
  // becomes 10 and gives 5, -3 becomes 0 and gives -5, 6.4 gives 1. At 5 there is no distance, so
  // no step comes out. Nothing is queued, so every case starts from 5.
  for (const Case& c : {Case{8, 3}, Case{5, std::nullopt}, Case{100, 5}, Case{-3, -5}, Case{6.4, 1}}) {
    std::optional<Interaction> i = t.request(A11yBridgeAction::SetValue, "volume", c.value);
    const auto* a = i ? std::get_if<interaction::AccessibilityAction>(&i->value) : nullptr;
    const auto* step = a ? std::get_if<a11y_action::Step>(&a->action) : nullptr;
    EXPECT_EQ(step ? std::optional<int32_t>(step->count) : std::nullopt, c.steps) << c.value;
  }
}

TEST(A11yProperties, SelectedItemsLiveRegionsAndSetPlaces) {
  Tree t;
  EXPECT_EQ(t.dump_of("tab-0")["states"], json({"selected"}));
  EXPECT_EQ(t.dump_of("tab-1")["states"], json({"unselected"})) << "an item of a focus group that is not chosen";
  EXPECT_EQ(t.dump_of("news")["states"], json({"live-assertive"}));
  const json third = t.dump_of("third");
  EXPECT_EQ(third["position"], 3);
  EXPECT_EQ(third["sort"], "descending");
  EXPECT_EQ(t.dump_of("list")["setSize"], 5) << "the set size a child declares goes to its parent";
}

// Updates carry nodes that changed, so saying the same words twice needs a different label the
// second time. The third press clears the label, which is a change too.
TEST(A11yAnnouncements, EachAnnouncementChangesTheStatusNodeEvenWithTheSameWords) {
  Tree t;
  t.d.state.say = {"Connected", "Connected", "  "};
  build_a11y_tree(t.d.rt, t.w);  // the host's first step finds the bridge
  a11y_activate(t.w, "App");
  build_a11y_tree(t.d.rt, t.w);
  ASSERT_EQ(t.sent.size(), 1u);
  EXPECT_FALSE(t.node(t.sent[0], kA11yStatusId).label.has_value());

  std::vector<std::optional<std::string>> labels;
  for (int i = 0; i < 3; ++i) {
    t.press("send");
    build_a11y_tree(t.d.rt, t.w);
    // Points into the newest update, so it is good only until the next one is pushed; the label is
    // copied out within the same round.
    const A11yNode* status = nullptr;
    for (const auto& [k, n] : t.sent.back().nodes)
      if (k == kA11yStatusId) status = &n;
    ASSERT_NE(status, nullptr) << "announcement " << i << " sent the status node";
    EXPECT_EQ(status->live, A11yLive::Polite);
    labels.push_back(status->label);
  }
  EXPECT_EQ(labels[0], "Connected");
  // The repeated words get a few bytes added at the end, enough to make this label differ from the
  // one before.
  EXPECT_EQ(labels[1], "Connected\xE2\x80\x8B");
  EXPECT_EQ(labels[2], std::nullopt) << "words of only spaces say nothing";
}

}  // namespace
}  // namespace zarn::test::a11y_props_test
