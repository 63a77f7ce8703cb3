// Memo scopes and memo reuse: memoised subtrees take their records from the previous table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_fixture.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/memo_reuse.h"
#include "zarn/src/runtime/elements/field_records.h"

namespace zarn::build_memo_test {
namespace {

using test::Harness;
using test::keyed;

// A list whose items are memoised views; `builds` counts the items' builder calls.
struct MemoList {
  std::vector<std::string> items = {"one", "two", "three"};
  bool keyed_items = true;
  bool rtl = false;
  // Counts builder runs, not records: a build can flatten an item again while this stays the same,
  // so the tests read it together with `moved_records`.
  int builds = 0;
  std::optional<Color> foreground;
  std::string decorated;  // the item whose row holds a decoration

  // The memo key is made of the name's hash and 0 alone. `decorated`, `rtl` and `foreground` are
  // not in it, so `decorated` has to be set before the first build: a later change would not run
  // the builder again. The row's key gives paths such as "list/two", while the unkeyed text below
  // it goes by its position, "#0".
  El item(size_t i) {
    const std::string& name = items[i];
    return memo_view(std::hash<std::string>{}(name), 0, [&] {
      ++builds;
      El row = el_child(El{}, text_from_str(name));
      if (keyed_items) row.key = name;
      if (name == decorated) row.visual.decoration.mut().motion.landing_hold = 1;
      return row;
    });
  }
  El view() {
    std::vector<El> kids;
    for (size_t i = 0; i < items.size(); ++i) kids.push_back(item(i));
    El list = keyed(El{}, "list");
    // The direction is set on the list and not on the items, so the memoised rows stay as built
    // and only what they are flattened under changes.
    if (rtl) list.flags |= uint16_t(2 << kElDirectionShift);
    return el_children(std::move(list), std::move(kids));
  }
};

// Sums lengths in records, not runs. With the three items of `MemoList`, each a row and its text,
// full reuse gives 3 runs and 2 + 2 + 2 = 6 records.
size_t moved_records(const BuildOutput& out) {
  size_t n = 0;
  for (const ElementRun& r : out.runs) n += r.moved ? r.length : 0;
  return n;
}

// Commit apply skips the landing hold look-up on a build that noted no decoration, so a reused
// run's decoration must be noted as a flattened one is.
TEST(MemoReuse, ABuildNotesADecorationAlsoInAReusedRun) {
  MemoList m;
  m.decorated = "two";
  Harness h([&] { return m.view(); });
  BuildOutput first = h.build();
  EXPECT_EQ(first.decorated, std::optional<bool>(true));
  // `build` leaves its output uninstalled. Only after this call is the output the previous table
  // that the next build can take records from.
  runtime_install_build(h.rt, std::move(first));
  BuildOutput out = h.build();
  ASSERT_EQ(moved_records(out), 6u) << "no item flattened again";
  EXPECT_EQ(out.decorated, std::optional<bool>(true)) << "the reused run holds the decoration";

  Harness plain([] { return keyed(El{}, "plain"); });
  EXPECT_EQ(plain.build().decorated, std::optional<bool>(false));
}

TEST(MemoReuse, UnchangedItemsTakeTheirRecords) {
  MemoList m;
  Harness h([&] { return m.view(); });
  // Replaces the view given to the harness, because the foreground has to be set through the view
  // context on each build.
  h.req.root_view = [&](void*, ViewCx& cx) {
    cx.output.foreground = m.foreground;
    return m.view();
  };
  BuildOutput first = h.build();
  EXPECT_EQ(m.builds, 3);
  EXPECT_TRUE(first.runs.empty()) << "the first build has nothing to reuse";
  runtime_install_build(h.rt, std::move(first));
  // Both ids are read before the second build so that the checks below compare the reused records
  // with ids handed out by the first one.
  const uint64_t two = h.id("list/two");
  const uint64_t two_text = h.id("list/two/#0");

  BuildOutput out = h.build();
  EXPECT_EQ(m.builds, 3) << "memoised views did not run again";
  EXPECT_EQ(out.runs.size(), 3u);
  EXPECT_EQ(moved_records(out), 6u) << "every item and its text moved, none flattened";
  // The table is in depth-first order: list 0, "one" 1 and its text 2, "two" 3 and its text 4,
  // "three" 5 and its text 6.
  EXPECT_EQ(out.elements[3].key_path, "list/two");
  EXPECT_EQ(out.elements[3].node_id, two);
  EXPECT_EQ(out.elements[4].node_id, two_text);
  EXPECT_EQ(out.elements[4].parent, 3u);
  EXPECT_TRUE(h.rt.elements[3].placeholder) << "the previous table keeps placeholders";
  runtime_install_build(h.rt, std::move(out));
  EXPECT_EQ(h.rt.memo.subtree.size(), 3u);

  // What the items were flattened under must hold again.
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"scale", [&] { h.req.scale = 2.0f; }},
      {"foreground", [&] { m.foreground = Color{1, 0, 0, 1}; }},
      {"parent direction", [&] { m.rtl = true; }},
  };
  // The changes pile up, the scale staying at 2 through the later cases. Since each build is
  // installed, the next case differs from its previous table by its own change alone.
  for (const Case& c : cases) {
    c.change();
    BuildOutput changed = h.build();
    EXPECT_EQ(moved_records(changed), 0u) << c.what;
    runtime_install_build(h.rt, std::move(changed));
  }
}

