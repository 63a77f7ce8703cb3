// The build stage: which route a build takes, the window frame, auto height and diagnostics.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "zarn/src/el/key_check.h"
#include "zarn/src/runtime/commit/flatten.h"

namespace zarn::build_stage_test {
namespace {

using test::Harness;
using test::keyed;
using test::sized;

TEST(BuildStage, RouteChoice) {
  int views = 0;
  Harness h([&] {
    ++views;
    El root;
    root.style.set_flex_direction(layout::FlexDirection::kColumn);
    return el_children(std::move(root), {keyed(sized(-1, 50), "top"), keyed(El{}, "rest")});
  });
  h.rt.reuse_once = 1;
  EXPECT_EQ(h.commit(), BuildRoute::Full) << "a first build has nothing to reuse";

  // Only the viewport changed: the previous table is laid out again without the view.
  h.req.viewport_w = 300;
  h.rt.viewport_changed = 1;
  h.rt.reuse_once = 1;
  views = 0;
  EXPECT_EQ(h.commit(), BuildRoute::Relayout);
  EXPECT_EQ(views, 0);
  EXPECT_EQ(h.find("#0/top")->rect[2], 300.0f);
  EXPECT_EQ(h.find("#0")->key_path, "#0");
  EXPECT_FALSE(h.find("#0/top")->placeholder);

  struct Case {
    const char* what;
    std::function<void()> set;
  };
  const Case fulls[] = {
      {"a scroll request", [&] { h.req.hint_b = 2; }},
      {"another scale", [&] { h.req.scale = 2; }},
      {"blocked by the turn", [&] { h.rt.reuse_blocked = 1; }},
      {"no reuse asked", [&] { h.rt.reuse_once = 0; }},
  };
  for (const Case& c : fulls) {
    h.rt.viewport_changed = 1;
    h.rt.reuse_once = 1;
    c.set();
    EXPECT_EQ(h.commit(), BuildRoute::Full) << c.what;
    h.req.hint_b = 0;
    h.rt.reuse_blocked = 0;
  }

  // A constrained anchored element keeps the reuse routes away.
  h.view = [] {
    El menu = keyed(sized(50, 50), "menu");
    AnchorSpec a;
    a.anchor_key = "top";
    a.constrain = 1;
    menu.props.mut().anchor = a;
    return el_children(El{}, {keyed(sized(-1, 50), "top"), std::move(menu)});
  };
  h.commit();
  h.rt.viewport_changed = 1;
  h.rt.reuse_once = 1;
  EXPECT_EQ(h.commit(), BuildRoute::Full);
}

// A window resized again and again lays its last table out each time, and every record ends where
// a first build at that size puts it: wrapped rows, a right-to-left panel and what sits below them.
TEST(BuildStage, RelayoutsEndAsAFirstBuildAtTheSameSize) {
  const std::function<El()> view = [] {
    El wrap;
    wrap.style.set_flex_wrap(layout::FlexWrap::kWrap);
    std::vector<El> tiles;
    for (int i = 0; i < 9; ++i) tiles.push_back(keyed(sized(70, 20 + float(i % 3) * 5), "t" + std::to_string(i)));
    wrap = el_children(std::move(wrap), std::move(tiles));
    El panel;
    panel.flags |= uint16_t(uint16_t(DirectionMode::Rtl) << kElDirectionShift);
    layout::style_set_padding_left(panel.style, 6);
    layout::style_set_padding_top(panel.style, 3);
    panel = el_children(std::move(panel), {keyed(sized(40, 30), "a"), keyed(test::column({sized(-1, 10), sized(25, 12)}), "b")});
    El half = sized(-1, 40);
    layout::style_set_width(half.style, layout::Dimension::percent(0.5f));
    return test::column({keyed(sized(-1, 50), "top"), keyed(std::move(wrap), "wrap"), keyed(std::move(panel), "panel"),
                   keyed(el_child(std::move(half), sized(10, 10)), "half"), keyed(sized(30, 30), "end")});
  };
  Harness h(view);
  h.commit();
  for (float w : {300.0f, 520.0f, 520.0f, 150.0f, 233.5f, 400.0f}) {
    h.req.viewport_w = w;
    h.rt.viewport_changed = 1;
    h.rt.reuse_once = 1;
    ASSERT_EQ(h.commit(), BuildRoute::Relayout) << w;
    Harness fresh(view, w);
    fresh.commit();
    ASSERT_EQ(h.table.size(), fresh.table.size()) << w;
    for (size_t i = 0; i < h.table.size(); ++i) {
      const ElementRecord& a = h.table[i];
      const ElementRecord& b = fresh.table[i];
      ASSERT_EQ(a.key_path, b.key_path);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.rect[k], b.rect[k]) << w << " " << a.key_path;
        EXPECT_EQ(a.abs_rect[k], b.abs_rect[k]) << w << " " << a.key_path;
        EXPECT_EQ(a.insets()[k], b.insets()[k]) << w << " " << a.key_path;
      }
    }
  }
}

