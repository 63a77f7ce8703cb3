// Scroll anchoring as the application's window does it: rows inserted above what a scrolled
// viewport shows do not move what the user looks at; at the top of the list they push it down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/runtime/paint/paint_build.h"

namespace zarn::test::runtime_anchor_test {
namespace {

struct FeedState {
  int inserted = 0;
};

// Rows of 30 px in a viewport 200 px tall at the window's top; a button below inserts three rows
// above the others.
El feed_view(FeedState& s) {
  std::vector<El> rows;
  for (int i = 0; i < s.inserted; ++i) rows.push_back(fill(keyed(sized(-1, 30), "n" + std::to_string(i))));
  for (int i = 0; i < 30; ++i) rows.push_back(fill(keyed(sized(-1, 30), "r" + std::to_string(i))));
  El button = on(fill(keyed(sized(80, 30), "add")), &ElHandlers::on_press,
                 [](Cx& cx, const Interaction&) { cx_state<FeedState>(cx).inserted += 3; });
  return keyed(column({viewport("scroll", 200, keyed(column(std::move(rows)), "content")), std::move(button)}), "root");
}

float drawn_top(AppWindow<FeedState>& w, const std::string& key) {
  const Runtime& rt = w.rt();
  for (uint32_t i = 0; i < rt.build.elements.size(); ++i)
    if (rt.build.elements[i].key() && *rt.build.elements[i].key() == key) return rt.painting.paint->bounds[i].y;
  ADD_FAILURE() << "no element " << key;
  return 0;
}

TEST(Anchoring, RowsInsertedAboveAScrolledListKeepTheShownRowsStill) {
  AppWindow<FeedState> w(feed_view, 400, 300);
  w.wheel(50, 100, -3);  // 120 px down: r4 at the viewport's top
  w.settle();
  ASSERT_FLOAT_EQ(drawn_top(w, "r4"), 0.0f);
  w.click(40, 215);
  // Frame by frame while the new rows come in, the row stays where the user saw it.
  for (int i = 0; i < 240 && w.turn(); ++i) ASSERT_NEAR(drawn_top(w, "r4"), 0.0f, 1.0f) << "frame " << i;
  ASSERT_EQ(w.state().inserted, 3);
  EXPECT_NEAR(w.rt().build.scroll.states.at(w.find_key("scroll")->node_id).offset, 210.0, 0.5);
  EXPECT_NEAR(drawn_top(w, "r4"), 0.0f, 0.1f) << "the row the user looked at stayed where it was drawn";
}

TEST(Anchoring, AtTheTopOfTheListInsertedRowsPushTheShownRowsDown) {
  AppWindow<FeedState> w(feed_view, 400, 300);
  w.click(40, 215);
  w.settle();
  EXPECT_EQ(w.rt().build.scroll.states.at(w.find_key("scroll")->node_id).offset, 0.0);
  EXPECT_NEAR(drawn_top(w, "r0"), 90.0f, 0.05f);
}

}  // namespace
}  // namespace zarn::test::runtime_anchor_test
