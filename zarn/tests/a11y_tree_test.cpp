// The accessibility tree of views driven through the frame turn: roles, names, states, bounds
// and actions of the nodes, what each update sends, and the bridge's action requests turned
// into interactions (or refused) and delivered in the next turn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "inter_text.h"
#include "turn_fixture.h"
#include "zarn/src/a11y/dump.h"
#include "zarn/src/a11y/emit.h"
#include "zarn/src/a11y/requests.h"
#include "zarn/src/a11y/roles.h"
#include "zarn/src/a11y/text_runs.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/tests/interaction_names.h"

namespace zarn::test::a11y_tree_test {
namespace {

using nlohmann::json;

// Drives a sample view through frame turns and checks the accessibility nodes made from it, the
// updates sent and the requests that come back. Tree settles the view and offers it as a JSON dump
// or for deciding requests. Updates flow once a11y_activate has run: build_a11y_tree then hands
// what changed to the send callback. Requests go the other way, from a node id to an interaction
// that a later turn delivers to the handlers, whose counts the tests read. A change written
// straight into the state needs rebuild_needed set before settling.
struct Seen {
  int presses = 0;
  int links = 0;
  int steps = 0;
  std::string label = "Pair";
  bool modal = false;
};

El text_el(std::string s) { return text_from_string(std::move(s)); }

// The handler keeps the pointer, so the state must outlive the element. The pair, off and ok
// buttons share one press counter, which is how a single count can show that the disabled button's
// click never arrived.
El button(std::string key, std::string label, Seen* s) {
  El e = el_focusable(keyed(sized(80, 24), std::move(key)), true);
  e = el_role(std::move(e), "button");
  e = el_label(std::move(e), std::move(label));
  return on(std::move(e), &ElHandlers::on_press, [s](Cx&, const Interaction&) { ++s->presses; });
}

El view(Seen& s) {
  El secure = keyed(text_el("hunter2"), "secret");
  // Marked as secret text: the dumped node has a key and a role but no name, so the words don't
  // appear in the tree.
  secure.text.mut().secure = 1;
  El stepper = el_focusable(keyed(sized(40, 20), "stepper"), true);
  stepper = el_role(std::move(stepper), "slider");
  stepper = el_value_steps(std::move(stepper), [&s](Cx&, int32_t n) { s.steps += n; });
  El terms = keyed(text_el("Read the terms"), "terms");
  // The range is half open in the text: 9 to 14 of "Read the terms" is the word "terms", which
  // becomes the link node's name.
  terms.text.mut().extras.mut().links.push_back(TextLink{std::nullopt, "https://example.org/terms", {9, 14}});
  terms = on(std::move(terms), &ElHandlers::on_link, [&s](Cx&, const Interaction&) { ++s.links; });
  std::vector<El> kids = {keyed(text_el("Zadevid this computer"), "title"), std::move(terms),
                          keyed(el_selectable(text_el("MNPQ-RSTV"), true), "code"), button("pair", s.label, &s),
                          el_disabled(button("off", "Later", &s), true), std::move(secure), std::move(stepper),
                          el_role(keyed(sized(10, 10), "decor"), "none")};
  // The sheet is added beside the other elements, which stay in the view. A test can therefore
  // still look up the id of pair while the sheet, modal through its dismiss handler, shuts it out.
  if (s.modal) {
    El sheet = keyed(column({button("ok", "OK", &s)}), "sheet");
    sheet.handlers.mut().dismiss = DismissHandler{Handler::make([](Cx&, const Interaction&) {}), 0, false};
    kids.push_back(std::move(sheet));
  }
  return keyed(column(std::move(kids)), "root");
}

struct Tree {
  Seen* s = nullptr;
  TurnDriver<Seen> d{[](Seen& st) { return view(st); }};
  WindowA11y w;
  std::vector<A11yTreeUpdate> sent;

