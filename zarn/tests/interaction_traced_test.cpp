/*
 * Checks the route, control, action and rank that an interaction is labelled with, and the answer
 * of the traced dispatch. Labels takes one turn so that elements, their sizes and the key index
 * exist; the tests then change focus, viewport, modal scope or a record's path directly in the
 * runtime and ask again without another turn.
 */
#include <gtest/gtest.h>

#include "turn_fixture.h"
#include "zarn/src/runtime/interaction/traced.h"

namespace zarn::test::interaction_traced_test {
namespace {

struct Empty {};

// A 400 × 300 root holding a 400 × 200 panel with a button, a field and a small badge beside it.
struct Labels : TurnDriver<Empty> {
  Labels()
      : TurnDriver<Empty>([](Empty&) {
          // The panel covers 400 × 200 = 80,000 of the root's 120,000 square pixels, more than
          // half, so it can be the route for what lies inside it. The badge lies outside the
          // panel, which leaves the root as its route.
          El panel = keyed(column({keyed(sized(50, 20), "btn"), keyed(sized(50, 20), "field")}), "panel");
          layout::style_set_width(panel.style, layout::Dimension::length(400));
          layout::style_set_height(panel.style, layout::Dimension::length(200));
          El root = keyed(column({std::move(panel), keyed(sized(20, 20), "badge")}), "root");
          layout::style_set_width(root.style, layout::Dimension::length(400));
          layout::style_set_height(root.style, layout::Dimension::length(300));
          return root;
        }) {
    turn();
    // The edit state is set on the built record once the turn is over. It makes a key on the
    // focused field read as key_edit, where the button gives key.
    for (ElementRecord& r : rt.build.elements)
      if (r.key_path == "root/panel/field") r.set_edit_state(Box<EditState>(EditState{}));
  }

  std::string label(Interaction i) {
    std::optional<InteractionNames> n = interaction_label(runtime_interaction_view(rt), i);
    if (!n) return "none";
    return *n->route + " | " + *n->control + " | " + std::string(n->action) + " " + std::to_string(n->rank);
  }
};

Interaction key_press() {
  interaction::KeyStroke k;
  k.event.key = key::Enter{};
  return k;
}

TEST(InteractionTraced, LabelsNameWhereOnWhatAndWhichHandler) {
  Labels d;
  EXPECT_EQ(d.label(interaction::Press{"root/panel/btn", 0, 0}), "root/panel | root/panel/btn | on_press 3");
  EXPECT_EQ(d.label(interaction::Hover{"root/panel/btn"}), "root/panel | root/panel/btn | on_hover 1");
  EXPECT_EQ(d.label(interaction::DragStart{"root/badge"}), "root | root/badge | on_drag_start 2")
      << "the root itself covers the viewport";
  EXPECT_EQ(d.label(interaction::Press{"root/gone", 0, 0}), "root | root/gone | on_press 3")
      << "a key no element has still names the control";
  EXPECT_EQ(d.label(interaction::DropFiles{}), "root | window | on_drop_files 3");
  EXPECT_EQ(d.label(interaction::Wheel{}), "root | window | on_wheel 2");
  EXPECT_EQ(d.label(key_press()), "root | window | key 3") << "nothing focused";
  d.focus("root/panel/field");
  EXPECT_EQ(d.label(key_press()), "root/panel | root/panel/field | key_edit 3");
  EXPECT_EQ(d.label(interaction::KeyEdit{ime::Commit{"x"}}), "root/panel | root/panel/field | key_edit 3");
  d.focus("root/panel/btn");
  EXPECT_EQ(d.label(key_press()), "root/panel | root/panel/btn | key 3");
  // The numbers are variant indexes, counted as in the kNames table: 0 is WindowFocus, 15 Visible,
  // 27 KeyUp. A kind inserted in the middle shifts those after it, and this list has to shift with
  // them.
  for (size_t v : {0, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 27, 33, 34, 35, 36, 37, 38})
    EXPECT_FALSE(handler_kind_of(v)) << "variant " << v << " is not labelled";
}

TEST(InteractionTraced, RoutesFollowTheViewportAndTheModalScope) {
  Labels d;
  // A viewport twice as large: nothing covers half of it.
  d.rt.request.viewport_w = 800;
  // Half of 800 × 600 is 240,000, and the root has only 120,000, so the route falls back to the
  // root's own key.
  d.rt.request.viewport_h = 600;
  EXPECT_EQ(d.label(interaction::Press{"root/panel/btn", 0, 0}), "root | root/panel/btn | on_press 3");
  const std::optional<uint32_t> panel = key_index_find(d.rt.build, "root/panel");
  ASSERT_TRUE(panel);
  // The scope holds one mark per element, so its size must follow the element table; here all are
  // inside. The route then gains the key of the scope's root, not its whole path.
  d.rt.input.modal.inside_scope = std::vector<uint8_t>(d.rt.build.elements.size(), 1);
  d.rt.input.modal.scope_root = *panel;
  EXPECT_EQ(d.label(interaction::Press{"root/panel/btn", 0, 0}), "root+modal:panel | root/panel/btn | on_press 3");
  // A zero-sized viewport still asks for an area of at least 1.
  d.rt.input.modal = ModalScope{};
  d.rt.request.viewport_w = 0;
  d.rt.request.viewport_h = 0;
  // With so low a threshold the 50 × 20 button is itself large enough, and route and control are
  // the same.
  EXPECT_EQ(d.label(interaction::Press{"root/panel/btn", 0, 0}), "root/panel/btn | root/panel/btn | on_press 3");
}

TEST(InteractionTraced, KeyIndexFindConfirmsTheWholePath) {
  Labels d;
  const std::optional<uint32_t> btn = key_index_find(d.rt.build, "root/panel/btn");
  ASSERT_TRUE(btn);
  EXPECT_EQ(d.rt.build.elements[*btn].key_path, "root/panel/btn");
  EXPECT_FALSE(key_index_find(d.rt.build, "btn")) << "a last segment alone is no key path";
  // An element replaced under the same id by one with another path is not found.
  d.rt.build.elements[*btn].key_path = "root/panel/other";
  // Only the record's path was changed and the index was left as it was, so the lookup has to
  // compare the stored path before it answers.
  EXPECT_FALSE(key_index_find(d.rt.build, "root/panel/btn"));
}

TEST(InteractionTraced, TheWrapperAnswersWhatTheDispatchAnswers) {
  struct Presses {
    int n = 0;
  };
  TurnDriver<Presses> d([](Presses&) {
    El taken = on(keyed(sized(10, 10), "taken"), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
      ++cx_state<Presses>(cx).n;
    });
    // The handler runs, but setting no_rebuild makes the dispatch answer false, the same answer as
    // for an element with no handler.
    El declined = on(keyed(sized(10, 10), "declined"), &ElHandlers::on_press,
                     [](Cx& cx, const Interaction&) { cx.effects.no_rebuild = true; });
    return keyed(column({std::move(taken), std::move(declined)}), "root");
  });
  d.turn();
  TurnEffects e;
  const InteractionView view = runtime_interaction_view(d.rt);
  EXPECT_TRUE(interaction_dispatch_traced(view, interaction::Press{"root/taken", 0, 0}, e));
  EXPECT_FALSE(interaction_dispatch_traced(view, interaction::Press{"root/declined", 0, 0}, e));
  EXPECT_FALSE(interaction_dispatch_traced(view, interaction::Press{"root", 0, 0}, e)) << "no handler";
  EXPECT_EQ(d.state.n, 1);
}

}  // namespace
}  // namespace zarn::test::interaction_traced_test
