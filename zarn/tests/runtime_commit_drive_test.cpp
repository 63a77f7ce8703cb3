#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "diag_child.h"
#include "turn_fixture.h"
#include "zarn/src/runtime/commit_drive.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/telemetry/perf_warn/commit_budget.h"

namespace zarn::test::runtime_commit_drive_test {
namespace {

struct Plain {};

// A driver whose root view sees its context: `body` builds the tree and may read layout or ask
// for a zoom.
struct CxDriver : TurnDriver<Plain> {
  std::function<El(ViewCx&)> body;
  explicit CxDriver(std::function<El(ViewCx&)> b, float w = 400, float h = 300)
      : TurnDriver<Plain>([](Plain&) { return El{}; }, w, h), body(std::move(b)) {
    rt.request.root_view = [this](void*, ViewCx& cx) {
      ++builds;
      return body(cx);
    };
  }
  void commit() {
    TurnEffects none;
    commit_drive(rt, none);
  }
};

TEST(CommitDrive, AZoomOfTwoHalvesTheViewportAndDoublesTheScaleWithASecondBuild) {
  CxDriver d([](ViewCx& cx) {
    cx.zoom_request = 2;
    return keyed(sized(-1, -1), "root");
  }, 760, 520);
  d.rt.window_size = std::array<float, 2>{760, 520};
  d.commit();
  EXPECT_EQ(d.builds, 2u);
  EXPECT_EQ(d.rt.zoom, 2.0f);
  EXPECT_EQ(d.rt.request.viewport_w, 380.0f);
  EXPECT_EQ(d.rt.request.viewport_h, 260.0f);
  EXPECT_EQ(d.rt.request.scale, 2.0f);
  ASSERT_FALSE(d.rt.build.elements.empty());
  EXPECT_EQ(d.rt.build.elements[0].rect[2], 380.0f) << "the applied tree was laid out at the zoomed viewport";

  // The same zoom again costs no second build; back to 1 restores the window's viewport.
  d.rt.rebuild_needed = true;
  d.commit();
  EXPECT_EQ(d.builds, 3u);
  d.body = [](ViewCx& cx) {
    cx.zoom_request = std::numeric_limits<float>::quiet_NaN();  // not finite: 1
    return keyed(sized(-1, -1), "root");
  };
  d.commit();
  EXPECT_EQ(d.builds, 5u);
  EXPECT_EQ(d.rt.request.viewport_w, 760.0f);
  EXPECT_EQ(d.rt.request.scale, 1.0f);
}

TEST(CommitDrive, ZoomRequestsAreClampedAndFollowedOncePerCommit) {
  EXPECT_EQ(zoom_clamp(0.01f), 0.1f);
  EXPECT_EQ(zoom_clamp(40), 10.0f);
  EXPECT_EQ(zoom_clamp(std::numeric_limits<float>::infinity()), 1.0f);
  EXPECT_EQ(zoom_clamp(1.5f), 1.5f);

  // A view that asks for another zoom every build is followed once in one commit.
  float next = 2;
  CxDriver d([&](ViewCx& cx) {
    cx.zoom_request = next;
    next += 1;
    return keyed(sized(-1, -1), "root");
  }, 600, 600);
  d.rt.base_scale = 1.5f;
  d.rt.window_size = std::array<float, 2>{600, 600};
  d.commit();
  EXPECT_EQ(d.builds, 2u);
  EXPECT_EQ(d.rt.zoom, 2.0f);
  EXPECT_EQ(d.rt.request.viewport_w, 300.0f);
  EXPECT_EQ(d.rt.request.scale, 3.0f);
}

// A badge placed against the box the view read from the last layout.
El reading_view(ViewCx& cx, float box_width) {
  std::optional<ReadRect> r = view_layout_read(cx, "root/box");
  El badge = keyed(sized(r ? r->width / 2 : 10, 10), "badge");
  return keyed(column({keyed(sized(box_width, 40), "box"), std::move(badge)}), "root");
}

TEST(CommitDrive, AFirstLayoutReadCausesOneRebuildAndAMovingTargetAtMostTwo) {
  CxDriver d([](ViewCx& cx) { return reading_view(cx, 120); });
  d.commit();
  EXPECT_EQ(d.builds, 2u) << "the first read has nothing stored: one rebuild";
  const ElementRecord* badge = d.find("root/badge");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->rect[2], 60.0f) << "the rebuild saw the box of this layout";
  ASSERT_EQ(d.rt.layout_reads.stored.count("root/box"), 1u);

