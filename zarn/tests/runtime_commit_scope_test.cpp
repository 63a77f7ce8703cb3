// Every commit of a window opens a scope of its own on the thread's scope stack: the commit is
// counted, what it reported is known until it ends, and the memo scopes of its builds work as
// they do outside a commit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/memo/commit_scope.h"
#include "zarn/src/memo/memo.h"

namespace zarn::test::runtime_commit_scope_test {
namespace {

struct SharedIdState {
  int sharing = 3;
};

El shared_id_view(SharedIdState& s) {
  std::vector<El> boxes;
  for (int i = 0; i < s.sharing; ++i) boxes.push_back(el_matched_id(fill(keyed(sized(40, 20), "b" + std::to_string(i))), 5));
  return keyed(column(std::move(boxes)), "root");
}

TEST(CommitScope, ACommitSaysOnceWhatSeveralElementsGotWrongAndCountsItself) {
  AppWindow<SharedIdState> w(shared_id_view, 400, 300);
  w.rt().build.diagnostics.emplace();
  const uint64_t before = thread_commit_count();
  w.rt().rebuild_needed = true;
  w.turn();
  EXPECT_EQ(thread_commit_count(), before + 1) << "one commit, counted once";
  ASSERT_TRUE(w.rt().build.diagnostics);
  EXPECT_EQ(*w.rt().build.diagnostics,
            std::vector<std::string>{"duplicate matched id 5: the last element in tree order is matched; give each element its own id"})
      << "three elements share the id: one line";
  // The next commit is a scope of its own: it says it again.
  w.rt().rebuild_needed = true;
  w.turn();
  EXPECT_EQ(w.rt().build.diagnostics->size(), 1u);
  EXPECT_FALSE(memo_scope_active()) << "the commit's frame is gone with it";
  EXPECT_TRUE(commit_scope_register("after")) << "outside a commit nothing is known";
}

TEST(CommitScope, ViewsMemoiseInsideACommitAsOutsideOne) {
  int builds = 0;
  auto view = [&] { return memo_view(7, 1, [&] { ++builds; return El{}; }); };
  // Outside any build scope a memoised view just builds, inside a commit too.
  for (bool in_commit : {false, true}) {
    builds = 0;
    std::optional<CommitScope> scope;
    if (in_commit) scope.emplace();
    EXPECT_FALSE(memo_scope_active()) << in_commit;
    (void)view();
    (void)view();
    EXPECT_EQ(builds, 2) << in_commit;
    // A build's scope above the commit's is the one views consult.
    builds = 0;
    memo_scope_push(MemoStore{}, MemoScopeInputs{});
    EXPECT_TRUE(memo_scope_active()) << in_commit;
    (void)view();
    (void)view();
    EXPECT_EQ(builds, 1) << in_commit;
    MemoScopeResult popped = memo_scope_pop();
    EXPECT_EQ(popped.store.views.size(), 1u) << in_commit;
    if (in_commit) {
      EXPECT_TRUE(commit_scope_register("k"));
      EXPECT_FALSE(commit_scope_register("k")) << "known until the commit ends";
    }
  }
  EXPECT_TRUE(commit_scope_register("k"));
}

TEST(CommitScope, PoppingAMemoScopeThatIsACommitsFrameStops) {
  EXPECT_DEATH(
      {
        CommitScope scope;
        (void)memo_scope_pop();
      },
      "memo scope");
}

}  // namespace
}  // namespace zarn::test::runtime_commit_scope_test
