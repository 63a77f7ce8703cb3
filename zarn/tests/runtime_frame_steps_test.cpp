// The frame update's and the commit's steps around scrolling, virtual lists and resting motion,
// driven turn by turn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "turn_fixture.h"
#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/scroll/edges.h"
#include "zarn/src/runtime/commit/focused_row.h"

namespace zarn::test::runtime_frame_steps_test {
namespace {

// One scroll viewport 100 high over ten rows of 100.
struct Scrolled {
  std::vector<std::pair<std::string, bool>> reports;
};

El scrolled_view(Scrolled& s) {
  std::vector<El> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(keyed(sized(-1, 100), "row" + std::to_string(i)));
  auto note = [&s](const char* what) {
    return [&s, what](Cx&, const Interaction& i) {
      if (const auto* f = i.get_if<interaction::ElementFlag>()) s.reports.emplace_back(what, f->flag);
      if (const auto* f = i.get_if<interaction::ElementFlagAlt>()) s.reports.emplace_back(what, f->flag);
    };
  };
  El v = viewport("scroll", 100, column(std::move(rows)));
  v = on(std::move(v), &ElHandlers::on_at_end, note("end"));
  v = on(std::move(v), &ElHandlers::on_near_end, note("far"));
  return keyed(column({std::move(v)}), "root");
}

ScrollState& state_of(Runtime& rt, const std::string& path) {
  return rt.build.scroll.states.at(rt.build.ids.by_path.at(path));
}

using Reports = std::vector<std::pair<std::string, bool>>;

TEST(ScrollEdges, TheEndAndTheDistanceToItAreReportedWhenTheyChange) {
  TurnDriver<Scrolled> d(scrolled_view);
  d.turn();
  d.turn();
  EXPECT_EQ(d.state.reports, (Reports{{"end", false}, {"far", true}})) << "the first frame always reports";

  // Half a pixel short of the end counts as the end, and is no longer far from it.
  state_of(d.rt, "root/scroll").offset = 899.5;
  d.state.reports.clear();
  d.turn();
  d.turn();
  EXPECT_EQ(d.state.reports, (Reports{{"end", true}, {"far", false}}));

  // Two pixels back leaves the end; nothing else changed.
  state_of(d.rt, "root/scroll").offset = 897.5;
  d.state.reports.clear();
  d.turn();
  d.turn();
  EXPECT_EQ(d.state.reports, (Reports{{"end", false}}));

  // Standing still reports nothing.
  d.state.reports.clear();
  d.turn();
  d.turn();
  EXPECT_TRUE(d.state.reports.empty());
}

TEST(ScrollEdges, TheThresholdAndTheEndPosition) {
  // A panel 300 high holding a viewport 100 high.
  std::vector<ElementRecord> el(2);
  el[0].set_key("panel");
  el[0].rect[3] = 300;
  el[1].parent = 0;
  el[1].rect[3] = 100;
  struct Threshold {
    std::optional<std::string> key;
    float distance;
    float height;
    float want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Threshold thresholds[] = {
      {std::nullopt, 50, 100, 100},  // the viewport's own height
      {std::nullopt, 150, 100, 150},
      {"panel", 50, 100, 300},       // the ancestor the key names
      {"nothing", 50, 100, 100},     // a key that names no ancestor
      {std::nullopt, 50, nan, 50},   // no height: the distance
  };
  for (const Threshold& t : thresholds) {
    el[1].rect[3] = t.height;
    ElHandlers& h = el[1].handlers.mut();
    h.near_end_key = t.key;
    h.near_end_threshold = t.distance;
    EXPECT_EQ(near_end_threshold(el, 1), t.want) << t.key.value_or("-") << " " << t.distance;
  }

  struct End {
    ScrollModeKind mode;
    double want;
  };
  const End ends[] = {
      {scroll_mode::Animating{kAnimateToTarget, 400, 0}, 400},
      {scroll_mode::Animating{kAnimateToTarget, 1200, 0}, 1000},  // past the end: the end
      {scroll_mode::Animating{kAnimateToEnd, 400, 0}, 1000},
      {scroll_mode::Free{}, 1000},
      {scroll_mode::Animating{kAnimateToTarget, std::nan(""), 0}, 1000},
  };
  for (const End& e : ends) {
    ScrollState s;
    s.max_offset = 1000;
    s.mode.kind = e.mode;
    EXPECT_EQ(scroll_end_position(s), e.want);
  }
  ScrollState s;
  s.max_offset = 1000;
  s.offset = 999;
  EXPECT_TRUE(scroll_at_end(s));
  s.offset = 998.9;
  EXPECT_FALSE(scroll_at_end(s));
}

TEST(ScrollTimers, DueTimersAreDisarmedAndTheEarliestWaitingOneWakesTheWindow) {
  TurnDriver<Scrolled> d(scrolled_view);
  d.turn();
  Runtime& rt = d.rt;
  ScrollState& s = state_of(rt, "root/scroll");
  ScrollStates& states = rt.build.scroll.states;
  ScrollState& due = states[990001];
  ScrollState& never = states[990002];
  rt.motion_seek.reset();
  s.wake_at = ScrollWake{1, rt.now + 0.5};
  due.wake_at = ScrollWake{1, rt.now - 0.0000005};  // within a microsecond: due
  never.wake_at = ScrollWake{1, std::nan("")};
  rt.motion_speed = 2;
  frame_update(rt, false, 0);
  EXPECT_FALSE(due.wake_at);
  EXPECT_TRUE(never.wake_at) << "a time that is no time never comes";
  ASSERT_TRUE(s.wake_at);
  ASSERT_TRUE(rt.motion_seek);
  EXPECT_DOUBLE_EQ(rt.motion_seek->until, rt.now + 0.5);
  EXPECT_DOUBLE_EQ(rt.motion_seek->target, rt.motion_time + 1.0) << "the animation clock runs twice as fast";

  // An earlier wake-up already asked for is kept; with the clock stopped none is asked for.
  rt.motion_seek = MotionSeek{rt.now + 0.1, rt.motion_time};
  frame_update(rt, false, 0);
  EXPECT_DOUBLE_EQ(rt.motion_seek->until, rt.now + 0.1);
  rt.motion_seek.reset();
  rt.motion_speed = 0;
  frame_update(rt, false, 0);
  EXPECT_FALSE(rt.motion_seek);
  EXPECT_TRUE(s.wake_at);
}

// A group dimmed to half, then given back.
struct Dimmed {
  bool dim = true;
};

El dimmed_view(Dimmed& s) {
  El g = keyed(column({keyed(sized(50, 50), "a"), keyed(sized(50, 50), "b")}), "group");
  if (s.dim) g.visual.decoration.mut().motion.group_opacity = 0.5f;
  return keyed(column({std::move(g)}), "root");
}

TEST(GroupRest, AGroupOpacityThatReturnedToRestLosesItsTrack) {
  TurnDriver<Dimmed> d(dimmed_view);
  d.turn();
  const uint64_t node = d.rt.build.ids.by_path.at("root/group");
  ASSERT_TRUE(motion::store_find_track(d.rt.commit.scene.store, motion::NodeId{node}, motion::PropId::GroupRest));

  d.state.dim = false;
  d.rt.rebuild_needed = true;
  d.turn();
  EXPECT_EQ(d.find("root/group")->group_opacity_returning, 1);
  EXPECT_EQ(d.find("root/group")->group_rest, 1) << "paint reads the returning level";
  ASSERT_EQ(d.rt.commit.prop_requests_queued.size(), 1u) << "the return queues its request";
  EXPECT_EQ(d.rt.commit.prop_requests_queued[0].element_id, node);
  EXPECT_TRUE(d.rt.commit.prop_requests.empty()) << "the motion store takes it in the next turn";
  // A commit during the return does not ask twice.
  d.rt.rebuild_needed = true;
  d.turn();
  EXPECT_TRUE(d.rt.commit.prop_requests_queued.empty());
  ASSERT_EQ(d.rt.commit.prop_requests.size(), 1u);
  EXPECT_EQ(d.rt.commit.prop_requests[0].element_id, node);
  for (int i = 0; i < 600 && d.rt.animating; ++i) d.turn();
  ASSERT_FALSE(d.rt.animating);
  EXPECT_EQ(d.find("root/group")->group_opacity_returning, 0);
  EXPECT_EQ(d.find("root/group")->group_rest, 0);
  EXPECT_TRUE(d.rt.commit.prop_requests.empty()) << "served once the track ended";
  EXPECT_FALSE(motion::store_find_track(d.rt.commit.scene.store, motion::NodeId{node}, motion::PropId::GroupRest));
}

TEST(GroupRest, ARequestWhoseElementLeftIsDropped) {
  struct Gone {
    bool dim = true;
    bool shown = true;
  };
  TurnDriver<Gone> d([](Gone& s) {
    El g = keyed(column({keyed(sized(50, 50), "a")}), "group");
    if (s.dim) g.visual.decoration.mut().motion.group_opacity = 0.5f;
    El root = keyed(column({}), "root");
    if (s.shown) root.children.push_back(std::move(g));
    return root;
  });
  d.turn();
  d.state.dim = false;
  d.rt.rebuild_needed = true;
  d.turn();
  ASSERT_EQ(d.rt.commit.prop_requests_queued.size(), 1u);
  d.state.shown = false;
  d.rt.rebuild_needed = true;
  for (int i = 0; i < 600 && (d.rt.animating || i < 2); ++i) d.turn();
  EXPECT_TRUE(d.rt.commit.prop_requests_queued.empty());
  EXPECT_TRUE(d.rt.commit.prop_requests.empty());
}

TEST(Flights, AnElementThatLandedLeavesTheTravelListAndThePlan) {
  TurnDriver<Dimmed> d(dimmed_view);
  d.turn();
  Runtime& rt = d.rt;
  const uint64_t a = rt.build.ids.by_path.at("root/group/a");
  const uint64_t b = rt.build.ids.by_path.at("root/group/b");
  // Both listed as flying; b has no travel track and is not leaving: it has landed. a is leaving.
  for (uint64_t n : {a, b}) {
    rt.commit.travel.push_back({n, {}});
    flight_mark_matched(rt.commit.flights, n, true);
  }
  motion::presence_exit(rt.commit.scene, motion::NodeId(a));
  frame_update(rt, false, 0);
  ASSERT_EQ(rt.commit.travel.size(), 1u);
  EXPECT_EQ(rt.commit.travel[0].node, a);
  ASSERT_EQ(rt.commit.flights.entries.size(), 1u);
  EXPECT_EQ(*flight_node(rt.commit.flights.entries[0]), a);
  // a is painted after everything else, b back in its place, right after the group.
  const uint32_t ia = rt.build.id_index.at(a);
  const uint32_t ib = rt.build.id_index.at(b);
  const std::vector<uint32_t>& order = rt.painting.paint_order;
  ASSERT_EQ(order.size(), rt.build.elements.size());
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, ib, ia}));
}

