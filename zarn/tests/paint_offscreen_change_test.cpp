// Rows out of sight take a short way through the paint, and what the paint keeps of them is read
// by the next frames: a row a commit changed while out of sight must show the change once it is
// scrolled into view, as a window that had it from the start shows it, and a row scrolled under the
// pointer must take the hover as it does when every element is walked the full way.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/tests/element_index.h"
#include "zarn/tests/paint_state_expect.h"

namespace zarn::test::paint_offscreen_change_test {
namespace {

const Color kMarked{0.9f, 0.1f, 0.1f, 1};
const Color kHoverTint{0, 0, 0, 0.1f};
constexpr int kRows = 40;

struct ListState {
  int marked = -1;  // filled in the marked colour
  int narrow = -1;  // laid out narrower than the others
  int faded = -1;   // drawn half transparent
};

struct Change {
  const char* name;
  ListState state;
};

ScrollToRequest scroll_to(float y) {
  ScrollToRequest r;
  r.key_path = "root/scroll/content";
  r.y = y;
  return r;
}

// Rows of 30 px, each with a mark inside, in a viewport 200 px tall. "change" commits `next`,
// "jump" scrolls rows 30 to 36 into view.
El list_view(ListState& s, const ListState& next) {
  std::vector<El> rows;
  for (int i = 0; i < kRows; ++i) {
    El r = keyed(sized(i == s.narrow ? 150 : -1, 30), "r" + std::to_string(i));
    r = i == s.marked ? el_fill(std::move(r), kMarked) : fill(std::move(r));
    if (i == s.faded) r.visual.opacity = 0.5f;
    r = el_hover_fill(std::move(r), kHoverTint);
    rows.push_back(el_child(std::move(r), keyed(fill(sized(10, 10)), "m" + std::to_string(i))));
  }
  El change = on(fill(at(keyed(sized(40, 40), "change"), 340, 20)), &ElHandlers::on_press,
                 [next](Cx& cx, const Interaction&) { cx_state<ListState>(cx) = next; });
  El jump = on(fill(at(keyed(sized(40, 40), "jump"), 340, 240)), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { cx.effects.scroll_to_requests.push_back(scroll_to(900)); });
  return keyed(column({viewport("scroll", 200, keyed(column(std::move(rows)), "content")), std::move(change),
                       std::move(jump)}),
               "root");
}

TEST(PaintOffscreenChange, ARowChangedOutOfSightShowsItsChangeOnceScrolledIntoView) {
  const std::vector<Change> changes = {
      {"a new fill", {.marked = 33}},
      {"a narrower box", {.narrow = 33}},
      {"half transparent", {.faded = 33}},
      {"all at once, on neighbours", {.marked = 32, .narrow = 33, .faded = 34}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const ListState next = c.state;
    AppWindow<ListState> changed([next](ListState& s) { return list_view(s, next); });
    // The same clicks on a window that shows the change from its first frame.
    AppWindow<ListState> from_start([next](ListState& s) {
      s = next;
      return list_view(s, next);
    });
    const uint32_t row = index_of(changed.rt(), "r33");
    changed.click(360, 40);
    changed.settle();
    from_start.click(360, 40);
    from_start.settle();
    ASSERT_LT(row, changed.rt().painting.paint->visible.size());
    EXPECT_EQ(changed.rt().painting.paint->visible[row], 0) << "out of sight when it changed";
    {
      SCOPED_TRACE("changed out of sight");
      expect_same_paint(changed.rt(), from_start.rt());
    }
    changed.click(360, 260);
    changed.settle();
    from_start.click(360, 260);
    from_start.settle();
    EXPECT_EQ(changed.rt().painting.paint->visible[row], 1) << "scrolled into view";
    SCOPED_TRACE("scrolled into view");
    expect_same_paint(changed.rt(), from_start.rt());
  }
}

// What a pointer resting on r3 leaves after the rows scroll under it and it moves on.
struct HoverRun {
  std::vector<float> hover;  // per row
  std::optional<int> under;  // the row painted under the pointer
  std::vector<Instance> instances;
};

HoverRun hover_after_scroll(bool full_walk) {
  AppWindow<ListState> w([](ListState& s) { return list_view(s, s); });
  w.rt().painting.full_paint_walk = full_walk;
  const float at = 100;
  w.route(CursorMoved{50, at});
  w.settle();
  w.wheel(50, at, -30);
  w.settle();
  // Hover waits for the pointer to move after content moved under it.
  w.route(CursorMoved{51, at});
  w.settle();
  HoverRun run;
  const Runtime& rt = w.rt();
  for (int i = 0; i < kRows; ++i) {
    const uint32_t e = index_of(rt, "r" + std::to_string(i));
    run.hover.push_back(motion::store_value_f32(rt.commit.scene, motion::NodeId{rt.build.elements[e].node_id},
                                                motion::PropId::Hover)
                            .value_or(0.0f));
    const std::array<float, 4>& r = rt.painting.painted_rects[e];
    if (rt.painting.paint->visible[e] && r[1] <= at && at < r[1] + r[3]) run.under = i;
  }
  run.instances = rt.painting.paint->stream.instances;
  return run;
}

TEST(PaintOffscreenChange, ARowScrolledUnderThePointerTakesTheHoverAsWithEveryElementWalked) {
  const HoverRun quick = hover_after_scroll(false);
  const HoverRun full = hover_after_scroll(true);
  ASSERT_TRUE(quick.under);
  EXPECT_GT(*quick.under, 10) << "a row that lay out of sight before the wheel";
  EXPECT_EQ(quick.hover[size_t(*quick.under)], 1.0f);
  EXPECT_EQ(quick.under, full.under);
  EXPECT_EQ(quick.hover, full.hover);
  ASSERT_EQ(quick.instances.size(), full.instances.size());
  EXPECT_EQ(0, std::memcmp(quick.instances.data(), full.instances.data(), quick.instances.size() * sizeof(Instance)));
}

}  // namespace
}  // namespace zarn::test::paint_offscreen_change_test
