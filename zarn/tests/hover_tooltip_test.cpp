// Hover, its looks and the tooltip in a runtime driven turn by turn on its virtual clock: the
// pointer's move over a button queues its hover and turns its hover look on at once, resting
// starts the tooltip's wait (one wake-up at its time) and shows it then, leaving ends both; a
// press springs the button to its press scale and back; hover changes wait while the content
// moves under a still pointer.
#include <gtest/gtest.h>

#include "app_window_fixture.h"
#include "turn_fixture.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/input/tooltip.h"

namespace zarn::test::hover_tooltip_test {
namespace {

struct Seen {
  int hovers = 0;
  std::vector<std::string> changes;  // "on" / "off"
};

El button(std::string key, std::string tip) {
  El b = keyed(sized(100, 30), std::move(key));
  b = el_tooltip(std::move(b), tip);
  b = el_hover_fill(std::move(b), Color{0, 0, 0, 0.1f});
  b = el_press_scale(std::move(b), 0.9f);
  b = on(std::move(b), &ElHandlers::on_hover, [](Cx& cx, const Interaction&) { ++cx_state<Seen>(cx).hovers; });
  return on(std::move(b), &ElHandlers::on_press, [](Cx&, const Interaction&) {});
}

El two_buttons(Seen&) {
  return keyed(column({button("more", "More"), button("close", "Close (Esc)"), keyed(sized(100, 100), "rest")}),
               "root");
}

float prop(const TurnDriver<Seen>& d, const std::string& path, motion::PropId p, float none) {
  const ElementRecord* r = d.find(path);
  return r ? motion::store_value_f32(d.rt.commit.scene, motion::NodeId{r->node_id}, p).value_or(none) : none;
}

float final_of(const TurnDriver<Seen>& d, const std::string& path, motion::PropId p, float none) {
  const ElementRecord* r = d.find(path);
  return r ? motion::store_final_target_f32(d.rt.commit.scene, motion::NodeId{r->node_id}, p).value_or(none) : none;
}

void move(TurnDriver<Seen>& d, Point p) { pointer_move(d.rt.input, runtime_input_tables(d.rt), p, true); }

// Turns until the clock reaches `t` (one frame apart).
void run_until(TurnDriver<Seen>& d, double t) {
  for (int i = 0; i < 1000 && d.rt.now < t; ++i) d.turn();
}

TEST(HoverAndTooltip, RestingOnAButtonHoversItAtOnceAndShowsItsTooltipAfterTheDelay) {
  TurnDriver<Seen> d(two_buttons);
  d.turn();
  d.turn();
  move(d, {50, 15});
  d.turn();
  EXPECT_EQ(d.state.hovers, 1);
  EXPECT_EQ(d.rt.input.pointer.hover_key, "root/more");
  d.turn();
  EXPECT_EQ(prop(d, "root/more", motion::PropId::Hover, 0), 1.0f) << "the hover fill comes on at once";
  EXPECT_EQ(prop(d, "root/close", motion::PropId::Hover, 0), 0.0f);

  const auto* pending = std::get_if<tooltip_phase::Pending>(&d.rt.input.tooltip.phase);
  ASSERT_TRUE(pending) << "resting on the button starts the tooltip's wait";
  EXPECT_EQ(pending->target.key, "root/more");
  const double due = pending->since + kDefaultTooltipDelay;
  EXPECT_TRUE(std::find(d.rt.deadlines.begin(), d.rt.deadlines.end(), due) != d.rt.deadlines.end())
      << "the wait leaves a wake-up at its time";

  run_until(d, due - 0.05);
  EXPECT_TRUE(std::holds_alternative<tooltip_phase::Pending>(d.rt.input.tooltip.phase));
  run_until(d, due + 0.02);
  const auto* showing = std::get_if<tooltip_phase::Showing>(&d.rt.input.tooltip.phase);
  ASSERT_TRUE(showing);
  EXPECT_EQ(showing->target.key, "root/more");

  // Moving straight to the other button hides the first and waits again for the second.
  move(d, {50, 45});
  d.turn();
  EXPECT_EQ(d.state.hovers, 2);
  const auto* next = std::get_if<tooltip_phase::Pending>(&d.rt.input.tooltip.phase);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->target.key, "root/close");
  EXPECT_EQ(final_of(d, "root/more", motion::PropId::Hover, 0), 0.0f);
  EXPECT_EQ(final_of(d, "root/close", motion::PropId::Hover, 0), 1.0f);