// A virtual list of 1,000 rows of 20 in a viewport 100 high; every row can take focus.
struct Long {};

El long_view(Long&) {
  El list = virtual_stack("list", 1000, 20, [](uint64_t) { return el_focusable(sized(-1, 20), true); });
  return keyed(column({viewport("scroll", 100, std::move(list))}), "root");
}

constexpr const char* kList = "root/scroll/list";

std::vector<std::string> row_names(uint64_t from, uint64_t to) {
  std::vector<std::string> out;
  for (uint64_t i = from; i < to; ++i) out.push_back("r" + std::to_string(i));
  return out;
}

TEST(VirtualRows, TheRowsTheLastFrameShowedFollowTheScroll) {
  TurnDriver<Long> d(long_view);
  d.turn();
  d.rt.rebuild_needed = true;
  d.turn();
  EXPECT_EQ(d.rt.build.lists.at(kList).visible_keys, row_names(0, 5));

  // Scrolled to row 50 (half of row 49 still shows): the commit after the frame notes 49 to 54.
  state_of(d.rt, "root/scroll").offset = 990;
  d.turn();
  d.rt.rebuild_needed = true;
  d.turn();
  EXPECT_EQ(d.rt.build.lists.at(kList).visible_keys, row_names(49, 55));
}

TEST(VirtualRows, TheListNotesTheRowThatHoldsTheFocus) {
  TurnDriver<Long> d(long_view);
  d.turn();
  const std::string list = kList;
  d.focus(list + "/r2");
  d.rt.rebuild_needed = true;
  d.turn();
  EXPECT_EQ(d.rt.build.lists.at(kList).retained_row_key, std::optional<std::string>("r2")) ;

  // Rows that are not realised are named by the focused key itself.
  state_of(d.rt, "root/scroll").offset = 10000;
  d.rt.rebuild_needed = true;
  d.turn();
  ASSERT_GT(d.rt.build.lists.at(kList).window_start, 7u);
  struct Case {
    std::optional<std::string> focus;
    std::optional<std::string> stored;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {list + "/r2/label", "r2", "r2"},            // still inside the row it was in
      {list + "/r7", "r2", "r7"},                  // the row whose key begins the rest
      {list + "/r20x/label", "r2", std::nullopt},  // no row has that key
      {list + "/r500", std::nullopt, "r500"},      // realised: the list's child itself
      {"root/elsewhere", "r2", std::nullopt},
      {list, "r2", std::nullopt},               // the list itself is no row
      {std::nullopt, "r2", std::nullopt},
  };
  for (const Case& c : cases) {
    VirtualListState& s = d.rt.build.lists.at(kList);
    s.retained_row_key = c.stored;
    d.rt.input.focus.current = Unfocused{};
    if (c.focus) d.focus(*c.focus);
    virtual_focused_rows(d.rt.build, d.rt.input.focus);
    EXPECT_EQ(s.retained_row_key, c.want) << c.focus.value_or("-");
  }
}