  Tree() {
    d.rt.build.text = &inter();
    w.state = kA11yFresh;
    w.send = [this](A11yTreeUpdate u) { sent.push_back(std::move(u)); };
    settle();
  }
  void settle() {
    for (int i = 0; i < 60 && d.turn(); ++i) {
    }
    d.turn();
  }
  const ElementRecord& el(const std::string& key) const {
    for (const ElementRecord& r : d.rt.build.elements)
      if (r.key() && *r.key() == key) return r;
    static ElementRecord none;
    ADD_FAILURE() << "no element " << key;
    return none;
  }
  uint64_t id(const std::string& key) const { return a11y_element_node_id(el(key).node_id); }
  json dump() { return a11y_dump_update(a11y_full_update(a11y_view_of(d.rt), "Vantorell Zadevid")); }
};

// Searches depth first, parent before children, and returns a copy of the first match, or JSON
// null. The node must be an object, as value() throws on anything else; the empty default covers
// nodes without a key.
json child_with_key(const json& node, const std::string& key) {
  if (node.value("key", "") == key) return node;
  if (node.contains("children"))
    for (const json& c : node["children"])
      if (json f = child_with_key(c, key); !f.is_null()) return f;
  return nullptr;
}

TEST(A11yRoles, RoleNamesAndFactsDecideTheNode) {
  struct Case {
    const char* role;
    A11yRoleFacts facts;
    std::optional<A11yRole> want;
  };
  A11yRoleFacts field, secure_field, pressable, keyed_facts, interactive, text_facts, modal_facts, default_facts;
  field.editable = true;
  secure_field.editable = secure_field.secure = true;
  pressable.pointer_interactive = pressable.focusable = true;
  keyed_facts.keyed = true;
  interactive.pointer_interactive = true;
  text_facts.shows_text = true;
  modal_facts.modal = modal_facts.pointer_interactive = modal_facts.focusable = true;
  default_facts.is_default = true;
  // What an element does can outweigh its role name: an editable button is a text input, and with
  // secure added the name "anything" gives a password field. A name whose facts are missing falls
  // back: textbox with just a key is a group, searchbox with nothing makes no node. The name none
  // wins over a pressable element, and modal turns group into a dialog but leaves custom, which
  // can also be pressed, a button.
  const Case cases[] = {
      {"button", field, A11yRole::TextInput},
      {"searchbox", field, A11yRole::SearchInput},
      {"anything", secure_field, A11yRole::PasswordInput},
      {"searchbox", {}, std::nullopt},
      {"textbox", keyed_facts, A11yRole::Group},
      {"icon", {}, std::nullopt},
      {"icon", keyed_facts, A11yRole::Image},
      {"separator", {}, std::nullopt},
      {"separator", interactive, A11yRole::Splitter},
      {"button", default_facts, A11yRole::DefaultButton},
      {"sidebar-toggle", {}, A11yRole::Button},
      {"section-header", {}, A11yRole::Heading},
      {"Button", pressable, A11yRole::Button},
      {"custom", interactive, A11yRole::Group},
      {"custom", text_facts, A11yRole::Label},
      {"", {}, A11yRole::Group},
      {"group", {}, std::nullopt},
      {"group", modal_facts, A11yRole::Dialog},
      {"custom", modal_facts, A11yRole::Button},
      {"none", pressable, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(a11y_role_for_element(c.role, c.facts), c.want) << "role name \"" << c.role << "\"";
}

TEST(A11yTree, TheViewsNodesCarryRolesNamesStatesBoundsAndActions) {
  Tree t;
  const json root = t.dump();
  ASSERT_TRUE(root.is_object());
  EXPECT_EQ(root["role"], "window");
  EXPECT_EQ(root["name"], "Vantorell Zadevid");
  struct Want {
    const char* key;
    json node;
  };
  // Nodes are compared whole, so a missing entry counts as much as a present one. The disabled
  // button has no actions, the secret text no name, and the stepper no set-value, since it steps
  // but declares no range.
  const Want wants[] = {
      {"title", {{"key", "title"}, {"name", "Zadevid this computer"}, {"role", "label"}}},
      {"pair", {{"actions", {"click", "focus"}}, {"key", "pair"}, {"name", "Pair"}, {"role", "button"}}},
      {"off", {{"key", "off"}, {"name", "Later"}, {"role", "button"}, {"states", {"disabled"}}}},
      {"secret", {{"key", "secret"}, {"role", "label"}}},
      {"stepper", {{"actions", {"focus", "increment", "decrement"}}, {"key", "stepper"}, {"role", "slider"}}},
  };
  for (const Want& w : wants) {
    json got = child_with_key(root, w.key);
    ASSERT_TRUE(got.is_object()) << w.key;
    EXPECT_TRUE(got.contains("bounds")) << w.key;
    got.erase("bounds");
    EXPECT_EQ(got, w.node) << w.key;
  }
  EXPECT_TRUE(child_with_key(root, "decor").is_null()) << "role none makes no node";
  // A link inside a text has no element key of its own, so its address serves as the node's key.
  json link = child_with_key(root, "https://example.org/terms");
  ASSERT_TRUE(link.is_object()) << root.dump(1);
  link.erase("bounds");
  EXPECT_EQ(link, (json{{"actions", {"click"}},
                        {"key", "https://example.org/terms"},
                        {"name", "terms"},
                        {"role", "link"},
                        {"url", "https://example.org/terms"}}));
  const json pair = child_with_key(root, "pair");
  EXPECT_EQ(pair["bounds"][2], 80.0);
  EXPECT_EQ(pair["bounds"][3], 24.0);
  const json last = root["children"].back();
  EXPECT_EQ(last, (json{{"bounds", {0.0, 0.0, 1.0, 1.0}}, {"role", "status"}, {"states", {"live-polite"}}}));
}

TEST(A11yTree, SelectableTextReadsLineByLineAndCharacterByCharacter) {
  Tree t;
  // Text runs appear in a context made with true, which is why this test builds its own and
  // doesn't go through dump().
  const A11yTreeUpdate u = a11y_full_update(a11y_view_of(t.d.rt), "Vantorell Zadevid");
  const A11yDumpContext with_runs = a11y_dump_context(u, true);
  const std::optional<json> code = a11y_dump_node(with_runs, t.id("code"), false, 0, 0);
  ASSERT_TRUE(code.has_value());
  ASSERT_TRUE(code->contains("children")) << code->dump(1);
  const json run = (*code)["children"][0];
  EXPECT_EQ(run["role"], "text-run");
  EXPECT_EQ(run["value"], "MNPQ-RSTV");
  EXPECT_EQ(run["chars"], 9);
  EXPECT_EQ(run["bounds"][1], (*code)["bounds"][1]);
  EXPECT_FALSE(child_with_key(t.dump(), "code").contains("children")) << "the tooling's tree leaves runs out";
  EXPECT_FALSE(a11y_dump_node(with_runs, t.id("title"), false, 0, 0)->contains("children")) << "a plain label has none";
}

TEST(A11yTree, UpdatesSendEverythingFirstThenOnlyWhatChanged) {
  Tree t;
  build_a11y_tree(t.d.rt, t.w);
  EXPECT_TRUE(t.sent.empty()) << "nothing is sent before the bridge asks for the tree";
  a11y_activate(t.w, "Vantorell Zadevid");
  build_a11y_tree(t.d.rt, t.w);
  ASSERT_EQ(t.sent.size(), 1u);
  ASSERT_TRUE(t.sent[0].tree.has_value());
  EXPECT_EQ(t.sent[0].tree->toolkit_name, "Zarn");
  const size_t all = t.sent[0].nodes.size();
  EXPECT_GE(all, 7u);

  build_a11y_tree(t.d.rt, t.w);
  build_a11y_tree(t.d.rt, t.w);
  EXPECT_EQ(t.sent.size(), 1u) << "an idle window sends nothing";

  // Focus moves without a turn, so no element is rebuilt. The update still goes out because the
  // focused id is different, and it leaves out the tree part that the first one carried.
  t.d.focus(t.el("pair").key_path);
  build_a11y_tree(t.d.rt, t.w);
  ASSERT_EQ(t.sent.size(), 2u);
  EXPECT_FALSE(t.sent[1].tree.has_value());
  EXPECT_EQ(t.sent[1].focus, t.id("pair"));

  t.d.state.label = "Pair again";
  // The label was changed from outside a handler, so this flag is what asks for a new build.
  // Without it, settling could leave the old label in place.
  t.d.rt.rebuild_needed = true;
  t.settle();
  build_a11y_tree(t.d.rt, t.w);
  ASSERT_EQ(t.sent.size(), 3u);
  std::vector<uint64_t> ids;
  for (const auto& [id, n] : t.sent[2].nodes) ids.push_back(id);
  EXPECT_EQ(ids, std::vector<uint64_t>{t.id("pair")}) << "only the relabelled button goes again";
  EXPECT_EQ(t.sent[2].nodes[0].second.label, "Pair again");
}

TEST(A11yTree, ScrollingAloneSendsOnlyTheViewportsNode) {
  // Content 400 high in a viewport of 100 leaves 300 to scroll, so the offsets 120 and 160 used
  // below are within range.
  TurnDriver<Seen> d([](Seen&) {
    return keyed(column({viewport("list", 100, column({keyed(sized(50, 400), "tall")}))}), "root");
  });
  for (int i = 0; i < 60 && d.turn(); ++i) {
  }
  d.turn();
  WindowA11y w;
  w.state = kA11yRunning;
  std::vector<A11yTreeUpdate> sent;
  w.send = [&](A11yTreeUpdate u) { sent.push_back(std::move(u)); };
  a11y_activate(w, "Vantorell Zadevid");
  build_a11y_tree(d.rt, w);
  ASSERT_EQ(sent.size(), 1u);
  const ElementRecord* list = d.find(d.rt.build.elements[1].key_path);
  ASSERT_NE(list, nullptr);
  // The offset and the painted offset are written by hand and no turn runs, so the elements stay
  // as they were and the viewport's own node is the one that can differ.
  ScrollState& state = d.rt.build.scroll.states.at(list->node_id);
  state.offset = 120;
  state.paint_memo.tag = 1;
  state.paint_memo.painted = 120;
  build_a11y_tree(d.rt, w);
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[1].nodes.size(), 1u);
  EXPECT_EQ(sent[1].nodes[0].first, a11y_element_node_id(list->node_id));
  const A11yNode& n = sent[1].nodes[0].second;
  EXPECT_EQ(n.scroll_y, 120.0);
  // Entry 5 of the transform is the vertical shift: content scrolled down by 120 is drawn 120
  // higher.
  ASSERT_TRUE(n.transform.has_value());
  EXPECT_EQ((*n.transform)[5], -120.0);
  EXPECT_FALSE(n.children.empty()) << "its children stay as the last full update sent them";

  // A reader's scroll down by item moves the list 40 px on; a point off the content's start,
  // or no number at all, stops at the start.
  const uint64_t id = a11y_element_node_id(list->node_id);
  std::optional<Interaction> down =
      a11y_request_decide(a11y_view_of(d.rt), {A11yBridgeAction::ScrollDown, id, A11yScrollUnit::Item});
  ASSERT_TRUE(down.has_value());
  state.paint_memo.tag = 0;
  d.queue(std::move(*down));
  for (int i = 0; i < 60 && d.turn(); ++i) {
  }
  EXPECT_NEAR(d.rt.build.scroll.states.at(list->node_id).offset, 160.0, 0.5);
  // NaN compares false with every number, so a plain clamp would let it through. Here x comes out
  // as 0, and the y of -50 is raised to 0.
  std::optional<Interaction> odd = a11y_request_decide(
      a11y_view_of(d.rt), {A11yBridgeAction::SetScrollOffset, id, A11yPointData{std::nan(""), -50}});
  ASSERT_TRUE(odd.has_value());
  const auto* to = std::get_if<a11y_action::SetScrollOffset>(&odd->get_if<interaction::AccessibilityAction>()->action);
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(to->x, 0.0f);
  EXPECT_EQ(to->y, 0.0f);
}

TEST(A11yTree, AVirtualListTellsItsLengthAndEachRealisedRowItsPlace) {
  TurnDriver<Seen> d([](Seen&) {
    // 1000 rows of 20 make 20000, of which the viewport shows 100, or five rows. Row r900 would
    // start at 18000, far outside, and so isn't built.
    El list = virtual_stack("list", 1000, 20, [](uint64_t) { return sized(-1, 20); });
    return keyed(column({viewport("scroll", 100, std::move(list))}), "root");
  });
  for (int i = 0; i < 60 && d.turn(); ++i) {
  }
  d.turn();
  const json root = a11y_dump_update(a11y_full_update(a11y_view_of(d.rt), "Vantorell Zadevid"));
  const json list = child_with_key(root, "list");
  ASSERT_TRUE(list.is_object()) << root.dump(1);
  EXPECT_EQ(list["setSize"], 1000);
  const json row = child_with_key(root, "r3");
  ASSERT_TRUE(row.is_object());
  // Places count from 1, so the row with index 3 is the fourth.
  EXPECT_EQ(row["position"], 4);
  EXPECT_TRUE(child_with_key(root, "r900").is_null()) << "rows out of the window have no node";
}

TEST(A11yRequests, RefusedForTheRootLowIdsUnknownDisabledAndOutsideAModal) {
  Tree t;
  // One view serves the whole table because deciding a request runs no turn. After the rebuild for
  // the modal a new one is taken, since it has to show the new elements.
  const A11yView v = a11y_view_of(t.d.rt);
  using A = A11yBridgeAction;
  struct Case {
    const char* what;
    A action;
    uint64_t target;
    A11yRequestData data;
    std::optional<std::string> want;  // the interaction's name
  };
  // 0xFFFF is just below 1 << 16, while 9999 << 16 is above it but belongs to no element. The
  // button takes a click and a focus but no increment, as it has no step handler. The label is
  // plain text, so it takes neither a value nor a selection, and it has nothing to scroll.
  const Case cases[] = {
      {"the window root", A::Click, kA11yRootId, {}, std::nullopt},
      {"an id below every element's", A::Click, 0xFFFF, {}, std::nullopt},
      {"no such element", A::Click, uint64_t(9999) << 16, {}, std::nullopt},
      {"a disabled button, click", A::Click, t.id("off"), {}, std::nullopt},
      {"a disabled button, focus", A::Focus, t.id("off"), {}, std::nullopt},
      {"a button", A::Click, t.id("pair"), {}, "Press"},
      {"a button, focus", A::Focus, t.id("pair"), {}, "AccessibilityAction"},
      {"a button, increment", A::Increment, t.id("pair"), {}, std::nullopt},
      {"a button, blur", A::Blur, t.id("pair"), {}, std::nullopt},
      {"a slider, increment", A::Increment, t.id("stepper"), {}, "AccessibilityAction"},
      {"text into a label", A::SetValue, t.id("title"), std::string("x"), std::nullopt},
      {"a selection in a label", A::SetTextSelection, t.id("title"), A11yTextSelectionData{}, std::nullopt},
      {"a label, scroll down", A::ScrollDown, t.id("title"), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Interaction> i = a11y_request_decide(v, A11yBridgeRequest{c.action, c.target, c.data});
    std::optional<std::string> got;
    if (i) got = std::string(interaction_name(i->index()));
    EXPECT_EQ(got, c.want) << c.what;
  }

  t.d.state.modal = true;
  t.d.rt.rebuild_needed = true;
  t.settle();
  const A11yView modal = a11y_view_of(t.d.rt);
  EXPECT_FALSE(a11y_request_decide(modal, {A::Click, t.id("pair"), {}})) << "outside the open modal";
  EXPECT_TRUE(a11y_request_decide(modal, {A::Click, t.id("ok"), {}})) << "inside it";
  const json root = t.dump();
  EXPECT_TRUE(child_with_key(root, "pair").is_null()) << "the tree shows only the modal's side";
  EXPECT_TRUE(child_with_key(root, "ok").is_object());
}

// Requests gather in pending until a11y_wake takes them together with the activation. The handlers
// run when settle gives them turns, so the counts are read after it.
TEST(A11yRequests, TheBridgesRequestsReachHandlersInTheNextTurn) {
  Tree t;
  A11yPending pending;
  int wakes = 0;
  pending.wake = [&] { ++wakes; };
  a11y_bridge_activated(pending);
  a11y_bridge_request(pending, {A11yBridgeAction::Click, t.id("pair"), {}});
  a11y_bridge_request(pending, {A11yBridgeAction::Click, t.id("off"), {}});
  a11y_bridge_request(pending, {A11yBridgeAction::Increment, t.id("stepper"), {}});
  a11y_bridge_request(pending, {A11yBridgeAction::Focus, t.id("stepper"), {}});
  // A link has no element id: its node id is the id of its text plus kA11yLinkBase, here for the
  // first link.
  a11y_bridge_request(pending, {A11yBridgeAction::Click, t.id("terms") + kA11yLinkBase, {}});
  EXPECT_TRUE(a11y_wake(t.d.rt, t.w, pending, "Vantorell Zadevid"));
  EXPECT_TRUE(t.w.cache.has_value()) << "activated";
  t.settle();
  EXPECT_EQ(t.d.state.presses, 1) << "the disabled button was refused";
  EXPECT_EQ(t.d.state.steps, 1);
  EXPECT_EQ(t.d.state.links, 1) << "the link inside the text";
  const std::string* focused = focused_key(t.d.rt.input.focus);
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(*focused, t.el("stepper").key_path);
  // Focus asked for through the bridge is marked visible, with no key press needed.
  EXPECT_TRUE(t.d.rt.input.focus.visible);

  // Deactivating is given just the pending record. The cached tree belongs to the window and is
  // dropped when the next wake runs, which returns false.
  a11y_bridge_deactivated(pending);
  EXPECT_FALSE(a11y_wake(t.d.rt, t.w, pending, "Vantorell Zadevid"));
  EXPECT_FALSE(t.w.cache.has_value());
}

}  // namespace
}  // namespace zarn::test::a11y_tree_test
