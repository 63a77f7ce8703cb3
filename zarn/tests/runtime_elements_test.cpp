/*
 * Checks key path matching, element queries and element snapshots on small hand-built record
 * tables, with no window or layout behind them. The query tests turn a table into a scene whose
 * opacity and hit tests are lambdas, then pass queries through `answer_element_queries` and look
 * at what the callbacks received. The snapshot test pairs its table with a lookup by node id and
 * pulls items from the iterator until it yields nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zarn/src/runtime/elements/key_path_text.h"
#include "zarn/src/runtime/elements/queries.h"
#include "zarn/src/runtime/elements/snapshot.h"

namespace zarn::runtime_elements_test {
namespace {

// The wanted path has to match the end of the full path once segments of `#` and digits are
// dropped: `list/#3/row` reads as `list/row`.
TEST(KeyPathMatches, PositionalSegmentsArePassedOver) {
  EXPECT_TRUE(key_path_matches("list/#3/row", "list/row"));
  EXPECT_FALSE(key_path_matches("list/#3/row", "other/row"));
  EXPECT_TRUE(key_path_matches("a/list/row", "row"));
  EXPECT_FALSE(key_path_matches("row", "list/row")) << "the path runs out first";
  EXPECT_FALSE(key_path_matches("list/#x/row", "list/row")) << "#x is not positional";
  EXPECT_TRUE(key_path_matches("list/#x/row", "#x/row"));
}

TEST(SeparatorControls, ReplacedOnlyWhenPresent) {
  // The literals are split because a hex escape takes in every hex digit after it: unsplit, `\x1F`
  // would swallow the `b`.
  EXPECT_EQ(replace_separator_controls("a\x1F" "b\x1E" "c"), "a b\nc");
  EXPECT_FALSE(replace_separator_controls("plain \xC3\xA9"));
}

// `parent` is an index into the table the record is placed in; the root has none.
ElementRecord rec(std::optional<uint64_t> parent, std::string path, std::optional<std::string> key) {
  ElementRecord r;
  r.parent = parent;
  r.key_path = std::move(path);
  r.set_key(std::move(key));
  return r;
}

struct QueryFixture {
  // #0 root > list > #0 (row "r1" with child "btn"), plus an invisible overlay.
  std::vector<ElementRecord> table = {
      rec(std::nullopt, "#0", std::nullopt), rec(0, "#0/list", "list"), rec(1, "#0/list/r1", "r1"),
      rec(2, "#0/list/r1/btn", "btn"), rec(0, "#0/overlay", "overlay")};
  // Indexed like `table`, so both need the same length. The scene's lambda reads it through
  // `this`: the fixture must outlive the scene.
  std::vector<float> opacity = {1, 1, 1, 1, 0};
  // Every element covers x in [0, 100); the button only x in [0, 10).
  ElementQueryScene scene() {
    ElementQueryScene s;
    s.table = table;
    s.painted_opacity = [this](uint32_t i) { return std::optional<float>(opacity[i]); };
    s.exit_masked = [](uint32_t) { return false; };
    s.hits = [](uint32_t i, float x, float) { return i == 3 ? x < 10 : x < 100; };
    return s;
  }
};

// `q` is taken by value, so a caller can ask the same query again. An empty result alone could
// also mean that the callback never ran, hence the separate check of `fired`.
std::optional<ElementAnswer> ask(QueryFixture& f, ElementQuery q, bool* updated = nullptr) {
  std::optional<ElementAnswer> got;
  bool fired = false;
  q.callback = std::make_shared<ElementQueryCell>();
  q.callback->fn = [&](const std::optional<ElementAnswer>& a, ElementQueryHost&) {
    got = a;
    fired = true;
  };
  ElementQueryHost host;
  host.pending.push_back(q);
  std::vector<ElementQuery> later;
  bool pending = false;
  answer_element_queries(f.scene(), host, later, pending);
  EXPECT_TRUE(fired);
  if (updated) *updated = pending;
  return got;
}

TEST(ElementQueries, ByPointAndByKey) {
  QueryFixture f;
  // All five elements cover (5, 5). The overlay comes last but has opacity 0, so the button at
  // index 3 answers.
  ElementQuery at{std::nullopt, nullptr, 5, 5, false};
  std::optional<ElementAnswer> hit = ask(f, at);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->path, "#0/list/r1/btn");
  EXPECT_EQ(hit->key, "btn") << "an answer carries both identity strings of the record";
  f.opacity = {1, 0, 0, 0, 0};
  hit = ask(f, at);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->path, "#0");
  EXPECT_FALSE(hit->key) << "a record without a key answers without one";
  f.opacity = {1, 1, 1, 1, 0};
  at.include_invisible = true;
  EXPECT_EQ(ask(f, at)->path, "#0/overlay") << "opacity 0 only with include_invisible";

  bool updated = false;
  // x = 50 is past the button's 10 but inside the row's 100, so the row can answer here while
  // `btn` below cannot.
  ElementQuery key{std::string("list/r1"), nullptr, 50, 5, false};
  std::optional<ElementAnswer> a = ask(f, key, &updated);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->path, "#0/list/r1");
  EXPECT_EQ(a->key, "r1");
  EXPECT_TRUE(updated);

  ElementQuery outside{std::string("btn"), nullptr, 50, 5, false};
  EXPECT_FALSE(ask(f, outside)) << "the element exists but the point is not in it";
  ElementQuery missing{std::string("nothing"), nullptr, 5, 5, false};
  EXPECT_FALSE(ask(f, missing));
}

// Both queries share one cell, so the second finds it empty. The query pushed by the callback
// lands in `later` instead of being answered in the same pass, so a callback that asks again
// cannot loop.
TEST(ElementQueries, CallbacksFireOnceAndRequeueForLater) {
  QueryFixture f;
  auto cell = std::make_shared<ElementQueryCell>();
  int calls = 0;
  cell->fn = [&](const std::optional<ElementAnswer>&, ElementQueryHost& host) {
    ++calls;
    host.pending.push_back(ElementQuery{std::nullopt, nullptr, 1, 1, false});
  };
  ElementQueryHost host;
  host.pending.push_back({std::nullopt, cell, 1, 1, false});
  host.pending.push_back({std::nullopt, cell, 1, 1, false});
  std::vector<ElementQuery> later;
  bool pending = false;
  answer_element_queries(f.scene(), host, later, pending);
  EXPECT_EQ(calls, 1) << "the cell is emptied when it fires";
  EXPECT_EQ(later.size(), 1u);
  EXPECT_TRUE(host.pending.empty());
}

TEST(ElementSnapshot, LiveElementsOnlyAndSecretsMasked) {
  std::vector<ElementRecord> table = {rec(std::nullopt, "#0", std::nullopt), rec(0, "#0/pw", "pw"),
                                      rec(0, "#0/gone", "gone"), rec(0, "#0/note", "note")};
  table[0].node_id = 1;
  table[1].node_id = 2;
  table[2].node_id = 3;
  table[3].node_id = 4;
  table[1].set_edit_state(Box<EditState>(EditState{}));
  table[1].edit_state()->secure = 1;
  table[1].edit_state()->text = "hunter2";
  table[1].text.mut().text = "hunter2";
  table[3].text.mut().text = "a\x1F" "b";
  table[3].set_role_name("text");
  ElementSnapshotSources src;
  src.table = table;
  src.scene_entries = 3;
  src.scene = [](uint64_t id) -> std::optional<SnapshotSceneEntry> {
    SnapshotSceneEntry e;
    e.exiting = id == 3;
    return e;
  };
  // Every index gets the same selection, so its absence on the secure field shows that the
  // snapshot withholds it.
  src.selected_text = [](uint32_t) { return std::optional<std::string>("hunter2"); };
  ElementSnapshotIter it;
  std::vector<ElementSnapshot> items;
  while (auto s = element_snapshot_next(it, src)) items.push_back(*s);
  ASSERT_EQ(items.size(), 3u) << "the exiting element is passed over";
  EXPECT_EQ(items[1].path, "#0/pw");
  EXPECT_EQ(items[1].text, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_FALSE(items[1].selected);
  EXPECT_EQ(items[2].text, "a b");
  EXPECT_EQ(items[2].selected, "hunter2");
  EXPECT_EQ(items[2].role_name, "text");

  // The table and the lookup are still filled; the zero count alone ends the iteration.
  src.scene_entries = 0;
  ElementSnapshotIter empty;
  EXPECT_FALSE(element_snapshot_next(empty, src));
}

// A first argument of 0.05 is moving in the second case but settled in the third, so it does not
// decide alone.
TEST(ElementSnapshot, ScrollSpringSettleTest) {
  EXPECT_FALSE(scroll_spring_moving(1.0f / 128, 0.5f, 0, 0));
  EXPECT_TRUE(scroll_spring_moving(0.05f, 0.1f, 0, 0));
  EXPECT_FALSE(scroll_spring_moving(0.05f, 1.0f, 0, 1));
  EXPECT_TRUE(scroll_spring_moving(0, 0, 0.02f, 1));
}

}  // namespace
}  // namespace zarn::runtime_elements_test