TEST(VirtualRows, AScrollToTheEndIsLaidOutByTheCommitThatServesIt) {
  TurnDriver<Long> d(long_view);
  d.turn();
  const uint64_t commits = d.rt.commit_count();
  d.rt.effects.bottom_requests.push_back({"root/scroll", false});
  d.rt.rebuild_needed = true;
  d.turn();
  EXPECT_EQ(d.rt.commit_count(), commits + 1) << "the end was realised by the turn's own commit";
  const ScrollState& s = state_of(d.rt, "root/scroll");
  EXPECT_EQ(s.offset, 1000 * 20 - 100);
  EXPECT_TRUE(d.find(std::string(kList) + "/r999"));
}


// A box with a layout handler inside a scroll viewport 100 high over 1,000 px.
struct Placed {
  std::vector<std::array<float, 4>> reports;
};

El placed_view(Placed& s) {
  El box = on(keyed(sized(50, 40), "box"), &ElHandlers::on_layout_tx, [&s](Cx&, const Interaction& i) {
    if (const auto* t = i.get_if<interaction::LayoutTx>()) s.reports.push_back(t->rect);
  });
  El content = column({keyed(sized(-1, 200), "top"), std::move(box), keyed(sized(-1, 760), "rest")});
  return keyed(column({keyed(sized(-1, 20), "bar"), viewport("scroll", 100, std::move(content))}), "root");
}

