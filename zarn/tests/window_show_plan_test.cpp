// The show plans, the grouping of dragged files and the surface replacement's retries.
#include <gtest/gtest.h>

#include "zarn/src/window/file_drop.h"
#include "zarn/src/window/lifecycle_plan.h"
#include "zarn/src/window/surface_retry.h"

namespace zarn::window_show_plan_test {
namespace {

using namespace std::chrono_literals;

std::vector<int> codes(const std::vector<LifecycleAction>& plan) {
  std::vector<int> out;
  for (const auto& a : plan) out.push_back(static_cast<int>(a.code) * 10 + a.param);
  return out;
}

TEST(LifecyclePlan, Table) {
  using R = LifecycleRequest;
  using S = WindowSituation;
  struct Case {
    const char* name;
    R request;
    WindowCondition condition;
    std::vector<int> plan;  // code × 10 + parameter
  };
  const std::vector<Case> cases = {
      {"reveal without a window", R::Reveal, {S::NoWindow, false, false}, {}},
      {"reveal", R::Reveal, {S::NotShown, false, false}, {41, 71, 80, 90, 120}},
      {"reveal a shown window", R::Reveal, {S::Shown, true, true}, {41, 71, 80, 90, 120}},
      {"show without a window", R::Show, {S::NoWindow, false, false}, {0, 30}},
      {"activate without a window", R::ShowActivate, {S::NoWindow, false, false}, {0, 30}},
      {"show a hidden window", R::Show, {S::NotShown, false, false}, {0, 10, 20, 40, 60, 71, 80, 90, 110}},
      {"activate a hidden window", R::ShowActivate, {S::NotShown, false, false}, {0, 10, 20, 40, 60, 71, 80, 90, 100, 110}},
      {"show a shown window", R::Show, {S::Shown, false, false}, {0, 20, 71, 80, 90, 110}},
      {"show an occluded window", R::Show, {S::Shown, true, false}, {0, 20, 60, 71, 80, 90, 110}},
      {"show a minimized window", R::Show, {S::Shown, false, true}, {0, 20, 70, 80, 90, 110}},
      {"activate a minimized window", R::ShowActivate, {S::Shown, false, true},
       {0, 10, 20, 50, 60, 71, 80, 90, 100, 110}},
      {"activate a minimized hidden window", R::ShowActivate, {S::NotShown, false, true},
       {0, 10, 20, 40, 50, 60, 71, 80, 90, 100, 110}},
  };
  for (const Case& c : cases) EXPECT_EQ(codes(window_lifecycle_plan(c.request, c.condition)), c.plan) << c.name;
}

TEST(FileDropGroups, GroupsConsecutivePathsOfOneKind) {
  std::vector<FileDropEntry> list;
  for (const char* p : {"/a", "/b", "/c"}) file_drop_group(list, p, true);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(std::get<DropGroup>(list[0]).paths, (std::vector<std::string>{"/a", "/b", "/c"}));

  list.clear();
  file_drop_group(list, "/h1", false);
  list.emplace_back(HoverCancelled{});
  file_drop_group(list, "/h2", false);
  file_drop_group(list, "/d", true);
  EXPECT_EQ(list, (std::vector<FileDropEntry>{HoverGroup{{"/h1"}}, HoverCancelled{}, HoverGroup{{"/h2"}},
                                              DropGroup{{"/d"}}}));
}

TEST(SurfaceRetry, ThreeTriesAHundredMillisecondsApart) {
  const WindowInstant now{9s};
  EXPECT_EQ(surface_retry_at(0, now), now);
  EXPECT_EQ(surface_retry_at(1, now), now + 100ms);
  EXPECT_EQ(surface_retry_at(2, now), now + 200ms);
  EXPECT_EQ(surface_retry_at(3, now), std::nullopt);
  EXPECT_EQ(surface_retry_at(UINT32_MAX, now), std::nullopt);
}

}  // namespace
}  // namespace zarn::window_show_plan_test
