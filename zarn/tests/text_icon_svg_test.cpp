// The icon rasterizer's own SVG reading: attributes, numbers, transforms, path data with arcs,
// shapes, visibility, group opacity and the fill and stroke rules, checked through the masks.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/text/icon.h"
#include "zarn/src/text/svg_path.h"

namespace zarn::text_icon_svg_test {
namespace {

std::vector<uint8_t> mask(std::string_view markup, uint32_t n = 16, float design = 16) {
  const IconDesc icon{"test", markup, design};
  return rasterize_icon_svg(icon, n, float(n));
}

uint64_t ink(const std::vector<uint8_t>& m) { return std::accumulate(m.begin(), m.end(), uint64_t{0}); }

uint8_t at(const std::vector<uint8_t>& m, uint32_t n, uint32_t x, uint32_t y) { return m[size_t(y) * n + x]; }

TEST(IconSvgReading, Attributes) {
  struct Case {
    std::string_view tag, name;
    std::optional<std::string_view> value;
  } cases[] = {
      {"rect x=\"1\" y=\"2\"", "x", "1"},
      {"rect stroke-width=\"2\"", "width", std::nullopt},  // inside another name
      {"rect width=\"3\" stroke-width=\"2\"", "width", "3"},
      {"rect stroke-width=\"2\" width=\"3\"", "width", "3"},
      {"path\td=\"M0 0\"", "d", "M0 0"},
      {"path\xC2\xA0" "d=\"M1 1\"", "d", "M1 1"},  // after U+00A0
      {"path d='M0 0'", "d", std::nullopt},
      {"path d = \"M0 0\"", "d", std::nullopt},
      {"path d=M0", "d", std::nullopt},
      {"path d=\"M0 0", "d", std::nullopt},  // never closed
  };
  for (const Case& c : cases) EXPECT_EQ(svg_attribute(c.tag, c.name), c.value) << c.tag << " / " << c.name;
}

TEST(IconSvgReading, Numbers) {
  struct Case {
    std::string_view text;
    std::vector<float> values;
  } lists[] = {
      {"1,2 3", {1, 2, 3}},
      {"10-5", {10, -5}},
      {"1e-5 2E+1", {1e-5f, 20}},
      {"-1-2+3", {-1, -2, 3}},
      {"1 abc 2", {1, 2}},
      {"1.5.5", {}},  // not one number in the list syntax
      {" , 4 ,, 5 ", {4, 5}},
  };
  for (const auto& c : lists) EXPECT_EQ(parse_number_list(c.text), c.values) << c.text;

  // Path numbers: "10-5" is two numbers, "1.5.5" is 1.5 and .5, an "e" without digits is not taken.
  struct Steps {
    std::string_view text;
    std::vector<float> values;
    size_t stop;
  } steps[] = {
      {"10-5", {10, -5}, 4}, {"1.5.5", {1.5f, 0.5f}, 5}, {"1e", {1}, 1}, {"1 , 2", {1, 2}, 5},
      {"1,,2", {1}, 2},      {".", {}, 0},              {"-.5e2x", {-50}, 5},
  };
  for (const auto& c : steps) {
    size_t pos = 0;
    std::vector<float> got;
    while (std::optional<float> v = parse_path_number(c.text, pos)) got.push_back(*v);
    EXPECT_EQ(got, c.values) << c.text;
    EXPECT_EQ(pos, c.stop) << c.text;
  }
  EXPECT_EQ(svg_length("2px"), 2.0f);
  EXPECT_EQ(svg_length(" 3 "), 3.0f);
  EXPECT_EQ(svg_length("2pxpx"), std::nullopt);
  EXPECT_EQ(svg_length("auto"), std::nullopt);
}

TEST(IconSvgReading, Transforms) {
  struct Case {
    std::string_view text;
    Affine m;
  } cases[] = {
      {"translate(3 4)", {1, 0, 0, 1, 3, 4}},
      {"translate(3)", {1, 0, 0, 1, 3, 0}},
      {"scale(2)", {2, 0, 0, 2, 0, 0}},
      {"scale(2,3)", {2, 0, 0, 3, 0, 0}},
      {"scale()", {0, 0, 0, 0, 0, 0}},  // collapses the element
      {"matrix(1 2 3 4)", {1, 0, 0, 1, 0, 0}},  // four numbers: ignored
      {"matrix(1 2 3 4 5 6)", {1, 2, 3, 4, 5, 6}},
      {"translate(1 0), scale(2)", {2, 0, 0, 2, 1, 0}},  // written order: scale first
      {"scale(2) translate(1 0)", {2, 0, 0, 2, 2, 0}},
      {"frobnicate(9) translate(0 1)", {1, 0, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    const Affine m = svg_transform(c.text);
    for (auto [a, b] : {std::pair{m.a, c.m.a}, {m.b, c.m.b}, {m.c, c.m.c}, {m.d, c.m.d}, {m.e, c.m.e}, {m.f, c.m.f}})
      EXPECT_NEAR(a, b, 1e-6) << c.text;
  }
  // A quarter turn about (8, 8) takes (16, 8) to (8, 16).
  const PathPoint p = svg_transform("rotate(90 8 8)").apply({16, 8});
  EXPECT_NEAR(p.x, 8, 1e-5);
  EXPECT_NEAR(p.y, 16, 1e-5);
  const PathPoint q = svg_transform("skewX(45)").apply({0, 2});
  EXPECT_NEAR(q.x, 2, 1e-5);
}

std::string verbs(const Path& p) {
  std::string s;
  for (const PathElement& e : p) s += "MLQCZ"[int(e.verb)];
  return s;
}

TEST(IconSvgReading, PathData) {
  struct Case {
    std::string_view d;
    std::string verbs;
    PathPoint last;  // end point of the last element that has one
  } cases[] = {
      {"M0 0 10 10 20 0", "MLL", {20, 0}},  // numbers after a move repeat as lines
      {"m1 1 2 0", "ML", {3, 1}},
      {"L 5 5", "", {}},           // must start with a move
      {"M1 1 L 5", "M", {1, 1}},   // a line with one number ends the reading
      {"M0 0 H5 V5 h-5 z", "MLLLZ", {0, 5}},
      {"M0 0 Z 5 5", "MZ", {}},    // no numbers after a close
      {"M0 0 Z L5 5", "MZML", {5, 5}},
      {"M0 0 X 1 1", "M", {}},     // an unknown command ends it
      {"M0,0 L 1 , 2", "ML", {1, 2}},
      {"M0 0 A0 5 0 0 1 10 0", "ML", {10, 0}},   // a zero radius is a line
      {"M0 0 A5 5 0 0 1 0 0", "M", {}},          // ends where it starts: nothing
      {"M0 0 A5 5 0 0 1 10 0", "MCC", {10, 0}},  // a half turn in two quarters
      {"M0 0 A1 1 0 0 1 10 0", "MCC", {10, 0}},  // radii too small grow to the chord
      {"M0 0a5 5 0 1010 0", "MCC", {10, 0}},     // flags written without separators
      {"M0 0 A5 5 0 0 1", "M", {}},
  };
  for (const Case& c : cases) {
    const Path p = parse_path_data(c.d);
    EXPECT_EQ(verbs(p), c.verbs) << c.d;
    if (!p.empty() && p.back().verb != PathVerb::Close && c.verbs.size() > 0) {
      EXPECT_NEAR(path_end(p.back()).x, c.last.x, 1e-5) << c.d;
      EXPECT_NEAR(path_end(p.back()).y, c.last.y, 1e-5) << c.d;
    }
  }
  // The half turn from (0, 0) to (10, 0) sweeping positive (clockwise on screen) passes over
  // the top of its circle.
  const Path half = parse_path_data("M0 0 A5 5 0 0 1 10 0");
  EXPECT_NEAR(path_end(half[1]).x, 5, 1e-5);
  EXPECT_NEAR(path_end(half[1]).y, -5, 1e-5);
  // A quarter turn is one cubic whose handles are 0.5519150 of the radius.
  const Path quarter = parse_path_data("M10 0 A10 10 0 0 1 0 10");
  ASSERT_EQ(verbs(quarter), "MC");
  EXPECT_NEAR(quarter[1].pts[0].x, 10, 1e-5);
  EXPECT_NEAR(quarter[1].pts[0].y, 5.519150, 1e-5);
  // Smooth curves reflect the previous control point.
  const Path s = parse_path_data("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
  ASSERT_EQ(verbs(s), "MCC");
  EXPECT_EQ(s[2].pts[0], (PathPoint{10, -10}));
  const Path t = parse_path_data("M0 0 Q5 10 10 0 T20 0");
  ASSERT_EQ(verbs(t), "MQQ");
  EXPECT_EQ(t[2].pts[0], (PathPoint{15, -10}));
  // S after a line has no control point to reflect.
  const Path s2 = parse_path_data("M0 0 L5 0 S10 5 15 0");
  EXPECT_EQ(s2[2].pts[0], (PathPoint{5, 0}));
}

TEST(IconSvgShapes, RectRadiusIsClampedToHalfTheShorterSide) {
  const auto huge = mask("<rect x=\"2\" y=\"4\" width=\"12\" height=\"8\" rx=\"20\"/>");
  EXPECT_EQ(huge, mask("<rect x=\"2\" y=\"4\" width=\"12\" height=\"8\" rx=\"4\"/>"));
  EXPECT_EQ(at(huge, 16, 2, 4), 0) << "the corner is rounded away";
  EXPECT_EQ(at(huge, 16, 7, 7), 255);
  // rx 0 is a plain rectangle, the same as its path.
  const auto plain = mask("<rect x=\"2\" y=\"4\" width=\"12\" height=\"8\" rx=\"0\"/>");
  EXPECT_EQ(plain, mask("<path d=\"M2 4h12v8h-12z\"/>"));
  EXPECT_EQ(at(plain, 16, 2, 4), 255);
  // ry is not read: the corners stay circular.
  EXPECT_EQ(mask("<rect x=\"2\" y=\"4\" width=\"12\" height=\"8\" rx=\"3\" ry=\"1\"/>"),
            mask("<rect x=\"2\" y=\"4\" width=\"12\" height=\"8\" rx=\"3\"/>"));
}

TEST(IconSvgShapes, CircleIsItsTwoHalfArcs) {
  const auto circle = mask("<circle cx=\"12\" cy=\"12\" r=\"10\"/>", 24, 24);
  EXPECT_EQ(circle, mask("<path d=\"M2 12 A10 10 0 1 0 22 12 A10 10 0 1 0 2 12 Z\"/>", 24, 24));
  EXPECT_EQ(circle, mask("<ellipse cx=\"12\" cy=\"12\" rx=\"10\" ry=\"10\"/>", 24, 24));
  EXPECT_EQ(at(circle, 24, 12, 12), 255);
  EXPECT_EQ(at(circle, 24, 0, 0), 0);
  // The same design at 48 px is scaled, not clipped.
  const auto big = mask("<circle cx=\"12\" cy=\"12\" r=\"10\"/>", 48, 24);
  EXPECT_EQ(at(big, 48, 24, 24), 255);
  EXPECT_EQ(at(big, 48, 42, 24), 255);
}

TEST(IconSvgShapes, VisibilityAndContainers) {
  const std::string square = "<rect x=\"4\" y=\"4\" width=\"8\" height=\"8\"/>";
  struct Case {
    std::string markup;
    bool drawn;
  } cases[] = {
      {square, true},
      {"<g display=\"none\">" + square + "</g>", false},
      {"<g display=\"none\"><g>" + square + "</g></g>", false},
      {"<g display=\"inline\">" + square + "</g>", true},
      {"<defs>" + square + "</defs>", false},
      {"<clipPath>" + square + "</clipPath>", false},
      {"<title></title>" + square, true},
      // Text content joins the next tag's name: the closing tag is not seen and the title
      // stays open around the square.
      {"<title>x</title>" + square, false},
      {"<rect x=\"4\" y=\"4\" width=\"8\" height=\"8\" display=\"none\"/>", false},
      // A shape's children are never drawn.
      {"<path d=\"M0 0\">" + square + "</path>", false},
      {"<g transform=\"scale()\">" + square + "</g>", false},
      {"<g transform=\"matrix(1 0 0 1)\">" + square + "</g>", true},
      {"<!-- a comment -->" + square, true},
      {"</g></g>" + square, true},  // closing tags with nothing open are ignored
      {"<a>" + square, true},       // never closed
      {"<svg>" + square + "</svg>", true},
      {"<unknown>" + square + "</unknown>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ink(mask(c.markup)) > 0, c.drawn) << c.markup;
}

TEST(IconSvgShapes, GroupOpacityMergesTheGroupFirst) {
  // Two overlapping squares in a half-opaque group: the union is full inside the group, so
  // the overlap is no darker than the rest.
  const auto m = mask(
      "<g opacity=\"0.5\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>"
      "<rect x=\"5\" y=\"5\" width=\"10\" height=\"10\"/></g>");
  EXPECT_EQ(at(m, 16, 2, 2), 128);
  EXPECT_EQ(at(m, 16, 7, 7), 128);
  EXPECT_EQ(at(m, 16, 12, 12), 128);
  // Opacity on the shapes themselves darkens the overlap.
  const auto each = mask(
      "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" opacity=\"0.5\"/>"
      "<rect x=\"5\" y=\"5\" width=\"10\" height=\"10\" opacity=\"0.5\"/>");
  EXPECT_EQ(at(each, 16, 2, 2), 128);
  EXPECT_EQ(at(each, 16, 7, 7), 192);
  // Percentages, nesting and fill-opacity.
  EXPECT_EQ(at(mask("<g opacity=\"50%\"><rect width=\"16\" height=\"16\"/></g>"), 16, 8, 8), 128);
  EXPECT_EQ(at(mask("<g opacity=\"0.5\"><g opacity=\"0.5\"><rect width=\"16\" height=\"16\"/></g></g>"), 16, 8, 8),
            64);
  EXPECT_EQ(at(mask("<g fill-opacity=\"0.5\"><rect width=\"16\" height=\"16\"/></g>"), 16, 8, 8), 128);
  EXPECT_EQ(at(mask("<rect width=\"16\" height=\"16\" fill-opacity=\"2\"/>"), 16, 8, 8), 255);
}

TEST(IconSvgShapes, FillAndStrokeRules) {
  const std::string ring_path = "<path d=\"M2 2H14V14H2Z\"/>";
  // No fill or stroke anywhere: filled.
  const auto filled = mask(ring_path);
  EXPECT_EQ(at(filled, 16, 8, 8), 255);
  // A group that strokes and does not fill: only the outline.
  const auto stroked = mask("<g fill=\"none\" stroke=\"#000\" stroke-width=\"2\">" + ring_path + "</g>");
  EXPECT_EQ(at(stroked, 16, 8, 8), 0);
  EXPECT_EQ(at(stroked, 16, 8, 2), 255);
  // A stroke alone (no fill written) is not filled either.
  EXPECT_EQ(at(mask("<path stroke=\"red\" d=\"M2 2H14V14H2Z\"/>"), 16, 8, 8), 0);
  // A px suffix on the width reads as the number.
  EXPECT_EQ(mask("<g fill=\"none\" stroke=\"#000\" stroke-width=\"2px\">" + ring_path + "</g>"), stroked);
  // Even-odd leaves the inner square of two nested ones empty.
  const std::string nested = "d=\"M1 1H15V15H1Z M5 5H11V11H5Z\"";
  EXPECT_EQ(at(mask("<path fill-rule=\"evenodd\" " + nested + "/>"), 16, 8, 8), 0);
  EXPECT_EQ(at(mask("<path " + nested + "/>"), 16, 8, 8), 255);
  // Lines, polylines and polygons.
  EXPECT_GT(ink(mask("<line x1=\"1\" y1=\"8\" x2=\"15\" y2=\"8\" stroke=\"#000\"/>")), 0u);
  EXPECT_EQ(ink(mask("<polyline points=\"1\" stroke=\"#000\"/>")), 0u);
  EXPECT_EQ(at(mask("<polygon points=\"0,0 16,0 16,16 0,16 3\"/>"), 16, 8, 8), 255);
  // Transforms reach the shapes: the right half only.
  const auto right = mask("<g transform=\"translate(8 0)\"><rect width=\"8\" height=\"16\"/></g>");
  EXPECT_EQ(at(right, 16, 4, 8), 0);
  EXPECT_EQ(at(right, 16, 12, 8), 255);
}

TEST(IconSvgShapes, ThinStrokesAreHairlines) {
  // A stroke of width 1 at 16 px on a circle is a hairline: an even grey of full strength on
  // its centre line, nowhere doubled.
  const auto m = mask("<circle cx=\"8\" cy=\"8\" r=\"5.5\" fill=\"none\" stroke=\"#000\" stroke-width=\"1\"/>");
  EXPECT_GT(at(m, 16, 8, 2), 200);  // the top of the circle runs through row 2's centre
  EXPECT_EQ(at(m, 16, 8, 8), 0);
  // At half the width, half the strength.
  const auto thin = mask("<line x1=\"0\" y1=\"8.5\" x2=\"16\" y2=\"8.5\" stroke=\"#000\" stroke-width=\"0.5\"/>");
  EXPECT_EQ(at(thin, 16, 8, 8), 128);
  EXPECT_EQ(at(thin, 16, 8, 9), 0);
}

TEST(IconSvgShapes, EmptyAndZeroSides) {
  EXPECT_TRUE(rasterize_icon_svg(IconDesc{"x", "<rect width=\"4\" height=\"4\"/>", 16}, 0, 0).empty());
  EXPECT_EQ(ink(mask("")), 0u);
  EXPECT_EQ(ink(mask("not markup at all")), 0u);
}

}  // namespace
}  // namespace zarn::text_icon_svg_test
