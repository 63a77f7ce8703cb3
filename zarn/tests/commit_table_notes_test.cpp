// Commit apply's first walk takes what a full flatten noted as it placed its records (what some
// record holds, whether every previous record gave its id to the record at its own index) instead
// of reading both long tables again. For every build, through rows added, removed and moved, rows
// holding props, stacks, rates, landing holds, fresh subtrees, live bindings and shown secrets,
// memo runs reused in place and shifted, and a relayout, its answers must be those of the walk.
// So must the id index the build fills from the ids the flatten noted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "build_fixture.h"
#include "zarn-base/src/id_index.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/commit/table_summary.h"

namespace zarn::commit_table_notes_test {
namespace {

using test::Harness;
using test::keyed;
using test::sized;

// What a row holds beside its text.
enum class Holds : uint8_t { kPlain, kProps, kStack, kRate, kLanding, kFresh, kLive, kSecret };

struct Row {
  int key = 0;
  Holds holds = Holds::kPlain;
  bool operator==(const Row&) const = default;
};

// Where a record beside the rows goes: before them, nowhere (every row one index earlier) or
// after them.
enum class Head : uint8_t { kFirst, kNone, kLast };

struct Rows {
  std::vector<Row> rows;
  Head head = Head::kFirst;
  bool memo = false;  // the head and the rows in memo views, reused while the generation stays
  bool wrapped = false;  // the rows one level deeper, under new paths
  int generation = 0;
};

El holding_row(const Row& row) {
  El r = keyed(sized(200, 20), "row" + std::to_string(row.key));
  switch (row.holds) {
    case Holds::kPlain: break;
    case Holds::kProps: r = el_matched_id(std::move(r), 40 + uint64_t(row.key)); break;
    case Holds::kStack: r = el_virtual_stack(std::move(r)); break;
    case Holds::kRate: r.props.mut().time_scale = 0.5f; break;
    case Holds::kLanding: r.visual.decoration.mut().motion.landing_hold = 1; break;
    case Holds::kFresh: r.flags |= kElFreshSubtree; break;
    case Holds::kLive: {
      LiveBinding b;
      b.live = std::make_shared<LiveValue>();
      r = el_live(std::move(r), b);
      break;
    }
    case Holds::kSecret: {
      EditState e;
      e.secure = 1;
      e.reveal = 1;
      r.props.mut().edit_state = Box<EditState>(std::move(e));
      break;
    }
  }
  return el_child(std::move(r), text_from_string("row " + std::to_string(row.key)));
}

El rows_view(const Rows& s) {
  auto list = [&s] {
    std::vector<El> kids;
    for (const Row& row : s.rows) kids.push_back(holding_row(row));
    return keyed(test::column(std::move(kids)), "rows");
  };
  auto head = [] { return keyed(sized(200, 20), "head"); };
  std::vector<El> root;
  root.push_back(s.memo ? memo_view(7, uint64_t(s.generation), list) : list());
  if (s.wrapped) {
    std::vector<El> only;
    only.push_back(std::move(root.back()));
    root.back() = keyed(test::column(std::move(only)), "wrap");
  }
  if (s.head != Head::kNone) {
    El h = s.memo ? memo_view(8, 0, head) : head();
    root.insert(s.head == Head::kFirst ? root.begin() : root.end(), std::move(h));
  }
  return keyed(test::column(std::move(root)), "root");
}

struct Answers {
  TableNotes notes;
  bool own_rates = false;
  bool removed = false;
  bool ids_in_place = false;
  bool live_bindings = false;
  NodeSet shown_secrets;
  std::vector<uint8_t> fresh;  // each new record's fresh subtree byte
};

// The first walk's answers for `out` against the committed table, with or without the flatten's
// notes. With them first: their fresh subtrees must spread as the walk's do.
Answers notes_of(Harness& h, CommitState& cs, BuildOutput& out, bool noted) {
  const std::optional<PlacedNotes> placed = out.placed;
  if (!noted) out.placed.reset();
  const CommitInputs in;
  CommitPass p(h.rt, cs, out, in);
  table_notes(p);
  out.placed = placed;
  Answers a{p.notes, p.own_rates, p.removed, p.ids_in_place, p.old_notes.live_bindings, p.old_notes.shown_secrets, {}};
  for (const ElementRecord& r : out.elements) a.fresh.push_back(r.fresh_subtree);
  return a;
}

// The summary of the committed table, standing as a commit leaves it.
void summary_of_committed(Harness& h, CommitState& cs) {
  std::vector<uint32_t> viewports;
  UnseenChanges unseen;
  cs.summary =
      table_summary(h.rt.elements, h.rt.elements.size(), TableBoxes{}, false, viewports, unseen, cs.stamp).flags;
  cs.summary_stamp = cs.stamp;
}

bool committed_binds(const Harness& h) {
  for (const ElementRecord& r : h.rt.elements)
    if (const ElProps* p = r.semantics.get(); p && !p->live_bindings.empty()) return true;
  return false;
}

std::vector<Row> plain_rows(std::vector<int> keys) {
  std::vector<Row> rows;
  for (int k : keys) rows.push_back({k});
  return rows;
}

struct Step {
  std::vector<Row> rows;
  Head head = Head::kFirst;
  bool memo = false;
  bool relayout = false;  // only the viewport changed
  bool vouched = false;  // the flatten's notes hold for both tables: the walk reads neither
  bool wrapped = false;
};

struct Case {
  std::string what;
  std::vector<Step> steps;
};

std::vector<Case> cases() {
  const std::vector<Row> four = plain_rows({0, 1, 2, 3});
  std::vector<Case> all = {
      {"unchanged rows", {{four}, {four, Head::kFirst, false, false, true}}},
      {"a row added at the end", {{four}, {plain_rows({0, 1, 2, 3, 4}), Head::kFirst, false, false, true}}},
      {"the last row removed", {{four}, {plain_rows({0, 1, 2})}}},
      {"a row removed in the middle", {{four}, {plain_rows({0, 1, 3})}}},
      {"two rows swapped", {{four}, {plain_rows({0, 2, 1, 3})}}},
      {"a row added at the front", {{four}, {plain_rows({9, 0, 1, 2, 3})}}},
      {"the head removed", {{four}, {four, Head::kNone}, {four}}},
      {"the head after the rows", {{four}, {four, Head::kLast}}},
      {"memo runs reused in place", {{four, Head::kFirst, true}, {four, Head::kFirst, true, false, true}}},
      {"a memo run reused one index earlier",
       {{four, Head::kFirst, true}, {four, Head::kNone, true}, {four, Head::kFirst, true}}},
      {"memo runs reused in each other's place",
       {{four, Head::kFirst, true}, {four, Head::kLast, true}, {four, Head::kFirst, true}}},
      {"a relayout", {{four}, {four, Head::kFirst, false, true}}},
      {"a memo run reused under new paths",
       {{four, Head::kFirst, true}, {four, Head::kFirst, true, false, false, true}, {four, Head::kFirst, true}}},
  };
  const std::pair<Holds, const char*> holdings[] = {
      {Holds::kProps, "props"},           {Holds::kStack, "a virtual stack"},   {Holds::kRate, "a rate of its own"},
      {Holds::kLanding, "a landing hold"}, {Holds::kFresh, "a fresh subtree"}, {Holds::kLive, "a live binding"},
      {Holds::kSecret, "a shown secret"}};
  for (const auto& [holds, name] : holdings) {
    std::vector<Row> one = four;
    one[1].holds = holds;
    // A shown secret is a field: the walk looks for fields in the old table.
    const bool plain_old = holds != Holds::kSecret;
    for (const bool memo : {false, true}) {
      all.push_back({std::string("a row holding ") + name + (memo ? " in a memo" : ""),
                     {{four, Head::kFirst, memo},
                      {one, Head::kFirst, memo},
                      {one, Head::kFirst, memo, false, plain_old},
                      {one, Head::kNone, memo},
                      {four, Head::kFirst, memo}}});
    }
  }
  return all;
}

void expect_same(const Answers& noted, const Answers& walked) {
  EXPECT_EQ(noted.notes.props, walked.notes.props);
  EXPECT_EQ(noted.notes.stacks, walked.notes.stacks);
  EXPECT_EQ(noted.notes.landing_holds, walked.notes.landing_holds);
  EXPECT_EQ(noted.own_rates, walked.own_rates);
  EXPECT_EQ(noted.removed, walked.removed);
  EXPECT_EQ(noted.ids_in_place, walked.ids_in_place);
  EXPECT_EQ(noted.shown_secrets, walked.shown_secrets);
  EXPECT_EQ(noted.fresh, walked.fresh);
}

TEST(CommitTableNotes, NotedAnswersEqualTheWalk) {
  for (const Case& c : cases()) {
    Rows state;
    Harness h([&state] { return rows_view(state); });
    CommitState cs;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      const Step& s = c.steps[k];
      SCOPED_TRACE(c.what + ", step " + std::to_string(k));
      // A memo view is built again when its rows change.
      if (s.rows != state.rows) ++state.generation;
      state.rows = s.rows;
      state.head = s.head;
      state.memo = s.memo;
      state.wrapped = s.wrapped;
      if (s.relayout) {
        h.req.viewport_w += 40;
        h.rt.viewport_changed = 1;
        h.rt.reuse_once = 1;
      }
      summary_of_committed(h, cs);
      BuildOutput out = h.build();
      if (s.relayout) EXPECT_EQ(out.route, BuildRoute::Relayout);
      if (s.memo && k > 0 && s.rows == c.steps[k - 1].rows) EXPECT_FALSE(out.runs.empty()) << "a memo run is reused";
      // The index filled from the ids the flatten noted must be the one a walk fills.
      IdIndex walked_index;
      walked_index.assign_each(uint32_t(out.elements.size()), [&](uint32_t i) { return out.elements[i].node_id; });
      EXPECT_TRUE(out.id_index == walked_index);
      const Answers noted = notes_of(h, cs, out, true);
      const Answers walked = notes_of(h, cs, out, false);
      expect_same(noted, walked);
      // The old table's live bindings: the walk notes props, the flatten's notes the summary.
      if (committed_binds(h)) {
        EXPECT_TRUE(noted.live_bindings);
        EXPECT_TRUE(walked.live_bindings);
      }
      // A build that keeps every id where it was leaves both tables unread.
      if (s.vouched) {
        ASSERT_TRUE(out.placed.has_value());
        EXPECT_EQ(out.placed->previous_len, h.rt.elements.size());
        EXPECT_EQ(out.placed->in_place, h.rt.elements.size());
      }
      runtime_install_build(h.rt, std::move(out));
    }
  }
}

}  // namespace
}  // namespace zarn::commit_table_notes_test