// The fields a build notes as it places its records are those a walk over its table finds, in
// table order, whether placed anew or taken over with a memoised run.
TEST(MemoReuse, TheFieldsABuildNotesAreThoseOfItsTable) {
  const std::vector<std::string> items = {"one", "two", "three"};
  auto field = [](std::string key) {
    El f = keyed(El{}, std::move(key));
    f.props.mut().edit_state = Box<EditState>(EditState{});
    return f;
  };
  // The table is list, lead, one, two, input, three, tail. The field "input" lies inside a
  // memoised run, between two fields placed anew, so noting reused fields before or after the
  // others would break the order compared below.
  Harness h([&] {
    std::vector<El> kids;
    kids.push_back(field("lead"));
    for (const std::string& name : items) {
      kids.push_back(memo_view(std::hash<std::string>{}(name), 0, [&field, name] {
        El row = keyed(El{}, name);
        return name == "two" ? el_child(std::move(row), field("input")) : row;
      }));
    }
    kids.push_back(field("tail"));
    return el_children(keyed(El{}, "list"), std::move(kids));
  });
  for (int build = 0; build < 2; ++build) {
    BuildOutput out = h.build();
    ASSERT_TRUE(out.fields.has_value()) << "build " << build;
    EXPECT_EQ(*out.fields, field_records(out.elements)) << "build " << build;
    EXPECT_EQ(out.fields->size(), 3u) << "build " << build;
    if (build == 1) {
      // The runs hold "one", "two" with its input, and "three": 1 + 2 + 1 = 4 records. The first
      // build has no earlier table, hence the condition.
      EXPECT_EQ(moved_records(out), 4u) << "the second build takes every memoised run over";
    }
    runtime_install_build(h.rt, std::move(out));
  }
}

