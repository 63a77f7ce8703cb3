// The runtime as the application's window drives it, for what a commit keeps and reads back:
// layout reads and their settling, memoised subtrees whose scene state stays as it is, and the
// glyphs a scale change makes useless. Every step is taken by `frame_turn`.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/text/text_state.h"

namespace zarn::test::runtime_joints_reads_test {
namespace {

// A target placed by the state, and a view that reads where it was laid out.
struct ReadState {
  float x = 10;
  float width = 50;
  int bumps = 0;
  std::optional<ReadRect> seen;  // what the view read in its last run
  int mode = 0;                  // 0 default test, 1 a plain test, 2 a shared test
  int targets = 1;               // watched targets: more than eight go through the key index
};

bool same_width(const ReadRect& a, const ReadRect& b) { return a.width == b.width; }

El read_view(ReadState& s, ViewCx& cx) {
  std::vector<El> kids;
  for (int i = 0; i < s.targets; ++i) {
    const std::string key = i == 0 ? "target" : "other-" + std::to_string(i);
    kids.push_back(fill(at(keyed(sized(i == 0 ? s.width : 20, 20), key), i == 0 ? s.x : 30.0f * i, 40)));
  }
  for (int i = 0; i < s.targets; ++i) {
    const std::string key = i == 0 ? "target" : "other-" + std::to_string(i);
    std::optional<ReadRect> r;
    if (s.mode == 1) {
      r = view_layout_read(cx, key, same_width);
    } else if (s.mode == 2) {
      r = view_layout_read(cx, key, std::make_shared<const std::function<bool(const ReadRect&, const ReadRect&)>>(
                                        [](const ReadRect& a, const ReadRect& b) { return a.width == b.width; }));
    } else {
      r = view_layout_read(cx, key);
    }
    if (i == 0) s.seen = r;
  }
  El bump = on(fill(at(keyed(sized(40, 40), "bump"), 300, 200)), &ElHandlers::on_press, [](Cx& cx, const Interaction&) {
    ++cx_state<ReadState>(cx).bumps;
  });
  kids.push_back(std::move(bump));
  return keyed(column(std::move(kids)), "root");
}

// A window whose view reads the layout; `builds` counts the view's runs.
struct ReadWindow {
  ReadState state;
  AppWindow<ReadState> w;
  int builds = 0;
  explicit ReadWindow(ReadState s) : state(s), w([](ReadState&) { return El{}; }) {
    w.state() = state;
    w.rt().request.root_view = [this](void* st, ViewCx& cx) {
      ++builds;
      return read_view(*static_cast<ReadState*>(st), cx);
    };
    w.rt().rebuild_needed = true;
    w.settle();
  }
  // A press that changes the state, so the next commit builds afresh.
  void move_target(float x, float width) {
    w.state().x = x;
    w.state().width = width;
    w.click(320, 220);
    w.settle();
  }
};

TEST(RuntimeJointsReads, AViewsSamenessTestDecidesWhetherAMovedTargetBuildsAgain) {
  struct Case {
    const char* name;
    int mode;
    float x, width;
    int extra_builds;  // builds beyond the one the press asks for
  };
  const Case cases[] = {
      {"default test, moved", 0, 30, 50, 1},
      {"default test, half a pixel", 0, 10.5f, 50, 0},
      {"plain test, moved but as wide", 1, 30, 50, 0},
      {"plain test, wider", 1, 10, 70, 1},
      {"shared test, moved but as wide", 2, 30, 50, 0},
      {"shared test, wider", 2, 10, 70, 1},
  };
  for (const Case& c : cases) {
    ReadState s;
    s.mode = c.mode;
    ReadWindow r(s);
    ASSERT_TRUE(r.w.state().seen) << c.name << ": the first build reads once the layout is stored " << r.builds << " " << r.w.rt().layout_reads.stored.size() << " " << r.w.rt().layout_reads.watches.size();
    const int before = r.builds;
    r.move_target(c.x, c.width);
    EXPECT_EQ(r.w.state().bumps, 1) << c.name;
    EXPECT_EQ(r.builds - before, 1 + c.extra_builds) << c.name;
  }
}

TEST(RuntimeJointsReads, AFullBuildReadsWhereTheTargetIsNowEvenAfterMovesTooSmallToStore) {
  for (int targets : {1, 12}) {
    ReadState s;
    s.targets = targets;
    ReadWindow r(s);
    // Two moves of 0.4 px: neither is a change, so neither is stored by the checks.
    r.move_target(10.4f, 50);
    r.move_target(10.8f, 50);
    const ElementRecord* target = r.w.find_key("target");
    ASSERT_TRUE(target);
    ASSERT_TRUE(r.w.state().seen);
    // The view's last run read the rectangle of the table committed before it.
    EXPECT_NEAR(r.w.state().seen->x, 10.4f, 1e-4) << targets << " targets";
    // And the next full build reads the committed one.
    r.w.click(320, 220);
    r.w.settle();
    EXPECT_NEAR(r.w.state().seen->x, target->abs_rect[0], 1e-4) << targets << " targets";
    EXPECT_NEAR(r.w.state().seen->x, 10.8f, 1e-4) << targets << " targets";
  }
}

// A counter beside a memoised block of rows: pressing the counter rebuilds the view, and the
// block comes back unchanged.
struct MemoState {
  int presses = 0;
  bool grow_first = false;
};

El memo_block(bool grow_first) {
  std::vector<El> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(fill(keyed(sized(i == 0 && grow_first ? 200 : 100, 8), "row-" + std::to_string(i))));
  return keyed(column(std::move(rows)), "block");
}

El memo_window_view(MemoState& s) {
  El counter = on(fill(keyed(sized(60 + float(s.presses), 30), "counter")), &ElHandlers::on_press,
                  [](Cx& cx, const Interaction&) { ++cx_state<MemoState>(cx).presses; });
  const bool grow = s.grow_first;
  El block = memo_view(1, grow ? 2 : 1, [grow] { return memo_block(grow); });
  return keyed(column({std::move(block), std::move(counter)}), "root");
}

uint64_t kept_elements(const Runtime& rt) {
  uint64_t n = 0;
  for (const KeptRange& k : rt.commit.kept) n += k.count;
  return n;
}

TEST(RuntimeJointsReads, AMemoisedBlockThatComesBackUnchangedKeepsItsSceneStateAsItIs) {
  AppWindow<MemoState> w(memo_window_view);
  const ElementRecord* counter = w.find_key("counter");
  ASSERT_TRUE(counter);
  const float cx = counter->abs_rect[0] + 10, cy = counter->abs_rect[1] + 10;
  w.click(cx, cy);
  w.settle();
  ASSERT_EQ(w.state().presses, 1);
  // The block and its twenty rows: one range, passed over by the per-element pass.
  EXPECT_EQ(kept_elements(w.rt()), 21u);
  ASSERT_EQ(w.rt().commit.kept.size(), 1u);
  const ElementRecord& first = w.rt().build.elements[w.rt().commit.kept[0].new_start];
  EXPECT_EQ(first.key_path, "root/block");
  // What was kept is drawn where a full build would draw it.
  AppWindow<MemoState> fresh(memo_window_view);
  fresh.state().presses = 1;
  fresh.rt().rebuild_needed = true;
  fresh.settle();
  ASSERT_EQ(w.rt().build.elements.size(), fresh.rt().build.elements.size());
  for (size_t i = 0; i < w.rt().build.elements.size(); ++i)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(w.rt().build.elements[i].abs_rect[k], fresh.rt().build.elements[i].abs_rect[k])
          << w.rt().build.elements[i].key_path;

  // A block built anew is not a reused range: nothing is kept, and the wider row is committed.
  w.state().grow_first = true;
  w.click(cx, cy);
  w.settle();
  EXPECT_EQ(w.state().presses, 2);
  EXPECT_EQ(kept_elements(w.rt()), 0u);
  const ElementRecord* row = w.find_key("row-0");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->rect[2], 200.0f);
}

// A label painted at one scale, then the window moves to a display of twice the density.
struct LabelState {};

El label_view(LabelState&) {
  TextStyle style;
  style.size = 14;
  El text = el_text_color(el_text_style(text_from_str("Vantorell Zadevid"), style), Color{1, 1, 1, 1});
  return keyed(column({keyed(std::move(text), "label")}), "root");
}

TEST(RuntimeJointsReads, AScaleChangeLetsTheGlyphsPreparedAtTheOldScaleGo) {
  AppWindow<LabelState> w(label_view);
  ASSERT_TRUE(w.rt().build.text);
  const GlyphCache& cache = w.rt().build.text->glyphs.glyph_cache;
  ASSERT_EQ(cache.entries.size(), 1u) << "the label's glyphs were prepared";
  w.host.scale = 2;
  w.route(Resized{800, 600});
  w.settle();
  EXPECT_EQ(w.rt().request.scale, 2.0f);
  // The label's glyphs at the new scale, and nothing of the old one.
  EXPECT_EQ(cache.entries.size(), 1u) << "the glyphs prepared at the old scale stayed";
}

}  // namespace
}  // namespace zarn::test::runtime_joints_reads_test
