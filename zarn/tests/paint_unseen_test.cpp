// Elements whose place lies off the window take a short way through the paint walk. Whatever
// way they take, the frame must come out the same: the same records, regions and per-element
// tables as when every element goes through every step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zarn/tests/paint_tree.h"
#include "zarn/tests/paint_state_expect.h"

namespace zarn::paint_unseen_test {
namespace {

using paint_test::PaintTree;

// Rows of 30 px, stepping 40 px down from `top`, each with a label-sized child and a mark.
std::string rows(int count, float top, const std::string& extra = "") {
  // `extra` lands straight after the shadows array, so it must open with its own comma, as `,
  // "opacity": 0.4` does. Each row makes three elements: the row, its label and the label's mark.
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += R"({"key": "row-)" + std::to_string(i) + R"(", "rect": [4, )" + std::to_string(top + 40.0f * float(i)) +
           R"(, 180.5, 30.25], "background": [0.9, 0.9, 1, 1], "radius": 6, )" +
           R"("border": {"width": 1, "color": [0.5, 0.5, 0.6, 1], "hover": [0.2, 0.4, 1, 0.1]}, )" +
           R"("shadows": [{"y": 2, "blur": 6, "color": [0, 0, 0, 0.3]}])" + extra +
           R"(, "children": [{"rect": [6, 5, 100, 20], "background": [0.2, 0.2, 0.2, 1], "children": [)" +
           R"({"rect": [2, 2, 8, 8], "background": [1, 0, 0, 1]}]}]})";
  }
  return out;
}

// `height` sets the viewport alone. The root stays 200 × 300 whatever is passed, so a window of
// 900 shows elements below the root's own box.
std::string window(const std::string& list, float scale = 1, int height = 300) {
  return R"({"viewport": [200, )" + std::to_string(height) + R"(], "scale": )" + std::to_string(scale) +
         R"(, "root": {"key": "root", "rect": [0, 0, 200, 300], "background": [1, 1, 1, 1], "children": [)" + list +
         "]}}";
}

// `look` is spliced in after the rect and must be empty or begin with a comma. The list starts at
// y 10, so a row at `top` 0 lies at y 10 in the window, and rows run on past the list's 280 px
// unless `look` makes it clip.
std::string list(const std::string& look, int count, float top) {
  return R"({"key": "list", "rect": [0, 10, 200, 280])" + look + R"(, "children": [)" + rows(count, top) + "]}";
}

// Rows of three indents and widths in turn, so that no two rows in a row share their edges.
std::string indented_rows(int count) {
  // The indent cycles through 0, 7.25 and 14.5, which gives left edges of 4, 11.25 and 18.5 and
  // widths of 180.5, 169.625 and 158.75. The right edges are then 184.5, 180.875 and 177.25, so
  // neighbours differ on both sides.
  std::string out;
  for (int i = 0; i < count; ++i) {
    const float in = 7.25f * float(i % 3);
    if (i) out += ", ";
    out += R"({"rect": [)" + std::to_string(4 + in) + ", " + std::to_string(40.0f * float(i)) + ", " +
           std::to_string(180.5f - 1.5f * in) + R"(, 30.25], "background": [0.9, 0.9, 1, 1], "children": [)" +
           R"({"rect": [)" + std::to_string(6 + in) + R"(, 5, 100, 20.5], "background": [0.2, 0.2, 0.2, 1]}]})";
  }
  return out;
}

// `name` labels failures through SCOPED_TRACE. In the kept-tables test the cases are successive
// frames, so their order matters there.
struct Case {
  const char* name;
  std::string json;
};

// The state is new on each call, so neither walk can lean on what another one left in its tables.
PaintBuildState paint(const PaintTree& tree, bool full) {
  PaintInputs in = paint_test::paint_inputs(tree);
  in.full_walk = full;
  PaintBuildState out;
  paint_build(in, out);
  return out;
}

// The two state tables must have equal sizes before the loop indexes both with one counter, hence
// the ASSERT on them. Help regions and clip scopes are compared here by count, states entry by
// entry.
void expect_same_frame(const PaintBuildState& full, const PaintBuildState& quick) {
  test::expect_same_stream_and_tables(full, quick);
  EXPECT_EQ(full.stream.spring_ids, quick.stream.spring_ids);
  ASSERT_EQ(full.hit_regions.size(), quick.hit_regions.size());
  EXPECT_EQ(full.help_regions.size(), quick.help_regions.size());
  EXPECT_EQ(full.clip_scopes.size(), quick.clip_scopes.size());
  EXPECT_EQ(full.request_frame, quick.request_frame);
  EXPECT_EQ(full.glyph_count, quick.glyph_count);
  ASSERT_EQ(full.states.size(), quick.states.size());
  for (size_t i = 0; i < full.states.size(); ++i) {
    test::expect_state_eq(full.states[i], quick.states[i], "state of element " + std::to_string(i));
  }
}

TEST(PaintUnseen, FrameMatchesTheFullWalk) {
  // Positions are picked so that rows fall on both sides of an edge. With `top` -700, row 16 spans
  // -50 to -19.75 and is off the window, while row 17 spans -10 to 20.25 and crosses into it. In
  // the clipping list, which spans 40 to 160, row 4 lies at 0 to 30.25: inside the window, yet
  // outside the clip.
  const std::vector<Case> cases = {
      {"a column running far past the window", window(list("", 60, 0))},
      {"rows above and below the window", window(list("", 40, -700))},
      {"rows inside a clipping list, outside its clip but inside the window",
       window(R"({"key": "list", "rect": [0, 40, 200, 120], "clip": true, "children": [)" + rows(20, -200) + "]}")},
      {"a rounded clip pending over the rows", window(list(R"(, "clip": {"radius": 10})", 30, 0))},
      {"a scaled list", window(list(R"(, "scale": 1.5)", 30, 0))},
      {"a turned list", window(list(R"(, "rotation": 0.3)", 30, 0))},
      {"a translucent list", window(list(R"(, "opacity": 0.5)", 30, 0))},
      {"a blurred list", window(list(R"(, "blur": 3)", 30, 0))},
      {"a masked list", window(list(R"(, "mask": [0, 20, 0, 20])", 30, 0))},
      {"translucent rows", window(R"({"key": "list", "rect": [0, 0, 200, 300], "children": [)" +
                                  rows(30, 0, R"(, "opacity": 0.4)") + "]}")},
      {"rows of different indents", window(R"({"key": "list", "rect": [0, 0, 200, 300], "children": [)" +
                                           indented_rows(40) + "]}", 1.25f)},
      {"fractional device scale", window(list("", 40, 0.3f), 1.25f)},
      {"two device pixels a point", window(list("", 40, 0), 2.0f)},
      {"rows beside the window", window(R"({"key": "list", "rect": [230, 0, 200, 300], "children": [)" +
                                        rows(10, 0) + R"(]}, {"key": "left", "rect": [-400, 0, 200, 300], )" +
                                        R"("children": [)" + rows(10, 0) + "]}")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<PaintTree> t = paint_test::parse_paint_tree(c.json);
    ASSERT_TRUE(t) << t.error();
    // Both walks paint the same parsed tree, so a difference comes from the walk and not from two
    // parses.
    const PaintBuildState full = paint(*t, true);
    const PaintBuildState quick = paint(*t, false);

    expect_same_frame(full, quick);
  }
}

// The short way leaves entries it would write again as they are: frames painted one after another
// into the same tables, as the runtime paints them, must match a full walk through the same frames.
TEST(PaintUnseen, FramesIntoKeptTablesMatchTheFullWalk) {
  // Frames that return to the first column follow frames that changed opacity, scale, length or
  // clip, so an entry wrongly left from the frame between shows up. The tables also shrink and
  // grow: 60 rows make 182 elements with the root and list, 20 rows make 62.
  const std::vector<Case> frames = {
      {"a column", window(list("", 60, 0))},
      {"the same column again", window(list("", 60, 0))},
      {"moved up", window(list("", 60, -130))},
      {"translucent", window(list(R"(, "opacity": 0.5)", 60, -130))},
      {"shorter", window(list("", 20, 0))},
      {"scaled", window(list(R"(, "scale": 1.5)", 60, 0))},
      {"as at first", window(list("", 60, 0))},
      {"a taller window", window(list("", 60, 0), 1, 900)},
      {"as at first again", window(list("", 60, 0))},
      {"clipped by the list", window(list(R"(, "clip": true)", 60, 0))},
      {"hovered rows", window(R"({"key": "list", "rect": [0, 10, 200, 280], "children": [)" +
                              rows(60, 0, R"(, "hover": 1)") + "]}")},
      {"as at first once more", window(list("", 60, 0))},
      {"finer device pixels", window(list("", 60, 0), 1.25f)},
  };
  // Both states outlive the loop. Declaring them inside it would give each frame empty tables and
  // test nothing about kept entries.
  PaintBuildState full, quick;
  for (const Case& c : frames) {
    SCOPED_TRACE(c.name);
    Result<PaintTree> t = paint_test::parse_paint_tree(c.json);
    ASSERT_TRUE(t) << t.error();
    PaintInputs in = paint_test::paint_inputs(*t);
    in.full_walk = true;
    paint_build(in, full);
    in.full_walk = false;
    paint_build(in, quick);
    expect_same_frame(full, quick);
  }
}

}  // namespace
}  // namespace zarn::paint_unseen_test