TEST(MemoReuse, AnItemAtAnotherPlaceTakesItsNewPathsAndIds) {
  MemoList m;
  std::string group = "g1";
  // Keying the list again with `group` changes the path of all that is below it, while the items'
  // memo keys stay equal. The extra root shifts "two" from index 3 to 4.
  Harness h([&] { return el_child(keyed(El{}, "root"), keyed(m.view(), group)); });
  h.commit();
  group = "g2";
  // Read before the build, as the new paths draw their ids from this counter during it.
  const uint64_t next = h.rt.ids.next;
  BuildOutput out = h.build();
  EXPECT_EQ(m.builds, 3) << "nothing is built again";
  EXPECT_EQ(out.elements[4].key_path, "root/g2/two");
  EXPECT_EQ(out.elements[5].key_path, "root/g2/two/#0");
  EXPECT_GT(out.elements[4].node_id, next) << "new paths, new ids";
  EXPECT_EQ(out.elements[4].node_id, h.id("root/g2/two"));
  size_t copied = 0;
  // The condition covers `same_key_path || moved` as a whole, so only runs that are neither moved
  // nor under their old path are counted.
  for (const ElementRun& r : out.runs) copied += r.same_key_path || r.moved ? 0 : r.length;
  EXPECT_EQ(copied, 6u);
  runtime_install_build(h.rt, std::move(out));

  // The subtree map follows: the item starts at its new index with its new ids, and the next
  // build reuses all three in place.
  const MemoRecord* rec = nullptr;
  // `rec` points into the map, so it is read before the build further down.
  for (auto& [key, r] : h.rt.memo.subtree)
    if (r.start == 4) rec = &r;
  ASSERT_TRUE(rec) << "'two' starts at 4";
  EXPECT_EQ(rec->first_id, h.rt.elements[4].node_id);
  EXPECT_EQ(rec->last_id, h.rt.elements[5].node_id);
  EXPECT_EQ(moved_records(h.build()), 6u);
}

TEST(MemoReuse, AMemoSeenTwiceInAPassIsReusedOnce) {
  Harness h([&] {
    El a = memo_view(1, 0, [] { return el_child(El{}, El{}); });
    return el_children(El{}, {a, a});
  });
  h.commit();
  BuildOutput out = h.build();
  EXPECT_EQ(out.runs.size(), 1u) << "the second copy finds the nodes taken";
  // The root and two copies of two records each: 1 + 2 + 2 = 5. The second copy is flattened in
  // full, not dropped.
  EXPECT_EQ(out.elements.size(), 5u);
}

TEST(MemoReuse, ADirtyNodeKeepsTheWholeRunFromReuse) {
  MemoList m;
  Harness h([&] { return m.view(); });
  h.commit();
  h.commit();
  const ElementRecord* text = h.find("list/two/#0");
  ASSERT_TRUE(text);
  // The flag shares its word with other data, hence the OR. It is set on the text, the last record
  // of the run of "two", to show that one dirty node below the row is enough to refuse the run.
  h.rt.layout.nodes[text->layout_node].children_word |= layout::kNodeDirty;
  BuildOutput out = h.build();
  EXPECT_EQ(out.runs.size(), 2u) << "'one' and 'three' only";
}

TEST(MemoReuse, DetachGivesThePreviousTableBack) {
  MemoList m;
  Harness h([&] { return m.view(); });
  h.commit();
  h.commit();
  // Holds copies, not pointers, since the build moves records out of the table and leaves
  // placeholders behind.
  struct Snap {
    std::string path;
    std::optional<uint64_t> parent;
    uint64_t id;
    float top;
  };
  std::vector<Snap> before;
  for (const ElementRecord& r : h.rt.elements) before.push_back({r.key_path, r.parent, r.node_id, r.abs_rect[1]});

  BuildOutput out = h.build();
  ASSERT_GT(moved_records(out), 0u);
  // Detach needs both tables and the build's runs and key path pairs, so it has to come while the
  // output is still whole and not installed.
  memo_reuse_detach(h.rt.elements, out.elements, out.runs, out.key_path_pairs);
  ASSERT_EQ(h.rt.elements.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const ElementRecord& r = h.rt.elements[i];
    EXPECT_EQ(r.key_path, before[i].path) << i;
    EXPECT_EQ(r.parent, before[i].parent) << i;
    EXPECT_EQ(r.node_id, before[i].id) << i;
    EXPECT_EQ(r.abs_rect[1], before[i].top) << i;
    EXPECT_FALSE(r.placeholder) << i;
  }
}

TEST(MemoScope, PopWithoutPushStops) {
  // The statement runs in a child process, so the stop does not end the test program; the text is
  // matched against what that process writes to stderr.
  EXPECT_DEATH(memo_scope_pop(), "memo scope");
}

}  // namespace
}  // namespace zarn::build_memo_test
