/*
 * Wraps the root element in a frame and, unless the caption mode is 1, adds a bar of window
 * buttons after it. Sizes are rounded to whole device pixels first and divided by the scale when
 * they go into styles and shapes. Each button takes its highlight and glyph colour from the state
 * passed in, and gets a press handler if it is enabled. Nothing is kept between calls.
 */
#include "zarn/src/el/caption.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"

namespace zarn {

namespace {

using layout::Dimension;
using layout::LengthPercentageAuto;

constexpr Color kCloseRed{0.8075f, 0.0058f, 0.0169f, 1.0f};
constexpr Color kWhite{1, 1, 1, 1};

// Rounding of device pixels: half away from zero.
float round_px(float v) { return std::round(v); }

void set_size(El& e, Dimension w, std::optional<Dimension> h) {
  layout::style_set_width(e.style, w);
  if (h) layout::style_set_height(e.style, *h);
}

std::vector<Point> scaled(std::vector<Point> pts, float inv) {
  for (Point& p : pts) p = {p.x * inv, p.y * inv};
  return pts;
}

void push_outline(std::vector<VectorShape>& shapes, std::vector<Point> pts, float width, bool closed,
                  Color color) {
  if (width > 0 && pts.size() >= 2) shapes.push_back(StrokedPolyline{std::move(pts), width, uint8_t(closed), 0, color});
}

std::vector<VectorShape> glyph_shapes(CaptionButton kind, bool maximized, float G, float S, float w,
                                      float s, Color color) {
  const float inv = 1.0f / s;
  // Half the stroke width, by which the outlines are inset: with S 1 a path from 0.5 to G - 0.5
  // fills whole pixels and stays inside the G square.
  const float h = S * 0.5f;
  // Below a w of 2/3 this is 0 and the corners come out square.
  const float r = std::floor(1.5f * w);
  std::vector<VectorShape> shapes;
  switch (kind) {
    case CaptionButton::Minimize: {
      const float yb = std::floor(G * 0.5f);
      shapes.push_back(FilledPolygon{scaled({{0, yb}, {G, yb}, {G, yb + S}, {0, yb + S}}, inv), color});
      break;
    }
    case CaptionButton::Close: {
      const float sw = 1.05f * S * inv;
      shapes = el_push_stroke(std::move(shapes), {0, 0}, {G * inv, G * inv}, sw, color, 0);
      shapes = el_push_stroke(std::move(shapes), {G * inv, 0}, {0, G * inv}, sw, color, 0);
      break;
    }
    case CaptionButton::Maximize:
      if (!maximized) {
        push_outline(shapes, rounded_rect_points({h, h, G - h, G - h}, {r, r, r, r}, inv), S * inv, true, color);
      } else {
        // With w 1, G 10 and S 1 the front square spans 0.5 to 7.5 across and 2.5 to 9.5 down, the
        // back one 2.5 to 9.5 across and 0.5 to 7.5 down.
        const RectF front{h, 2 * w + h, G - 2 * w - h, G - h};
        push_outline(shapes, rounded_rect_points(front, {r, r, r, r}, inv), S * inv, true, color);
        std::vector<Point> back;
        // Scale 1 keeps the points in device pixels for the test against the front square. The
        // walk ends at the hidden bottom-left corner, so the points kept form one unbroken run for
        // an open line.
        for (Point p : rounded_rect_points({2 * w + h, h, G - h, G - h - 2 * w}, {r, 2 * r, r, r}, 1.0f)) {
          // Only the part of the back square that shows past the front one.
          if (p.x > front.x1 || p.y < front.y0) back.push_back({p.x * inv, p.y * inv});
        }
        push_outline(shapes, std::move(back), S * inv, false, color);
      }
      break;
  }
  return shapes;
}

}  // namespace

// Walks the corners clockwise from the top left, with five points for a rounded corner and one for
// a square one, so 20 at most. The caller keeps the radii within the rectangle, as they are not
// limited here.
std::vector<Point> rounded_rect_points(RectF rc, const std::array<float, 4>& radii, float scale) {
  struct Corner {
    float start_deg, cx, cy;
  };
  std::vector<Point> pts;
  pts.reserve(20);
  const Point corner_points[4] = {{rc.x0, rc.y0}, {rc.x1, rc.y0}, {rc.x1, rc.y1}, {rc.x0, rc.y1}};
  for (int i = 0; i < 4; ++i) {
    const float r = radii[i];
    if (r <= 0) {
      pts.push_back({corner_points[i].x * scale, corner_points[i].y * scale});
      continue;
    }
    const Corner c[4] = {{180, rc.x0 + r, rc.y0 + r},
                         {270, rc.x1 - r, rc.y0 + r},
                         {0, rc.x1 - r, rc.y1 - r},
                         {90, rc.x0 + r, rc.y1 - r}};
    for (int k = 0; k < 5; ++k) {
      // Four steps of 22.5 degrees make the quarter turn. For a top-left corner at 0,0 with radius
      // 2 the points run from 0,2 to 2,0.
      const double theta = (c[i].start_deg + 22.5 * k) * std::numbers::pi / 180.0;
      const float x = static_cast<float>(std::cos(theta)) * r + c[i].cx;
      const float y = static_cast<float>(std::sin(theta)) * r + c[i].cy;
      pts.push_back({x * scale, y * scale});
    }
  }
  return pts;
}

El caption_buttons_el(El root, const CaptionState& st, Color K, bool keep_height, float s, float z) {
  set_size(root, Dimension::percent(1.0f),
           keep_height ? std::nullopt : std::optional<Dimension>(Dimension::percent(1.0f)));
  El frame;
  frame.key = "zarn-frame";
  frame = el_child(std::move(frame), std::move(root));
  if (st.caption_mode == 1) return frame;

  const float w = s / z;
  // Dividing by w and z amounts to dividing by s, so W times s is a whole number of pixels, at
  // least 1. With s 1.25 and z 1, 57.5 rounds to 58 and W is 46.4.
  const float W = std::max(round_px(46 * w), 1.0f) / w / z;
  const float H = std::max(round_px(st.bar_height * w), 1.0f) / w / z;
  const float Wp = round_px(W * s);
  const float Hp = round_px(H * s);
  const float G = round_px(10 * w);
  const float S = std::max(round_px(w), 1.0f);
  // Rounding down keeps the glyph on a whole pixel: a 13 pixel glyph in a 58 pixel button has 22
  // before it and 23 after.
  const float X0 = std::floor((Wp - G) * 0.5f);
  const float Y0 = std::floor((Hp - G) * 0.5f);

  El bar;
  bar.key = "zarn-caption";
  const auto a = LengthPercentageAuto::automatic();
  const auto zero = LengthPercentageAuto::length(0);
  layout::style_set_inset(bar.style, a, zero, zero, a);

  // Indexed by the values of CaptionButton, so the order must match the enum.
  static constexpr const char* kKeys[3] = {"zarn-caption-minimize", "zarn-caption-maximize", "zarn-caption-close"};
  const bool only_close = !st.can_minimize && !st.can_maximize;
  // With neither minimizing nor maximizing possible, Close stands alone; with just one of them
  // possible all three appear, the unavailable one dimmed and disabled.
  for (uint8_t k = only_close ? 2 : 0; k < 3; ++k) {
    const CaptionButton kind = static_cast<CaptionButton>(k);
    const bool enabled = kind == CaptionButton::Close || (kind == CaptionButton::Minimize ? st.can_minimize : st.can_maximize);
    const char* label = kind == CaptionButton::Minimize ? "Minimize"
                        : kind == CaptionButton::Close  ? "Close"
                        : st.maximized == 1             ? "Restore"
                                                        : "Maximize";
    El b;
    b.role = static_cast<uint8_t>(Role::Button);
    b.key = kKeys[k];
    b.style.set_dim(layout::DimSlot::Width, layout::SizeUnit::Length, W);
    b.style.set_dim(layout::DimSlot::Height, layout::SizeUnit::Length, H);
    b = el_label_str(std::move(b), label);
    b = el_focusable(std::move(b), false);
    if (!enabled) b = el_disabled(std::move(b), true);

    // The default target, 0, is also Minimize, so it is the mode that tells whether anything is
    // highlighted.
    const bool lit = enabled && st.highlight_target == k;
    Color glyph = enabled ? K : with_alpha(K, K.a * (92.0f / 255.0f));
    if (lit && st.highlight_mode == 3) {
      if (kind == CaptionButton::Close) {
        b.visual.background = kCloseRed;
        glyph = kWhite;
      } else {
        b.visual.background = with_alpha(K, K.a * (26.0f / 255.0f));
      }
    } else if (lit && st.highlight_mode == 1) {
      if (kind == CaptionButton::Close) {
        b.visual.background = with_alpha(kCloseRed, 152.0f / 255.0f);
        glyph = kWhite;
      } else {
        b.visual.background = with_alpha(K, K.a * 0.2f);
      }
    }

    El g;
    layout::style_set_inset(g.style, LengthPercentageAuto::length(X0 / s), a, LengthPercentageAuto::length(Y0 / s), a);
    layout::style_set_width(g.style, Dimension::length(G / s));
    layout::style_set_height(g.style, Dimension::length(G / s));
    g = el_set_path(std::move(g), glyph_shapes(kind, st.maximized == 1, G, S, w, s, glyph), 0);
    g = el_caption_marker(std::move(g));
    b = el_child(std::move(b), std::move(g));

    if (enabled) {
      // Captures the kind by value, since the handler outlives this pass of the loop.
      b.handlers.mut().on_press =
          Handler::make([kind](Cx& cx, const Interaction&) { caption_button_action(kind, cx); });
    }
    bar = el_child(std::move(bar), std::move(b));
  }
  return el_child(std::move(frame), std::move(bar));
}

}  // namespace zarn