  // Onto nothing: no tooltip, no hover, nothing queued for leaving.
  move(d, {50, 100});
  d.turn();
  EXPECT_TRUE(std::holds_alternative<tooltip_phase::Idle>(d.rt.input.tooltip.phase));
  EXPECT_FALSE(d.rt.input.pointer.hover_key);
  EXPECT_EQ(d.state.hovers, 2);
  run_until(d, d.rt.now + 0.3);
  EXPECT_EQ(prop(d, "root/close", motion::PropId::Hover, 1), 0.0f) << "the hover fill fades out";
}

TEST(HoverAndTooltip, APressCancelsThePendingTooltipAndSpringsThePressScale) {
  TurnDriver<Seen> d(two_buttons);
  d.turn();
  d.turn();
  move(d, {50, 15});
  d.turn();
  pointer_press(d.rt.input, runtime_input_tables(d.rt), {50, 15});
  d.turn();
  EXPECT_TRUE(std::holds_alternative<tooltip_phase::Suppressed>(d.rt.input.tooltip.phase));
  EXPECT_EQ(final_of(d, "root/more", motion::PropId::PressScale, 1), 0.9f);
  run_until(d, d.rt.now + 0.3);
  EXPECT_NEAR(prop(d, "root/more", motion::PropId::PressScale, 1), 0.9f, 0.005f) << "the button shrinks";
  {
    // What can be pressed stays put; the help follows what is drawn.
    const uint64_t node = d.find("root/more")->node_id;
    const HitRegions& hits = d.rt.frame.hits;
    auto hit = std::find_if(hits.regions.begin(), hits.regions.end(), [&](const HitRegion& r) { return r.node_id == node; });
    auto help = std::find_if(hits.help.begin(), hits.help.end(), [&](const HelpRegion& r) { return r.node_id == node; });
    ASSERT_TRUE(hit != hits.regions.end() && help != hits.help.end());
    EXPECT_FLOAT_EQ(hit->rect.x1 - hit->rect.x0, 100);
    EXPECT_NEAR(help->rect.x1 - help->rect.x0, 90, 0.6);
    EXPECT_NEAR(help->rect.y1 - help->rect.y0, 27, 0.6);
    EXPECT_EQ(help->above_from, size_t(hit - hits.regions.begin())) << "counted from the button's own hit entry";
  }
  pointer_release(d.rt.input, runtime_input_tables(d.rt), {50, 15});
  d.turn();
  EXPECT_EQ(final_of(d, "root/more", motion::PropId::PressScale, 0), 1.0f);
  run_until(d, d.rt.now + 1.0);
  EXPECT_NEAR(prop(d, "root/more", motion::PropId::PressScale, 0), 1.0f, 0.005f) << "and springs back";
  // The tooltip stays away while the pointer stays on the button.
  EXPECT_TRUE(std::holds_alternative<tooltip_phase::Suppressed>(d.rt.input.tooltip.phase));

  // Reduced motion keeps the size.
  d.rt.commit.reduced_motion = 1;
  pointer_press(d.rt.input, runtime_input_tables(d.rt), {50, 15});
  d.turn();
  EXPECT_EQ(final_of(d, "root/more", motion::PropId::PressScale, 1), 1.0f);
}

struct Rows {
  std::vector<std::string> changes;
  float top = 0;
};

// A row that hears its hover changes, under a spacer whose height the state sets.
El moving_rows(Rows& s) {
  El row = keyed(sized(100, 30), "row");
  row = on(std::move(row), &ElHandlers::on_hover_change, [](Cx& cx, const Interaction& i) {
    cx_state<Rows>(cx).changes.push_back(i.get_if<interaction::HoverChange>()->hovered ? "on" : "off");
  });
  return keyed(column({keyed(sized(100, s.top), "spacer"), std::move(row)}), "root");
}

TEST(HoverAndTooltip, HoverWaitsWhileTheContentMovesUnderAStillPointer) {
  TurnDriver<Rows> d(moving_rows);
  d.turn();
  d.turn();
  pointer_move(d.rt.input, runtime_input_tables(d.rt), {50, 15}, true);
  d.turn();
  d.turn();
  ASSERT_EQ(d.state.changes, (std::vector<std::string>{"on"}));

  // The row slides away under the resting pointer; while its frame moves, it stays hovered.
  const ElementRecord* row = d.find("root/row");
  ASSERT_TRUE(row);
  motion::prop_spring_vec2(d.rt.commit.scene, motion::NodeId{row->node_id}, motion::PropId::Offset,
                           motion::ValueKind::Position, motion::Vec2{0, 40}, 0.5f, 0);
  uint32_t row_index = 0;
  while (d.rt.build.elements[row_index].key_path != "root/row") ++row_index;
  d.state.top = 40;
  d.rt.rebuild_needed = true;
  d.turn();
  d.turn();
  EXPECT_EQ(d.state.changes, (std::vector<std::string>{"on"})) << "no change while the row moves";
  for (int i = 0; i < 200 && element_or_ancestor_moving(runtime_input_view(d.rt), row_index); ++i) d.turn();
  d.turn();
  d.turn();
  EXPECT_EQ(d.state.changes, (std::vector<std::string>{"on", "off"})) << "the change comes once it rests";
}


// A key while the row slides under the resting pointer: the user is acting, so hover follows the
// content at once instead of waiting for it to rest; the key also ends the tooltip's wait.
TEST(HoverAndTooltip, AKeyWhileTheContentMovesLetsHoverFollowItAndEndsTheTooltipsWait) {
  AppWindow<Rows> w(moving_rows);
  w.route(CursorMoved{50, 15});
  w.settle();
  ASSERT_EQ(w.state().changes, (std::vector<std::string>{"on"}));

  const ElementRecord* row = w.d.find("root/row");
  ASSERT_TRUE(row);
  motion::prop_spring_vec2(w.rt().commit.scene, motion::NodeId{row->node_id}, motion::PropId::Offset,
                           motion::ValueKind::Position, motion::Vec2{0, 40}, 0.5f, 0);
  uint32_t row_index = 0;
  while (w.rt().build.elements[row_index].key_path != "root/row") ++row_index;
  w.state().top = 40;
  w.rt().rebuild_needed = true;
  w.turn();
  w.turn();
  ASSERT_EQ(w.state().changes, (std::vector<std::string>{"on"})) << "held back while the row moves";
  w.key(NamedKey::Pause);
  // Hover now follows what is painted: the change comes once the row has slid off the pointer,
  // while it still moves.
  for (int i = 0; i < 20 && w.state().changes.size() < 2; ++i) w.turn();
  EXPECT_TRUE(element_or_ancestor_moving(runtime_input_view(w.rt()), row_index)) << "the row is still moving";
  EXPECT_EQ(w.state().changes, (std::vector<std::string>{"on", "off"}));
  EXPECT_EQ(w.rt().input.hover.guard, HoverGuard::Off);
}

TEST(HoverAndTooltip, AKeyOrAWheelEndsThePendingTooltip) {
  for (const bool wheel : {false, true}) {
    AppWindow<Seen> w(two_buttons);
    w.route(CursorMoved{50, 15});
    w.turn();
    w.turn();
    ASSERT_TRUE(std::holds_alternative<tooltip_phase::Pending>(w.rt().input.tooltip.phase));
    if (wheel)
      w.route(MouseWheel{0, 1, false, TouchPhase::Moved});
    else
      w.key(NamedKey::Pause);
    w.turn();
    EXPECT_TRUE(std::holds_alternative<tooltip_phase::Suppressed>(w.rt().input.tooltip.phase)) << wheel;
    for (int i = 0; i < 90; ++i) w.turn();
    EXPECT_FALSE(w.rt().input.tooltip.visible) << "it does not show while the pointer stays";
  }
}

}  // namespace
}  // namespace zarn::test::hover_tooltip_test
