// Virtual lists through the build: only the window is realised, the spacers stand for the rest,
// the anchor keeps rows still, remount builds only entering rows, and the pass loop ends.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "zarn/src/el/list_builders.h"

namespace zarn::build_virtual_test {
namespace {

using test::Harness;

// Paths join the keys from the root down: #0 is the unkeyed root column, then come the viewport's
// key and the list's key.
constexpr const char* kList = "#0/scroll/list";
constexpr const char* kViewport = "#0/scroll";

// The source of rows for the tests. Filled keys take the place of count and name the rows;
// otherwise row i is called "r" plus i. The builders capture this, so the object must outlive the
// harness and stay where it is.
struct Rows {
  std::vector<std::string> keys;
  uint64_t count = 0;
  float height = 20;
  int built = 0;
  std::function<float(uint64_t)> height_of;

  El view() {
    // height is what the list is told to expect of a row, while height_of, when set, is what a row
    // really measures; a test that sets both makes the two disagree.
    El list = test::virtual_stack(
        "list", keys.empty() ? count : keys.size(), height,
        [this](uint64_t i) {
          ++built;
          return test::sized(-1, height_of ? height_of(i) : height);
        },
        [this](uint64_t i) { return keys.empty() ? "r" + std::to_string(i) : keys[i]; });
    return test::column({test::viewport("scroll", 400, std::move(list))});
  }
};

// A missing path fails the test but does not stop it: the caller gets a blank record to read from
// instead of a null pointer.
const ElementRecord& rec(const Harness& h, const std::string& path) {
  const ElementRecord* r = h.find(path);
  EXPECT_TRUE(r) << path;
  static ElementRecord none;
  return r ? *r : none;
}

// Counts the records whose parent index names the list itself, so deeper descendants are left out.
// With no list in the table the result is 0.
size_t row_count(const Harness& h) {
  const ElementRecord* list = h.find(kList);
  size_t n = 0;
  for (const ElementRecord& r : h.table) n += list && r.parent && &h.table[*r.parent] == list;
  return n;
}

TEST(VirtualBuild, AHundredThousandRowsRealiseOnlyTheirWindow) {
  Rows rows;
  rows.count = 100000;
  Harness h([&] { return rows.view(); });
  h.commit();
  // A reference, not a copy, so the checks after the second commit read the new window through it.
  const VirtualListState& s = h.rt.lists.at(kList);
  EXPECT_EQ(s.window_start, 0u);
  // The 400 px viewport holds 20 rows of 20 px, and half a viewport more adds 10. At offset 0
  // there is nothing above to add.
  EXPECT_EQ(s.window_end, 30u) << "the viewport's 20 rows and half a viewport beyond";
  EXPECT_EQ(rows.built, 30);
  EXPECT_EQ(row_count(h), 30u);
  EXPECT_LT(h.table.size(), 40u);
  const ElementRecord& list = rec(h, kList);
  EXPECT_EQ(list.rect[3], 2000000.0f) << "spacers and rows add up to the content height";
  EXPECT_EQ(s.lead_space + 30 * 20.0f + s.trail_space, 2000000.0f);
  EXPECT_EQ(rec(h, std::string(kList) + "/r29").abs_rect[1], 29 * 20.0f);

  // Far down the list the window moves, and the leading spacer puts the rows in place.
  h.scroll(kViewport).offset = 1000000;
  rows.built = 0;
  h.commit();
  // Offset 1000000 over 20 px puts row 50000 at the top. Ten rows of margin above and 20 visible
  // plus ten below give 49990 to 50030, which makes 40 rows built.
  EXPECT_EQ(s.window_start, 50000u - 10u);
  EXPECT_EQ(s.window_end, 50000u + 30u);
  EXPECT_EQ(rows.built, 40);
  EXPECT_EQ(rec(h, kList).rect[3], 2000000.0f);
  EXPECT_EQ(rec(h, std::string(kList) + "/r50000").abs_rect[1], 1000000.0f);
}

TEST(VirtualBuild, RowsInsertedAboveShiftTheOffsetByTheirHeight) {
  Rows rows;
  for (int i = 0; i < 500; ++i) rows.keys.push_back("r" + std::to_string(i));
  Harness h([&] { return rows.view(); });
  h.commit();
  h.scroll(kViewport).offset = 1010;  // row 50 at the top, half a row in
  // Lays the list out at the new offset before the keys change, so that row 50 is the row at the
  // top when the insert comes.
  h.commit();
  std::vector<std::string> above = {"n0", "n1", "n2", "n3", "n4"};
  rows.keys.insert(rows.keys.begin(), above.begin(), above.end());
  h.commit();
  EXPECT_EQ(h.scroll(kViewport).offset, 1110.0) << "five rows of 20 above the anchor";
  // With five rows above it, r50 is now the row at index 55 and starts at 1100; less the offset of
  // 1110 that is -10, the same half row cut off as before.
  EXPECT_EQ(rec(h, std::string(kList) + "/r50").abs_rect[1] - h.scroll(kViewport).offset, -10.0f)
      << "the anchor row keeps its place on screen";
}

TEST(VirtualBuild, RemountBuildsOnlyEnteringRowsAndMatchesAFullBuild) {
  Rows rows;
  rows.count = 100000;
  Harness h([&] { return rows.view(); });
  h.commit();
  h.scroll(kViewport).offset = 1000;
  h.commit();
  const uint64_t end = h.rt.lists.at(kList).window_end;

  // One row down, nothing else changed: the view does not run.
  int views = 0;
  // The view is replaced by one that counts its runs, so a commit that reuses the old tree can be
  // told from one that runs the view.
  h.view = [&] {
    ++views;
    return rows.view();
  };
  h.scroll(kViewport).offset = 1020;
  // Lets the next commit reuse the tree. The commit further down does not set it again and is
  // expected to take the full route.
  h.rt.reuse_once = 1;
  rows.built = 0;
  EXPECT_EQ(h.commit(), BuildRoute::Remount);
  EXPECT_EQ(views, 0);
  // The lower edge is offset plus viewport plus half a viewport: 1600 px is row 80, and 1620 px is
  // row 81, so one row enters.
  EXPECT_EQ(h.rt.lists.at(kList).window_end, end + 1);
  EXPECT_EQ(rows.built, 1) << "only the entering row is built";

  // A copy of the fields to compare, needed because the next commit replaces the contents of
  // h.table.
  struct Snap {
    std::string path;
    std::optional<uint64_t> parent;
    uint64_t id;
    float rect[4];
    float abs[4];
    // The per-element bytes the build derives from ancestors and flags.
    std::array<uint8_t, 13> flags;
    float spring[2];
  };
  auto snap = [](const std::vector<ElementRecord>& t) {
    std::vector<Snap> out;
    for (const ElementRecord& r : t) {
      Snap s{r.key_path, r.parent, r.node_id, {}, {}, {}, {r.spring_duration(), r.spring_bounce()}};
      std::copy(r.rect, r.rect + 4, s.rect);
      std::copy(r.abs_rect, r.abs_rect + 4, s.abs);
      s.flags = {r.growth_state, r.press_mode,   r.tail_flags, r.hidden,        r.rtl,
                 r.direction_set, r.motion_off, r.inherited_entering, r.quick_spring, r.live_growth,
                 r.second_row,   r.keep_own_placement, r.selection_scope};
      out.push_back(s);
    }
    return out;
  };
  const std::vector<Snap> remounted = snap(h.table);
  // Nothing has changed since the remount, so the full build describes the same state and each
  // field has to agree.
  EXPECT_EQ(h.commit(), BuildRoute::Full);
  const std::vector<Snap> full = snap(h.table);
  ASSERT_EQ(remounted.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(remounted[i].path, full[i].path) << i;
    EXPECT_EQ(remounted[i].parent, full[i].parent) << i;
    EXPECT_EQ(remounted[i].id, full[i].id) << i;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(remounted[i].rect[k], full[i].rect[k]) << full[i].path;
      EXPECT_EQ(remounted[i].abs[k], full[i].abs[k]) << full[i].path;
    }
    for (size_t k = 0; k < full[i].flags.size(); ++k)
      EXPECT_EQ(int(remounted[i].flags[k]), int(full[i].flags[k])) << full[i].path << " flag " << k;
    EXPECT_EQ(remounted[i].spring[0], full[i].spring[0]) << full[i].path;
    EXPECT_EQ(remounted[i].spring[1], full[i].spring[1]) << full[i].path;
  }
}

TEST(VirtualBuild, AMeasurementThatNeverSettlesStopsAtTheCap) {
  Rows rows;
  rows.count = 10000;
  rows.height = 1000;                                // the estimate
  // A window sized by the 1000 px estimate comes out far too short once its rows measure 1 px, so
  // pass after pass has to take in more rows.
  rows.height_of = [](uint64_t) { return 1.0f; };   // every row turns out far smaller
  Harness h([&] { return rows.view(); });
  ::testing::internal::CaptureStderr();
  h.commit();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(h.passes, kMaxBuildPasses);
  EXPECT_NE(err.find("zarn: virtual list \"#0/scroll/list\" kept changing its row heights; stopped after 16 "
                     "build passes and kept the last layout\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line";

  // A settling list takes a few passes and says nothing.
  Rows settles;
  settles.count = 1000;
  settles.height = 50;
  // Here the estimate of 50 is wrong by much less. More than one pass is needed to correct the
  // window, but it settles well before the cap.
  settles.height_of = [](uint64_t) { return 20.0f; };
  Harness s([&] { return settles.view(); });
  ::testing::internal::CaptureStderr();
  s.commit();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_GT(s.passes, 1u);
  EXPECT_LT(s.passes, kMaxBuildPasses);
}

TEST(VirtualBuild, DuplicateRowKeysAreRenamedAndReportedEscaped) {
  Rows rows;
  rows.keys = {"a", "b\n", "a", "b\n", "a"};
  Harness h([&] { return rows.view(); });
  test::collect_diagnostics(h.rt);
  h.commit();
  const VirtualListState& s = h.rt.lists.at(kList);
  EXPECT_EQ(s.row_keys, (std::vector<std::string>{"a", "b\n", "a#dup1", "b\n#dup1", "a#dup2"}));
  // Three of the five rows repeat an earlier key: the second and third a and the second b. The
  // reports follow row order, so index 1 is the one for b. The stored key keeps its real newline;
  // the message shows it escaped.
  ASSERT_EQ(h.rt.diagnostics->size(), 3u);
  EXPECT_EQ((*h.rt.diagnostics)[1], "duplicate virtual row key \"b\\n\" under #0/scroll/list; give rows unique keys");
}

TEST(VirtualBuild, ChildRowsOutsideTheWindowAreParkedAndTheirTypedTextKept) {
  // Created outside the view, so the field's edit state has the same owner in each build.
  auto owner = std::make_shared<EditOwner>();
  bool hidden = false;
  Harness h([&] {
    std::vector<El> kids;
    for (int i = 0; i < 100; ++i) {
      El row = test::keyed(test::sized(-1, 100), "c" + std::to_string(i));
      if (i == 50) {
        El field = test::keyed(El{}, "field");
        EditState es;
        es.text = "typed";
        es.active = 1;
        es.owner = owner;
        field.props.mut().edit_state = Box<EditState>(std::move(es));
        row = el_child(std::move(row), std::move(field));
      }
      kids.push_back(std::move(row));
    }
    // No row count and no row builder: with virtual_rows reset below, the rows come from the
    // children given to the list.
    El list = test::virtual_stack("list", 0, 100, nullptr);
    list.props.mut().virtual_rows.reset();
    list = el_children(std::move(list), std::move(kids));
    if (hidden) list.flags |= kElHidden;
    return test::column({test::viewport("scroll", 100, std::move(list))});
  });
  h.commit();
  h.scroll(kViewport).offset = 1000;
  h.commit();
  const VirtualListState& s = h.rt.lists.at(kList);
  // Row 10 fills the 100 px viewport at offset 1000, and the window keeps two rows on either side.
  // The end is exclusive, so 8 to 13 is five rows, and the other 95 are parked.
  EXPECT_EQ(s.window_start, 8u);
  EXPECT_EQ(s.window_end, 13u);
  EXPECT_EQ(row_count(h), 5u);
  EXPECT_EQ(s.parked_rows.size(), 95u);
  EXPECT_EQ(s.parked_rows.at(50).key, "c50");
  const std::string field = std::string(kList) + "/c50/field";
  // Row 50 is outside the window and has no records in the table, so its field is looked up in
  // subtree_scan, by the path it would have there.
  ASSERT_TRUE(h.rt.subtree_scan.count(field));
  EXPECT_EQ(h.rt.subtree_scan.at(field).text, "typed");
  EXPECT_EQ(h.rt.subtree_scan.at(field).active, 1);

  hidden = true;
  h.commit();
  EXPECT_EQ(h.rt.subtree_scan.at(field).active, 0) << "inside a hidden subtree";
}

TEST(VirtualBuildDeath, AVirtualStackNeedsAScrollViewport) {
  Harness h([] {
    return test::column({test::virtual_stack("list", 3, 20, [](uint64_t) { return El{}; })});
  });
  // The death test runs the commit in a child process, so the abort does not end the test run.
  EXPECT_DEATH(h.commit(), "virtual stack must be inside a scroll viewport");
}

// A list of child rows that tracks its marked row hands a new marked key to the turn once, also
// when the marked child lies outside the window; no marked child clears both; a list that does
// not track its marked row keeps neither.
TEST(VirtualBuild, AChildRowListTracksItsMarkedRow) {
  // Compared with each child's index when the view runs; -1 matches none and so leaves the list
  // without a marked row.
  int marked = 3;
  bool tracks = true;
  Harness h([&] {
    std::vector<El> kids;
    for (int i = 0; i < 100; ++i) {
      El row = test::keyed(test::sized(-1, 100), "c" + std::to_string(i));
      if (i == marked) row = el_marked_row(std::move(row));
      kids.push_back(std::move(row));
    }
    El list = test::virtual_stack("list", 0, 100, nullptr);
    list.props.mut().virtual_rows.reset();
    if (tracks) list = el_tracks_marked_row(std::move(list));
    return test::column({test::viewport("scroll", 100, el_children(std::move(list), std::move(kids)))});
  });
  using Key = std::optional<std::string>;
  // The mark to set before a commit, then the key the list should hold and the change it should
  // report after it.
  struct Step {
    int marked;
    Key key, change;
  };
  const Step steps[] = {
      {3, "c3", "c3"},    {3, "c3", std::nullopt},   {90, "c90", "c90"},
      {-1, std::nullopt, std::nullopt}, {4, "c4", "c4"},
  };
  for (const Step& st : steps) {
    marked = st.marked;
    h.commit();
    VirtualListState& s = h.rt.lists.at(kList);
    // The key stays for as long as the row is marked, while the change appears in the one commit
    // that brought a new key. Row 90 lies far outside the window at offset 0 and is still found.
    EXPECT_EQ(s.marked_key, st.key) << st.marked;
    EXPECT_EQ(s.marked_change, st.change) << st.marked;
    s.marked_change.reset();  // the turn takes it
  }
  // A new row is marked in the same step, so a list that still tracked would report c7 here.
  tracks = false;
  marked = 7;
  h.commit();
  EXPECT_EQ(h.rt.lists.at(kList).marked_change, std::nullopt);
}

}  // namespace
}  // namespace zarn::build_virtual_test