TEST(BuildStage, WindowFrameAutoHeightAndTheViewContext) {
  Harness h([] { return el_child(El{}, sized(-1, 120)); });
  h.req.caption.caption_mode = 0;
  h.req.caption.bar_height = 30;
  h.req.caption.can_minimize = 1;
  h.req.caption.can_maximize = 1;
  BuildOutput out = h.build();
  EXPECT_EQ(out.elements[0].key_path, "zarn-frame");
  EXPECT_TRUE(h.rt.ids.by_path.count("zarn-frame/zarn-caption/zarn-caption-close"));
  EXPECT_EQ(out.zoom_request, 1.0f) << "a view that sets no zoom asks for 1";
  runtime_install_build(h.rt, std::move(out));

  h.req.caption.caption_mode = 1;
  h.commit();
  EXPECT_FALSE(h.find("zarn-frame/zarn-caption")) << "a frame without buttons";

  h.req.caption.caption_mode = 2;
  h.req.auto_height = true;
  h.commit();
  EXPECT_EQ(h.table[0].rect[3], 120.0f) << "the root takes its content's height";
}

TEST(BuildStage, SiblingKeyClashesAreCollectedWhenAsked) {
  Harness h([] { return el_children(El{}, {keyed(El{}, "a"), keyed(El{}, "a")}); });
  test::collect_diagnostics(h.rt);
  h.commit();
  ASSERT_EQ(h.rt.diagnostics->size(), 1u);
  EXPECT_NE((*h.rt.diagnostics)[0].find("duplicate sibling key \"a\" under #0"), std::string::npos);
  EXPECT_TRUE(h.find("#0/a#dup1"));
  // A clean build replaces the list.
  h.view = [] { return El{}; };
  h.commit();
  EXPECT_TRUE(h.rt.diagnostics->empty());
}

// A commit reports and renames a view's clashing sibling keys as the whole-tree check does: the
// same messages, in its order, and the table's paths are the repaired tree's, also for a clash far
// down a long list, under a renamed element (its message names the key it had), under a root
// keyed "" and among a memo node's shared children.
TEST(BuildStage, SiblingKeyClashesAreTheWholeTreeChecks) {
  auto pair = [](const std::string& k) { return el_children(El{}, {keyed(El{}, k), keyed(El{}, k)}); };
  auto rows = [&](size_t n, size_t clash_at, size_t again) {
    std::vector<El> kids;
    for (size_t i = 0; i < n; ++i)
      kids.push_back(el_child(keyed(El{}, "row-" + std::to_string(i == again ? clash_at : i)),
                              i == 7 ? pair("d") : El{}));
    return keyed(test::column(std::move(kids)), "list");
  };
  struct Case {
    const char* what;
    std::function<El()> view;
  };
  const Case cases[] = {
      {"a clean tree", [&] { return rows(20, 0, 99); }},
      {"two siblings", [&] { return pair("a"); }},
      {"a long list, a clash among its rows and one under a row",
       [&] { return el_child(El{}, rows(3000, 10, 2500)); }},
      {"under an element renamed itself",
       [&] { return el_children(El{}, {keyed(El{}, "x"), keyed(pair("d"), "x"), pair("e")}); }},
      {"under only children", [&] { return el_child(El{}, el_child(keyed(El{}, "k"), el_child(El{}, pair("z")))); }},
      {"under a root keyed \"\"", [&] { return keyed(el_child(El{}, el_child(pair("q"), El{})), ""); }},
      {"among shared children",
       [&] {
         El e = keyed(El{}, "memo");
         e.content = Box<MemoNode>(MemoNode{});
         e.content->shared = Rc<MemoShared>::make();
         e.content->shared->children = {keyed(El{}, "a"), keyed(El{}, "a")};
         e.children.push_back(keyed(El{}, "a"));
         return el_child(El{}, std::move(e));
       }},
  };
  for (const Case& c : cases) {
    El checked = c.view();
    std::vector<DupKey> clashes = dup_key_check(checked);
    std::vector<std::string> paths;
    std::string path;
    std::function<void(const El&, uint64_t)> walk = [&](const El& e, uint64_t pos) {
      const size_t len = path.size();
      key_path_push(path, e.key, pos);
      paths.push_back(path);
      uint64_t i = 0;
      for (const El& k : e.children) walk(k, i++);
      path.resize(len);
    };
    walk(checked, 0);

    Harness h(c.view);
    test::collect_diagnostics(h.rt);
    h.commit();
    ASSERT_EQ(h.rt.diagnostics->size(), clashes.size()) << c.what;
    for (size_t i = 0; i < clashes.size(); ++i) EXPECT_EQ((*h.rt.diagnostics)[i], clashes[i].message) << c.what;
    ASSERT_EQ(h.table.size(), paths.size()) << c.what;
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(h.table[i].key_path, paths[i]) << c.what << " " << i;
  }
}

