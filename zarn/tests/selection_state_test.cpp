/*
 * Drives the selection state machine with single events and checks both the answer each one gives
 * and the state it leaves behind. The helpers build a state that is selecting or settled,
 * selection_apply_event changes it in place, and the answer and the variant's form are then
 * compared as short strings. Two further tests read the stored fields: what a start, an extend and
 * a drag keep of the pressed text, and what they replace.
 */
#include "zarn/src/runtime/records/selection_state.h"

#include <gtest/gtest.h>

namespace zarn::selection_state_test {
namespace {

using namespace selection_event;

std::string answer(const std::optional<SelectionChange>& c) {
  return c ? (c->elements_changed ? "changed, elements" : "changed") : "nothing";
}

// The variant's index picks the name, so the names must stand in the order of its alternatives.
const char* form(const CrossSelection& s) {
  static const char* const kNames[] = {"none", "selecting", "settled"};
  return kNames[s.index()];
}

// The pressed range 6 to 10 is the word "beta" of "alpha beta", as a press that picks words would
// leave it.
CrossSelection started() {
  CrossSelection s;
  selection_apply_event(s, Start{"a/text", "alpha beta", 6, 10, kGranularityWord});
  return s;
}

CrossSelection settled() {
  CrossSelection s = started();
  selection_apply_event(s, End{});
  return s;
}

TEST(SelectionState, EventsByStateAndTheirAnswers) {
  struct Row {
    const char* name;
    CrossSelection before;
    SelectionEvent event;
    const char* after;
    const char* answer;
  };
  // A drag without a key means the anchor's own text. From 6 to 10, a drag to 6 and 10 alters
  // nothing, one to 6 and 2 moves only an offset, and one naming "b/text" also alters which
  // elements are covered. Clearing answers "changed" even when there was nothing to clear.
  const Row rows[] = {
      {"start from none", CrossSelection{}, Start{"k", "t", 1, 1, 0}, "selecting",
       "changed, elements"},
      {"start over a settled one", settled(), Start{"k", "t", 1, 1, 0}, "selecting",
       "changed, elements"},
      {"extend from none is dropped", CrossSelection{}, Extend{{"b", "bee", std::nullopt}, 2},
       "none", "nothing"},
      {"extend a settled one", settled(), Extend{{"b", "bee", std::nullopt}, 2}, "selecting",
       "changed, elements"},
      {"drag while settled", settled(), Drag{std::nullopt, "", 0, 3}, "settled", "nothing"},
      {"drag to the same offsets", started(), Drag{std::nullopt, "", 6, 10}, "selecting",
       "nothing"},
      {"drag inside the anchor", started(), Drag{std::nullopt, "", 6, 2}, "selecting", "changed"},
      {"drag onto another text", started(), Drag{"b/text", "bee", 6, 2}, "selecting",
       "changed, elements"},
      {"end settles", started(), End{}, "settled", "nothing"},
      {"set from none", CrossSelection{}, Set{}, "settled", "changed, elements"},
      {"clear", settled(), Clear{}, "none", "changed"},
      {"clear of nothing", CrossSelection{}, Clear{}, "none", "changed"},
  };
  for (const Row& r : rows) {
    // The event changes the state in place, so each row works on a copy.
    CrossSelection s = r.before;
    EXPECT_EQ(answer(selection_apply_event(s, r.event)), r.answer) << r.name;
    EXPECT_STREQ(form(s), r.after) << r.name;
  }
}

TEST(SelectionState, StartKeepsThePressedRangeAsTheOriginAndExtendMovesOnlyTheFocus) {
  CrossSelection s = started();
  const SelectionFields* f = selection_fields(s);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->anchor, (SelectionAnchor{"a/text", "alpha beta", std::nullopt}));
  EXPECT_FALSE(f->focus);
  EXPECT_EQ(f->origin_start, 6u);
  EXPECT_EQ(f->origin_end, 10u);
  EXPECT_EQ(std::get<cross_selection::Selecting>(s).granularity, kGranularityWord);

  selection_apply_event(s, Extend{{"b/text", "bee", std::nullopt}, 2});
  // The fields are fetched again after the event, because the old pointer may refer to a state
  // that the event replaced.
  f = selection_fields(s);
  EXPECT_EQ(f->anchor.key, "a/text");
  EXPECT_EQ(f->anchor_offset, 6u);
  ASSERT_TRUE(f->focus);
  EXPECT_EQ(f->focus->key, "b/text");
  EXPECT_EQ(f->focus_offset, 2u);
  // Extending drops the word that was pressed: the origin shrinks from 6 to 10 down to the anchor
  // offset 6, and the granularity falls back to the caret.
  EXPECT_EQ(f->origin_start, 6u);
  EXPECT_EQ(f->origin_end, 6u);
  EXPECT_EQ(std::get<cross_selection::Selecting>(s).granularity, kGranularityCaret);
}

TEST(SelectionState, ADragOntoTheSameFocusKeepsItsSnapshot) {
  CrossSelection s = started();
  selection_apply_event(s, Drag{"b/text", "bee", 6, 1});
  // The key is the same as before, so only the offset moves from 1 to 3 and the new text "changed"
  // is ignored.
  EXPECT_EQ(answer(selection_apply_event(s, Drag{"b/text", "changed", 6, 3})), "changed");
  EXPECT_EQ(selection_fields(s)->focus->text, "bee");
  // Returning to the anchor's text takes the focus away, which alters the covered elements.
  EXPECT_EQ(answer(selection_apply_event(s, Drag{std::nullopt, "", 6, 8})), "changed, elements");
  EXPECT_FALSE(selection_fields(s)->focus);
}

}  // namespace
}  // namespace zarn::selection_state_test
