// The help bubble: its size from rows and key caps, where it goes beside its anchor (and where
// it goes when that side does not fit), how it grows in, its light or dark look, and a picture
// of both looks drawn on the device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zarn/src/runtime/paint/help_bubble.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/text/run.h"
#include "zarn/tests/content_scene.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::paint_help_bubble_test {
namespace {

struct Bubble {
  TextState text = testing::inter_state();
  ImageAtlas images;
  InstanceStream stream;

  HelpRect paint(std::string_view help, std::array<float, 4> anchor, uint8_t side, float appear = 1,
                 const HelpStyle& style = default_help_style(false), float vw = 400, float vh = 300, float scale = 1) {
    stream.instances.clear();
    HelpPaintTarget t{stream, text, images, scale, vw, vh, false, 0};
    return paint_help_bubble(t, style, help, anchor, 1, appear, side);
  }

  // The logical width of a text laid out in `style`, rounded up.
  float width_of(std::string_view s, const TextStyle& style) {
    TextLayoutRequest q;
    q.text = s;
    q.style = &style;
    q.scale = 1;
    return std::ceil(build_text_layout(text, q)->width);
  }
};

TEST(HelpBubble, SizeComesFromRowsAndKeyCaps) {
  Bubble b;
  const HelpStyle st = default_help_style(false);
  const std::array<float, 4> anchor{100, 100, 140, 120};

  const float copy = b.width_of("Copy", st.text_style);
  HelpRect r = b.paint("Copy", anchor, 1);
  EXPECT_EQ(r.width, 2 * 7 + copy);
  EXPECT_EQ(r.height, 2 * 4 + 16) << "one row of the text's line height";

  // A narrow cap keeps the cap size; a wider one is its text plus padding.
  const float ctrl = 8 + b.width_of("Ctrl", st.chip_text_style);
  ASSERT_GT(ctrl, 16);
  ASSERT_LT(8 + b.width_of(".", st.chip_text_style), 16);
  r = b.paint("Copy\x1f" "Ctrl\x1f" ".", anchor, 1);
  EXPECT_EQ(r.width, 14 + copy + 6 + ctrl + 2 + 16);
  EXPECT_EQ(r.height, 24);

  // Caps without a main text: no gap before them.
  r = b.paint("\x1f" "Esc", anchor, 1);
  EXPECT_EQ(r.width, 14 + std::fmax(8 + b.width_of("Esc", st.chip_text_style), 16));
  EXPECT_EQ(r.height, 24);

  // Rows stack with their gap; an empty text is one empty row: padding only.
  r = b.paint("Copy\x1e" "Paste", anchor, 1);
  EXPECT_EQ(r.height, 8 + 16 + 4 + 16);
  EXPECT_EQ(r.width, 14 + std::fmax(copy, b.width_of("Paste", st.text_style)));
  r = b.paint("", anchor, 1);
  EXPECT_EQ(r.width, 14);
  EXPECT_EQ(r.height, 8);

  // Upper-case caps are measured as shown.
  HelpStyle upper = st;
  upper.upper_case_chips = true;
  r = b.paint("\x1f" "shift", anchor, 1, 1, upper);
  EXPECT_EQ(r.width, 14 + std::fmax(8 + b.width_of("SHIFT", st.chip_text_style), 16));
}

TEST(HelpBubble, PlacementFlipsWhereTheAskedSideDoesNotFit) {
  Bubble b;
  // The bubble of "Help": its size, placed once to learn it.
  const HelpRect probe = b.paint("Help", {100, 100, 140, 120}, 1);
  const float w = probe.width, h = probe.height;
  struct Case {
    const char* what;
    uint8_t side;
    std::array<float, 4> anchor;
    float x, y;
  };
  const Case cases[] = {
      {"above where it fits", 0, {100, 100, 140, 120}, 120 - w / 2, 100 - 4 - h},
      {"above near the top goes below", 0, {100, 10, 140, 30}, 120 - w / 2, 30 + 6},
      {"below", 1, {100, 100, 140, 120}, 120 - w / 2, 126},
      {"below at the bottom flips above", 1, {100, 270, 140, 296}, 120 - w / 2, 270 - 6 - h},
      {"an unknown side is below", 9, {100, 100, 140, 120}, 120 - w / 2, 126},
      {"left", 2, {200, 100, 240, 120}, 200 - 4 - w, 110 - h / 2},
      {"left at the left edge goes right", 2, {0, 100, 20, 120}, 24, 110 - h / 2},
      {"right", 3, {200, 100, 240, 120}, 244, 110 - h / 2},
      {"right at the right edge goes left", 3, {380, 100, 400, 120}, 380 - 4 - w, 110 - h / 2},
      {"centred past the left edge is held at the margin", 1, {0, 100, 4, 120}, 4, 126},
      {"an anchor outside the window is clamped inside", 1, {900, 900, 950, 950}, 400 - w - 4, 300 - h - 4},
  };
  for (const Case& c : cases) {
    const HelpRect r = b.paint("Help", c.anchor, c.side);
    EXPECT_FLOAT_EQ(r.x, c.x) << c.what;
    EXPECT_FLOAT_EQ(r.y, c.y) << c.what;
    EXPECT_EQ(r.width, w) << c.what;
  }
}

TEST(HelpBubble, GrowsOutOfTheAnchorSide) {
  Bubble b;
  const std::array<float, 4> anchor{100, 100, 140, 120};
  const HelpRect full = b.paint("Help", anchor, 1, 1, default_help_style(false), 400, 300, 2);
  const Vec4 whole = b.stream.instances.at(0).rect;
  const HelpRect half = b.paint("Help", anchor, 1, 0.5f, default_help_style(false), 400, 300, 2);
  const Vec4 grown = b.stream.instances.at(0).rect;
  EXPECT_EQ(half.x, full.x) << "hit testing keeps the whole bubble";
  EXPECT_EQ(half.width, full.width);
  EXPECT_EQ(whole.z, std::round(full.width * 2));
  // Below the anchor: it grows from the point of its top edge under the anchor's centre.
  const float ox = 240;
  EXPECT_FLOAT_EQ(grown.y, whole.y);
  EXPECT_FLOAT_EQ(grown.z, whole.z * 0.5f);
  EXPECT_FLOAT_EQ(grown.w, whole.w * 0.5f);
  EXPECT_FLOAT_EQ(grown.x, (whole.x - ox) * 0.5f + ox);
  EXPECT_FLOAT_EQ(b.stream.instances.at(0).radii.x, 5 * 2 * 0.5f);

  // Right of the anchor: from its left edge at the anchor's middle height.
  b.paint("Help", anchor, 3, 1);
  const Vec4 r1 = b.stream.instances.at(0).rect;
  b.paint("Help", anchor, 3, 0.5f);
  const Vec4 r2 = b.stream.instances.at(0).rect;
  EXPECT_FLOAT_EQ(r2.x, r1.x);
  EXPECT_FLOAT_EQ(r2.y, (r1.y - 110) * 0.5f + 110);
}

TEST(HelpBubble, TheRootColourChoosesLightOrDark) {
  auto record = [](Color c, const char* key = nullptr) {
    ElementRecord r;
    r.visual.background = c;
    if (key) r.set_key(key);
    return r;
  };
  const Color black{0.05f, 0.05f, 0.05f, 1}, white{0.95f, 0.95f, 0.95f, 1}, faint{0.05f, 0.05f, 0.05f, 0.4f};
  struct Case {
    const char* what;
    std::vector<ElementRecord> elements;
    std::optional<uint32_t> root;
    bool transparent, dark_setting;
    FrameTone tone;
    bool dark_style;
  };
  const Case cases[] = {
      {"a dark root", {record(black)}, std::nullopt, false, false, FrameTone::Dark, true},
      {"a light root", {record(white)}, std::nullopt, false, true, FrameTone::Light, false},
      {"a faint root leaves it to the setting", {record(faint)}, std::nullopt, false, true, FrameTone::Undecided, true},
      {"the frame wrapper passes to its child", {record(white, "zarn-frame"), record(black)}, std::nullopt, false,
       false, FrameTone::Dark, true},
      {"a wrapper alone decides nothing", {record(white, "zarn-frame")}, std::nullopt, false, false,
       FrameTone::Undecided, false},
      {"the runtime's own root", {record(white), record(black)}, 1u, false, false, FrameTone::Dark, true},
      {"a root past the table", {record(white)}, 3u, false, false, FrameTone::Undecided, false},
      {"a transparent window", {record(black)}, std::nullopt, true, false, FrameTone::Undecided, false},
      {"no elements", {}, std::nullopt, false, true, FrameTone::Undecided, true},
  };
  for (const Case& c : cases) {
    FrameLook look;
    look.elements = c.elements;
    look.root = c.root;
    look.transparent = c.transparent;
    look.dark_appearance = c.dark_setting;
    EXPECT_EQ(frame_is_dark(look), c.tone) << c.what;
    const HelpStyle st = help_bubble_style(look);
    EXPECT_FLOAT_EQ(st.background.r, c.dark_style ? 0.17f : 0.98f) << c.what;
    EXPECT_FLOAT_EQ(st.text.r, c.dark_style ? 0.93f : 0.11f) << c.what;
  }
  // The application's own style wins over both.
  HelpStyle mine = default_help_style(false);
  mine.background = {1, 0, 0, 1};
  const std::vector<ElementRecord> dark_root{record(black)};
  FrameLook look;
  look.elements = dark_root;
  look.app_style = &mine;
  EXPECT_EQ(help_bubble_style(look).background.r, 1);
}

TEST(HelpBubble, PictureOfBothLooks) {
  ZARN_NEED_GPU(ctx);
  testing::ContentScene s = testing::content_scene(R"({"viewport": [320, 200], "scale": 1, "root": {"key": "root",
      "rect": [0, 0, 320, 200], "background": [0.5, 0.5, 0.5, 1], "children": [
        {"key": "top", "rect": [20, 20, 80, 24], "background": [0.2, 0.6, 0.2, 1]},
        {"key": "bottom", "rect": [200, 168, 80, 28], "background": [0.2, 0.6, 0.2, 1]}]}})");
  testing::paint_scene(s);
  HelpPaintTarget t{s.paint.stream, s.text, s.images, 1, 320, 200, false, 0};
  // Light, below its anchor, with two key caps; dark, flipped above its anchor at the bottom.
  HelpStyle light = default_help_style(false);
  light.shadows[0] = Shadow{0, 2, 6, 0, {0, 0, 0, 0.3f}};
  const HelpRect a = paint_help_bubble(t, light, "Save the draft\x1f" "Ctrl\x1f" "S", {20, 20, 100, 44}, 1, 1, 1);
  const HelpRect b = paint_help_bubble(t, default_help_style(true), "Send now\x1e" "Hold to schedule",
                                       {200, 168, 280, 196}, 1, 1, 1);
  const render::testing::Rendered img = testing::draw_scene(*ctx, s, {1, 1, 1, 1});
  testing::save_picture(img, "help_bubbles");

  EXPECT_EQ(a.y, 44 + 6);
  EXPECT_LT(b.y + b.height, 168) << "flipped above";
  auto px = [&](float x, float y) { return img.at(uint32_t(x), uint32_t(y)); };
  // Backgrounds just inside their corners: near white and near black against the grey.
  EXPECT_GT(px(a.x + 3, a.y + a.height - 3)[0], 235);
  EXPECT_LT(px(b.x + 3, b.y + b.height - 3)[0], 110);
  // Ink: dark glyphs on the light bubble, light glyphs on the dark one.
  int dark_ink = 0, light_ink = 0;
  for (float y = a.y + 4; y < a.y + a.height - 4; ++y)
    for (float x = a.x + 7; x < a.x + 60; ++x) dark_ink += px(x, y)[0] < 100;
  for (float y = b.y + 4; y < b.y + b.height - 4; ++y)
    for (float x = b.x + 7; x < b.x + 60; ++x) light_ink += px(x, y)[0] > 200;
  EXPECT_GT(dark_ink, 30);
  EXPECT_GT(light_ink, 30);
  // The key caps: darker tinted boxes at the light bubble's right end.
  const uint8_t* cap = px(a.x + a.width - 7 - 8, a.y + a.height / 2 - 6);
  const uint8_t* plain = px(a.x + 3, a.y + a.height / 2);
  EXPECT_LT(cap[0], plain[0]);
  // The shadow darkens the grey under the light bubble.
  EXPECT_LT(px(a.x + a.width / 2, a.y + a.height + 2)[0], px(a.x + a.width / 2, a.y + a.height + 20)[0]);
}

}  // namespace
}  // namespace zarn::paint_help_bubble_test