// Every commit's id index maps each record's id to its index and holds nothing else, whether the
// table has the ids of two commits ago (in the same or another order) or not.
TEST(BuildStage, IdIndexFollowsTheTableThroughRebuilds) {
  const std::vector<std::vector<std::string>> turns = {
      {"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c"}, {"c", "a", "b"}, {"c", "a", "b"},
      {"a", "b", "d"}, {"a", "b", "d"}, {"a", "b"},      {"a", "b", "d", "e"}, {"e", "d", "b", "a"},
  };
  size_t turn = 0;
  Harness h([&] {
    std::vector<El> kids;
    for (const std::string& k : turns[turn]) kids.push_back(keyed(sized(10, 10), k));
    return test::column(std::move(kids));
  });
  for (; turn < turns.size(); ++turn) {
    h.commit();
    SCOPED_TRACE("turn " + std::to_string(turn));
    ASSERT_EQ(h.rt.id_index.size(), h.table.size());
    for (uint32_t i = 0; i < h.table.size(); ++i) EXPECT_EQ(h.rt.id_index.at(h.table[i].node_id), i);
  }
}

// A rebuild's id index maps every record's id to its index, also where the check renamed a
// repeated key, and the records that props fit or anchor are laid out as on the first build,
// commit after commit: a rebuild that missed their props would leave them in the flow.
TEST(BuildStage, RebuildIndexAndPropsAreTheRecordsOwn) {
  auto anchored = [] {
    El menu = keyed(sized(50, 20), "menu");
    AnchorSpec a;
    a.anchor_key = "top";
    a.side = AnchorSide::kBelow;
    menu.props.mut().anchor = a;
    return el_children(El{}, {keyed(sized(-1, 50), "top"), keyed(sized(-1, 30), "mid"), std::move(menu)});
  };
  auto fitted = [] {
    El fit;
    layout::style_set_max_width(fit.style, layout::Dimension::length(300));
    layout::style_set_max_height(fit.style, layout::Dimension::length(100));
    fit.props.mut().aspect_fit = 1.5f;
    return el_children(El{}, {keyed(sized(-1, 40), "above"), std::move(fit)});
  };
  struct Case {
    const char* what;
    std::function<El()> view;
  };
  const Case cases[] = {
      {"plain rows", [] { return test::column({keyed(sized(10, 10), "a"), keyed(sized(10, 20), "b")}); }},
      {"a repeated key", [] { return test::column({keyed(sized(10, 10), "a"), keyed(sized(10, 20), "a")}); }},
      {"an anchored record", anchored},
      {"a fitted record", fitted},
  };
  for (const Case& c : cases) {
    Harness h(c.view);
    std::vector<std::array<float, 8>> first;
    for (int turn = 0; turn < 3; ++turn) {
      h.commit();
      SCOPED_TRACE(std::string(c.what) + ", turn " + std::to_string(turn));
      IdIndex walked;
      for (uint32_t i = 0; i < h.table.size(); ++i) walked[h.table[i].node_id] = i;
      EXPECT_TRUE(h.rt.id_index == walked);
      std::vector<std::array<float, 8>> rects;
      for (const ElementRecord& r : h.table)
        rects.push_back({r.rect[0], r.rect[1], r.rect[2], r.rect[3], r.abs_rect[0], r.abs_rect[1],
                         r.abs_rect[2], r.abs_rect[3]});
      if (turn == 0) first = rects;
      EXPECT_EQ(rects, first);
    }
  }
  // What the first build gives the props' records, so that the comparison above is not of two
  // unplaced ones.
  Harness a(anchored);
  a.commit();
  EXPECT_EQ(a.find("#0/menu")->abs_rect[1], 50.0f) << "below its anchor, not after the middle row";
  Harness f(fitted);
  f.commit();
  EXPECT_EQ(f.find("#0/#1")->rect[2], 150.0f) << "the largest box of ratio 1.5 inside the frame";
}

}  // namespace
}  // namespace zarn::build_stage_test