using Rects = std::vector<std::array<float, 4>>;

TEST(LayoutReadBack, ALayoutHandlerHearsWhereItsElementIsWithTheScrollTakenOff) {
  TurnDriver<Placed> d(placed_view);
  d.turn();
  d.turn();
  EXPECT_EQ(d.state.reports, (Rects{{0, 220, 50, 40}})) << "a new element reports";

  // Scrolled by 150 it reports its new place; a drift of 0.4 does not, until it adds up.
  state_of(d.rt, "root/scroll").offset = 150;
  d.turn();
  d.turn();
  state_of(d.rt, "root/scroll").offset = 150.4;
  d.turn();
  d.turn();
  EXPECT_EQ(d.state.reports, (Rects{{0, 220, 50, 40}, {0, 70, 50, 40}}));
  state_of(d.rt, "root/scroll").offset = 150.8;
  d.turn();
  d.turn();
  ASSERT_EQ(d.state.reports.size(), 3u);
  EXPECT_FLOAT_EQ(d.state.reports[2][1], 220 - 150.8f);

  // While reads are suspended the place is only remembered.
  d.rt.reads_suspended = 1;
  state_of(d.rt, "root/scroll").offset = 0;
  d.turn();
  d.rt.reads_suspended = 0;
  d.turn();
  d.turn();
  EXPECT_EQ(d.state.reports.size(), 3u);
}

}  // namespace
}  // namespace zarn::test::runtime_frame_steps_test

