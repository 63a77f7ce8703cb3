#include <gtest/gtest.h>

#include "zarn/src/runtime/selection/selection_state.h"

namespace zarn {
namespace {

using namespace selection_event;

std::string answer(const std::optional<SelectionChange>& c) {
  return c ? "changed " + std::to_string(c->flag) : "nothing";
}

const char* form(const Selection& s) {
  static const char* const kNames[] = {"none", "active", "settled"};
  return kNames[s.index()];
}

Selection started() {
  Selection s;
  selection_event_apply(s, Start{{"a/text", {1, 2, 3}}, {5, 0}, 1});
  return s;
}

TEST(SelectionState, EventsAndAnswers) {
  struct Row {
    const char* name;
    Selection before;
    SelectionEvent event;
    const char* after;
    std::string answer;
  };
  Selection settled = started();
  selection_event_apply(settled, Settle{});
  Selection with_target = started();
  selection_event_apply(with_target, Move{"b/text", "bee", {7, 0}});
  const std::vector<Row> rows = {
      {"start", Selection{}, Start{{"k", {}}, {1, 1}, 0}, "active", "changed 1"},
      {"retarget without a selection", Selection{}, Retarget{{"k", "t", std::nullopt}, 4}, "none", "nothing"},
      {"retarget", settled, Retarget{{"k", "t", std::nullopt}, 4}, "active", "changed 1"},
      {"move without a selection", Selection{}, Move{"k", "t", {1, 1}}, "none", "nothing"},
      {"move after settling", settled, Move{"k", "t", {1, 1}}, "settled", "nothing"},
      {"move to the same place", started(), Move{std::nullopt, std::nullopt, {5, 0}}, "active", "nothing"},
      {"move of the position only", started(), Move{std::nullopt, std::nullopt, {6, 0}}, "active", "changed 0"},
      {"move off a target", with_target, Move{std::nullopt, std::nullopt, {7, 0}}, "active", "changed 1"},
      {"move on the same target", with_target, Move{"b/text", "bee", {8, 0}}, "active", "changed 0"},
      {"move on another target", with_target, Move{"c/text", "sea", {8, 0}}, "active", "changed 1"},
      {"settle", started(), Settle{}, "settled", "nothing"},
      {"settle twice", settled, Settle{}, "settled", "nothing"},
      {"settle nothing", Selection{}, Settle{}, "none", "nothing"},
      {"set", Selection{}, Set{}, "settled", "changed 1"},
      {"clear", started(), Clear{}, "none", "changed 0"},
      {"clear nothing", Selection{}, Clear{}, "none", "changed 0"},
  };
  for (Row r : rows) {
    EXPECT_EQ(answer(selection_event_apply(r.before, r.event)), r.answer) << r.name;
    EXPECT_STREQ(form(r.before), r.after) << r.name;
  }
}

TEST(SelectionState, RetargetKeepsTheAnchorAndRestartsFromTheOldPosition) {
  Selection s = started();
  selection_event_apply(s, Retarget{{"b/text", "bee", 9}, 11});
  const SelectionPayload& p = std::get<selection_form::Active>(s).payload;
  EXPECT_EQ(p.anchor, (SelectionPoint{"a/text", {1, 2, 3}}));
  EXPECT_EQ(p.position, (std::array<uint64_t, 2>{5, 11}));
  EXPECT_EQ(p.start_position, (std::array<uint64_t, 2>{5, 5}));
  EXPECT_EQ(p.mode, 0);
  ASSERT_TRUE(p.target);
  EXPECT_EQ(p.target->extra, 9u);
}

}  // namespace
}  // namespace zarn
