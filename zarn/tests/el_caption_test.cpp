#include <gtest/gtest.h>

#include <cmath>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/caption.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn::el_caption_test {
namespace {

using layout::DimensionKind;

CaptionState full_state() {
  CaptionState s;
  s.bar_height = 32;
  s.can_minimize = 1;
  s.can_maximize = 1;
  return s;
}

const El& bar_of(const El& frame) { return frame.children.at(1); }

struct Geometry {
  float W, H, X0, Y0, G;  // logical units
};

Geometry glyph_geometry(const El& button) {
  const El& g = button.children.at(0);
  layout::FullStyle f = layout::expand_layout_style(g.style);
  return {button.style.width, button.style.height, f.inset.left.value, f.inset.top.value, f.size.width.value};
}

TEST(Caption, GeometryAtScales) {
  struct Case {
    float scale;
    float W, H;   // logical
    float Gpx, X0px, Y0px;
  };
  // G = round(10w), X0 = floor((Wp - G) / 2), Y0 = floor((Hp - G) / 2) in device pixels.
  const Case cases[] = {
      {1.0f, 46, 32, 10, 18, 11},
      {1.5f, 46, 32, 15, 27, 16},
      {2.0f, 46, 32, 20, 36, 22},
  };
  for (const Case& c : cases) {
    El frame = caption_buttons_el(El{}, full_state(), {0, 0, 0, 1}, false, c.scale, 1.0f);
    const El& close = bar_of(frame).children.at(2);
    Geometry g = glyph_geometry(close);
    EXPECT_FLOAT_EQ(g.W, c.W) << c.scale;
    EXPECT_FLOAT_EQ(g.H, c.H) << c.scale;
    EXPECT_FLOAT_EQ(g.G * c.scale, c.Gpx) << c.scale;
    EXPECT_FLOAT_EQ(g.X0 * c.scale, c.X0px) << c.scale;
    EXPECT_FLOAT_EQ(g.Y0 * c.scale, c.Y0px) << c.scale;
  }
}

TEST(Caption, StrokesSnapToDevicePixels) {
  // At 1.5 the stroke is 2 device pixels; the minimize bar sits at floor(15 / 2) = 7.
  El frame = caption_buttons_el(El{}, full_state(), {0, 0, 0, 1}, false, 1.5f, 1.0f);
  const El& min_glyph = bar_of(frame).children.at(0).children.at(0);
  const auto& poly = std::get<FilledPolygon>(min_glyph.visual.decoration.get()->path->shapes.at(0));
  ASSERT_EQ(poly.points.size(), 4u);
  EXPECT_FLOAT_EQ(poly.points[0].y * 1.5f, 7);
  EXPECT_FLOAT_EQ(poly.points[2].y * 1.5f, 9);
  EXPECT_FLOAT_EQ(poly.points[1].x * 1.5f, 15);

  const El& close_glyph = bar_of(frame).children.at(2).children.at(0);
  const auto& shapes = close_glyph.visual.decoration.get()->path->shapes;
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_FLOAT_EQ(std::get<StrokedPolyline>(shapes[0]).width * 1.5f, 2.1f);
  EXPECT_EQ(close_glyph.props.get()->caption_marker, 1);
}

TEST(Caption, FrameAndBarStructure) {
  El frame = caption_buttons_el(El{}, full_state(), {0, 0, 0, 1}, false, 1, 1);
  EXPECT_EQ(*frame.key, "zarn-frame");
  ASSERT_EQ(frame.children.size(), 2u);
  EXPECT_EQ(frame.children[0].style.unit(layout::DimSlot::Height), layout::SizeUnit::Percent);
  const El& bar = bar_of(frame);
  EXPECT_EQ(*bar.key, "zarn-caption");
  layout::FullStyle bs = layout::expand_layout_style(bar.style);
  EXPECT_EQ(bs.position, layout::Position::kAbsolute);
  EXPECT_EQ(bs.inset.right.value, 0);
  EXPECT_TRUE(bs.inset.left.is_auto() && bs.inset.bottom.is_auto());
  const char* keys[] = {"zarn-caption-minimize", "zarn-caption-maximize", "zarn-caption-close"};
  const char* labels[] = {"Minimize", "Maximize", "Close"};
  for (int i = 0; i < 3; ++i) {
    const El& b = bar.children.at(i);
    EXPECT_EQ(*b.key, keys[i]);
    EXPECT_EQ(*b.props.get()->label, labels[i]);
    EXPECT_EQ(b.role, 2);
    EXPECT_EQ(b.props.get()->focus.get()->focusable, 0);
    EXPECT_TRUE(b.handlers.has() && b.handlers.get()->on_press);
  }

  El kept = caption_buttons_el(El{}, full_state(), {0, 0, 0, 1}, true, 1, 1);
  EXPECT_EQ(kept.children[0].style.unit(layout::DimSlot::Height), layout::SizeUnit::Auto);

  CaptionState no_caption = full_state();
  no_caption.caption_mode = 1;
  EXPECT_EQ(caption_buttons_el(El{}, no_caption, {}, false, 1, 1).children.size(), 1u);

  CaptionState close_only = full_state();
  close_only.can_minimize = close_only.can_maximize = 0;
  El only = caption_buttons_el(El{}, close_only, {}, false, 1, 1);
  ASSERT_EQ(bar_of(only).children.size(), 1u);
  EXPECT_EQ(*bar_of(only).children[0].key, "zarn-caption-close");
}

TEST(Caption, MaximizedShowsRestoreWithTwoSquares) {
  CaptionState s = full_state();
  s.maximized = 1;
  El frame = caption_buttons_el(El{}, s, {0, 0, 0, 1}, false, 1, 1);
  const El& b = bar_of(frame).children.at(1);
  EXPECT_EQ(*b.key, "zarn-caption-maximize");
  EXPECT_EQ(*b.props.get()->label, "Restore");
  const auto& shapes = b.children.at(0).visual.decoration.get()->path->shapes;
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(std::get<StrokedPolyline>(shapes[0]).closed, 1);
  EXPECT_EQ(std::get<StrokedPolyline>(shapes[1]).closed, 0);
  // The back square keeps only points right of the front square or above it.
  for (Point p : std::get<StrokedPolyline>(shapes[1]).points) {
    EXPECT_TRUE(p.x > 10 - 2 - 0.5f || p.y < 2 + 0.5f) << p.x << "," << p.y;
  }
}

TEST(Caption, DisabledMinimizeHasNoHandlerAndDimGlyph) {
  CaptionState s = full_state();
  s.can_minimize = 0;
  El frame = caption_buttons_el(El{}, s, {0, 0, 0, 1}, false, 1, 1);
  const El& b = bar_of(frame).children.at(0);
  EXPECT_EQ(b.props.get()->disabled, 1);
  EXPECT_FALSE(b.handlers.has());
  const auto& poly = std::get<FilledPolygon>(b.children.at(0).visual.decoration.get()->path->shapes.at(0));
  EXPECT_FLOAT_EQ(poly.color.a, 92.0f / 255.0f);
}

TEST(Caption, HighlightColours) {
  CaptionState s = full_state();
  s.highlight_mode = 3;
  s.highlight_target = 2;
  El frame = caption_buttons_el(El{}, s, {0, 0, 0, 0.5f}, false, 1, 1);
  const El& close = bar_of(frame).children.at(2);
  EXPECT_EQ(close.visual.background, (Color{0.8075f, 0.0058f, 0.0169f, 1.0f}));
  s.highlight_mode = 1;
  s.highlight_target = 0;
  El f2 = caption_buttons_el(El{}, s, {0, 0, 0, 0.5f}, false, 1, 1);
  EXPECT_FLOAT_EQ(bar_of(f2).children.at(0).visual.background.a, 0.1f);
  EXPECT_EQ(bar_of(f2).children.at(1).visual.background, Color{});
}

TEST(Caption, Actions) {
  Cx cx;
  caption_button_action(CaptionButton::Minimize, cx);
  caption_button_action(CaptionButton::Maximize, cx);
  EXPECT_TRUE(cx.effects.minimize_request);
  EXPECT_TRUE(cx.effects.toggle_maximize);
  caption_button_action(CaptionButton::Close, cx);
  EXPECT_EQ(cx.effects.window_request, kWindowRequestClose);
  Cx quitting;
  quitting.effects.window_request = kWindowRequestQuit;
  caption_button_action(CaptionButton::Close, quitting);
  EXPECT_EQ(quitting.effects.window_request, kWindowRequestQuit) << "a close never swallows a quit";
}

TEST(Caption, RoundedRectPoints) {
  auto pts = rounded_rect_points({0, 0, 10, 10}, {2, 2, 2, 2}, 1);
  ASSERT_EQ(pts.size(), 20u);
  EXPECT_NEAR(pts[0].x, 0, 1e-5);  // 180 degrees around (2, 2)
  EXPECT_NEAR(pts[0].y, 2, 1e-5);
  EXPECT_NEAR(pts[4].x, 2, 1e-5);
  EXPECT_NEAR(pts[4].y, 0, 1e-5);
  auto square = rounded_rect_points({1, 1, 3, 3}, {0, 0, 0, 0}, 2);
  ASSERT_EQ(square.size(), 4u);
  EXPECT_EQ(square[2], (Point{6, 6}));
}

}  // namespace
}  // namespace zarn::el_caption_test