  // Nothing moved: no rebuild.
  d.rt.rebuild_needed = true;
  d.commit();
  EXPECT_EQ(d.builds, 3u);

  // A target that grows with every build stops after the second rebuild.
  float width = 100;
  d.body = [&](ViewCx& cx) {
    width += 10;
    return reading_view(cx, width);
  };
  d.commit();
  EXPECT_EQ(d.builds, 6u);
  ASSERT_TRUE(d.rt.layout_reads.stored.at("root/box"));
  EXPECT_EQ(d.rt.layout_reads.stored.at("root/box")->width, 130.0f) << "the third layout is stored";

  // A build that reads nothing leaves nothing stored.
  d.body = [](ViewCx&) { return keyed(sized(-1, -1), "root"); };
  d.commit();
  EXPECT_EQ(d.builds, 7u);
  EXPECT_TRUE(d.rt.layout_reads.stored.empty());
  EXPECT_TRUE(d.rt.layout_reads.watches.empty());
}

// Commits of an unchanged view keep the root's cached layout; what changes under it, or the
// viewport itself, is laid out again.
TEST(CommitDrive, AnUnchangedViewKeepsItsLayoutAndChangesBelowTheRootOrOfTheViewportFollow) {
  float first_h = 20;
  CxDriver d([&](ViewCx&) { return column({keyed(sized(-1, first_h), "a"), keyed(sized(30, 10), "b")}); }, 400, 300);
  struct Step {
    float first_h, vw, vh;
  };
  for (Step s : {Step{20, 400, 300}, Step{20, 400, 300}, Step{35, 400, 300}, Step{35, 400, 300},
                 Step{35, 250, 300}, Step{35, 250, 120}, Step{20, 250, 120}}) {
    first_h = s.first_h;
    runtime_set_viewport(d.rt, s.vw, s.vh, 1);
    d.rt.rebuild_needed = true;
    d.commit();
    const std::vector<ElementRecord>& t = d.rt.build.elements;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].rect[2], s.vw);
    EXPECT_EQ(t[0].rect[3], s.vh);
    EXPECT_EQ(t[1].rect[2], s.vw) << "the first child stretches across the root";
    EXPECT_EQ(t[1].rect[3], s.first_h);
    EXPECT_EQ(t[2].abs_rect[1], s.first_h) << "the second follows the first";
  }
}

TEST(CommitDrive, AViewportIsStoredAsGivenAndAChangeAsksForALayout) {
  Runtime rt;
  EXPECT_TRUE(runtime_set_viewport(rt, 380, 260, 2));
  EXPECT_TRUE(rt.relayout_needed);
  EXPECT_EQ(rt.commit.scene.pixel_scale, 2.0f);
  rt.relayout_needed = false;
  EXPECT_FALSE(runtime_set_viewport(rt, 380, 260, 2));
  EXPECT_FALSE(rt.relayout_needed);
  // Scales below 1 sample motion at 1.
  EXPECT_TRUE(runtime_set_viewport(rt, 380, 260, 0.5f));
  EXPECT_EQ(rt.commit.scene.pixel_scale, 1.0f);
  EXPECT_EQ(rt.request.scale, 0.5f);
  // While the height follows the content a new height alone is kept but is no change.
  rt.request.auto_height = true;
  rt.relayout_needed = false;
  EXPECT_FALSE(runtime_set_viewport(rt, 380, 900, 0.5f));
  EXPECT_EQ(rt.request.viewport_h, 900.0f);
  EXPECT_FALSE(rt.relayout_needed);
  // NaN is never the same.
  EXPECT_TRUE(runtime_set_viewport(rt, std::numeric_limits<float>::quiet_NaN(), 900, 0.5f));
  EXPECT_TRUE(runtime_set_viewport(rt, std::numeric_limits<float>::quiet_NaN(), 900, 0.5f));
}

// The window's geometry before a draw: a new reported size lets layout reads run again; the
// same size changes nothing; without a size only the corner is kept.
TEST(CommitDrive, TheWindowsReportedGeometryIsKeptAndANewSizeResumesLayoutReads) {
  Runtime rt;
  rt.reads_suspended = 1;
  EXPECT_FALSE(window_geometry_sync(rt, std::array<int32_t, 2>{10, 20}, std::nullopt));
  EXPECT_EQ(rt.window_requests.outer_position, (std::array<int32_t, 2>{10, 20}));
  EXPECT_EQ(rt.reads_suspended, 1u) << "no size: nothing else changes";
  (void)window_geometry_sync(rt, std::nullopt, std::array<float, 2>{400, 300});
  EXPECT_EQ(rt.window_requests.reported_size, (std::array<float, 2>{400, 300}));
  EXPECT_FALSE(rt.window_requests.outer_position) << "Wayland tells no corner";
  EXPECT_EQ(rt.reads_suspended, 0u);
  rt.reads_suspended = 1;
  EXPECT_FALSE(window_geometry_sync(rt, std::nullopt, std::array<float, 2>{400, 300}));
  EXPECT_EQ(rt.reads_suspended, 1u) << "the same size is no change";
}

// A press in a field that the new tree no longer has steers no drags: the queued ones are
// cancelled at the commit, not left to the next pointer move.
TEST(CommitDrive, AFieldPressWhoseFieldLeftTheTreeCancelsItsQueuedDrags) {
  CxDriver d([](ViewCx&) { return keyed(sized(-1, -1), "root"); });
  d.commit();
  HeldPointerState& held = d.rt.input.pointer.held;
  held.field_target = field_target::Field{"root/gone"};
  held.field_presses.push_back({"root/gone", FieldPressKind::Drag, 1});
  held.field_presses.push_back({"root/gone", FieldPressKind::Press, 1});
  d.rt.rebuild_needed = true;
  d.commit();
  EXPECT_TRUE(std::holds_alternative<field_target::Lost>(held.field_target));
  EXPECT_EQ(held.field_presses[0].kind, FieldPressKind::CancelledDrag);
  EXPECT_EQ(held.field_presses[1].kind, FieldPressKind::Press);
}

TEST(CommitDrive, TheContentHeightSnapsToWholeDevicePixels) {
  struct Case {
    float height, zoom, base;
    float want;
  };
  const Case cases[] = {
      {100.0004f, 1, 1, 100},  // within the tolerance: no extra pixel
      {100.002f, 1, 1, 101},
      {100.3f, 1, 2, 100.5f},  // 201 device pixels
      {0.2f, 1, 1, 1},         // never below one
      {50, 2, 1, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(content_height_snap(c.height, c.zoom, c.base), c.want) << c.height << " at " << c.base;

  CxDriver d([](ViewCx&) { return keyed(column({sized(-1, 100.3f)}), "root"); }, 300, 0);
  d.rt.request.auto_height = true;
  d.rt.base_scale = 2;
  EXPECT_EQ(runtime_initial_state(d.rt), 100.5f);
  EXPECT_EQ(d.rt.commit_count(), 1u);
}

// The budget is decided once per process: the cases run in a child with the variable set. The
// commit's clock is the test's; only the view moves it.
TEST(CommitDrive, BudgetChild) {
  const char* c = diag_child_case();
  if (!c) GTEST_SKIP() << "runs only as the child of TheBudgetLineComesPastTheBudgetOnly";
  Instant now = Instant{} + std::chrono::seconds(100);
  const auto spent = std::chrono::microseconds(std::string(c) == "16.0" ? 16000 : 16100);
  CxDriver d([&](ViewCx&) {
    now += spent;
    return keyed(sized(-1, -1), "root");
  });
  d.rt.monotonic = [&] { return now; };
  d.rt.current_commit_reasons = commit_reason::kPoll | commit_reason::kInput;
  d.commit();
  _exit(kCaseHeld);
}

TEST(CommitDrive, TheBudgetLineComesPastTheBudgetOnly) {
  const std::string dir = ::testing::TempDir();
  for (const char* which : {"16.0", "16.1"}) {
    const std::string err = dir + "/budget-" + which + ".txt";
    ASSERT_EQ(run_diag_child("CommitDrive.BudgetChild", which, {{"ZARN_COMMIT_BUDGET_MS", "16"}}, err), kCaseHeld);
    std::stringstream text;
    text << std::ifstream(err).rdbuf();
    if (std::string(which) == "16.0") {
      EXPECT_EQ(text.str().find("zarn: commit took"), std::string::npos) << text.str();
    } else {
      EXPECT_NE(text.str().find("zarn: commit took 16.1 ms, over ZARN_COMMIT_BUDGET_MS=16: view "), std::string::npos)
          << text.str();
      EXPECT_NE(text.str().find("; committed for poll, input\n"), std::string::npos) << text.str();
    }
  }
}

}  // namespace
}  // namespace zarn::test::runtime_commit_drive_test
