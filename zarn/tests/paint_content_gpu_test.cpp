// Element content painted through the paint build and drawn on the device: text fields with a
// selection, a caret, a placeholder and a composition, link marks, a pill with an icon, an
// inline picture and a streamed reveal. Each frame is saved as a PNG and probed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <unordered_map>

#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/text/framework_icons.h"
#include "zarn/tests/content_scene.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::paint_content_gpu_test {
namespace {

using render::testing::Rendered;
using testing::ContentScene;

constexpr Color kInk{0.02f, 0.02f, 0.03f, 1};
constexpr Color kBlue{0.05f, 0.25f, 1.0f, 1};

TextContent plain_text(std::string text, float size = 14) {
  TextContent t;
  t.text = std::move(text);
  t.base.size = size;
  t.base.line_height = 20;
  t.color = kInk;
  return t;
}

EditState field(std::string text, uint64_t anchor, uint64_t caret) {
  EditState e;
  e.text = WipingString(text);
  e.anchor = anchor;
  e.caret = caret;
  e.active = 1;
  e.single_line = 1;
  e.colors[0] = {0.3f, 0.3f, 0.3f, 1};  // placeholder
  e.colors[1] = {0.9f, 0.1f, 0.1f, 1};  // caret
  e.colors[2] = {0.1f, 0.35f, 1.0f, 0.35f};  // selection
  return e;
}

// The first and last columns of row y whose red and green and blue are all below `dark`.
std::pair<int, int> dark_span(const Rendered& img, uint32_t y, int dark, uint32_t x0 = 0, uint32_t x1 = 0xFFFFFFFF) {
  int first = -1, last = -1;
  for (uint32_t x = x0; x < std::min(x1, img.w); ++x) {
    const uint8_t* p = img.at(x, y);
    if (p[0] < dark && p[1] < dark && p[2] < dark) {
      if (first < 0) first = int(x);
      last = int(x);
    }
  }
  return {first, last};
}

bool bluish(const uint8_t* p) { return p[2] > p[0] + 40 && p[2] > p[1] + 20; }
bool reddish(const uint8_t* p) { return p[0] > 150 && p[1] < 110 && p[2] < 110; }

// Counts pixels of a rectangle that pass `test`.
template <class F>
int count_in(const Rendered& img, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, F&& test) {
  int n = 0;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) n += test(img.at(x, y)) ? 1 : 0;
  return n;
}

TEST(ContentPictures, TextFields) {
  ZARN_NEED_GPU(ctx);
  ContentScene s = testing::content_scene(R"({"viewport": [320, 160], "scale": 1, "root": {"key": "root",
      "rect": [0, 0, 320, 160], "background": [1, 1, 1, 1], "children": [
        {"key": "sel", "rect": [10, 10, 300, 28], "padding": [6, 4, 6, 4], "background": [0.92, 0.92, 0.92, 1]},
        {"key": "caret", "rect": [10, 46, 300, 28], "padding": [6, 4, 6, 4], "background": [0.92, 0.92, 0.92, 1]},
        {"key": "empty", "rect": [10, 82, 300, 28], "padding": [6, 4, 6, 4], "background": [0.92, 0.92, 0.92, 1]},
        {"key": "ime", "rect": [10, 118, 300, 28], "padding": [6, 4, 6, 4], "background": [0.92, 0.92, 0.92, 1]}]}})");
  const std::string words = "Select some words here";
  testing::element_at(s, "root/sel").set_edit_state(field(words, 7, 17));
  testing::set_text(s, "root/sel", plain_text(words));
  const std::string caret_text = "Caret after this";
  testing::element_at(s, "root/caret").set_edit_state(field(caret_text, caret_text.size(), caret_text.size()));
  testing::set_text(s, "root/caret", plain_text(caret_text));
  EditState empty = field("", 0, 0);
  empty.second_text = WipingString(std::string("Type a message"));
  testing::element_at(s, "root/empty").set_edit_state(std::move(empty));
  testing::set_text(s, "root/empty", plain_text(""));
  // A composition of ten bytes at the start, its target clause bytes 2 to 6.
  const std::string kana = "konnichiwa";
  EditState ime = field(kana, 0, 0);
  ime.composition = EditComposition{10, std::nullopt, 2, 6};
  testing::element_at(s, "root/ime").set_edit_state(std::move(ime));
  testing::set_text(s, "root/ime", plain_text(kana));

  testing::paint_scene(s);
  const Rendered img = testing::draw_scene(*ctx, s, {1, 1, 1, 1});
  testing::save_picture(img, "content_text_fields");

  // The selection: a blue box over "some words" only.
  const int blue_sel = count_in(img, 16, 14, 310, 34, bluish);
  EXPECT_GT(blue_sel, 300);
  EXPECT_EQ(count_in(img, 16, 14, 55, 34, bluish), 0) << "\"Select \" is not selected";
  // With a selection the caret is off; without one it stands after the text, in red.
  EXPECT_EQ(count_in(img, 10, 10, 310, 38, reddish), 0);
  const int red = count_in(img, 16, 48, 200, 72, reddish);
  EXPECT_GT(red, 10);
  // The placeholder shows in its grey where the text is empty.
  const auto [pl0, pl1] = dark_span(img, 96, 140, 10, 310);
  EXPECT_GE(pl0, 16);
  EXPECT_GT(pl1 - pl0, 60);
  // The composition's underlines: thin before and after the clause, two pixels under it.
  uint32_t thick_rows = 0;
  for (uint32_t y = 130; y < 146; ++y) thick_rows += dark_span(img, y, 80, 30, 40).first >= 0 ? 1 : 0;
  EXPECT_GE(thick_rows, 2u);
}


uint32_t index_of(ContentScene& s, const std::string& key_path) {
  return uint32_t(&testing::element_at(s, key_path) - s.tree.elements.data());
}

bool greenish(const uint8_t* p) { return p[1] > 150 && p[0] < 90 && p[2] < 90; }
bool dark(const uint8_t* p) { return p[0] < 110 && p[1] < 110 && p[2] < 110; }
// Neither white nor the text's near-black: a glyph edge or a half-faded glyph.
bool mid_grey(const uint8_t* p) { return p[0] > 60 && p[0] < 200 && std::abs(p[0] - p[2]) < 30; }

TEST(ContentPictures, LinksPillsPicturesAndReveal) {
  ZARN_NEED_GPU(ctx);
  ContentScene s = testing::content_scene(R"({"viewport": [320, 160], "scale": 1, "root": {"key": "root",
      "rect": [0, 0, 320, 160], "background": [1, 1, 1, 1], "children": [
        {"key": "link", "rect": [10, 8, 300, 28], "padding": [6, 4, 6, 4]},
        {"key": "pill", "rect": [10, 44, 300, 28], "padding": [6, 4, 6, 4]},
        {"key": "image", "rect": [10, 80, 300, 28], "padding": [6, 4, 6, 4]},
        {"key": "reveal", "rect": [10, 116, 300, 28], "padding": [6, 4, 6, 4]}]}})");

  // A hovered link gets a blue box behind it and white text.
  TextContent link = plain_text("Read the guide now");
  TextExtras& lx = link.extras.mut();
  lx.links.push_back(TextLink{std::nullopt, "https://example.org/guide", {9, 14}});
  LinkLooks looks;
  looks.hover.fill = kBlue;
  looks.hover.text = Color{1, 1, 1, 1};
  lx.link_looks.push_back(looks);
  testing::set_text(s, "root/link", std::move(link));
  std::unordered_map<uint32_t, LinkStates> links;
  links[index_of(s, "root/link")].hovered = 0;
  s.content.links = &links;

  // A pill around "Mira", its icon at its start, in green.
  TextContent pill = plain_text("Ask  Mira  today");
  InlineObject mention;
  mention.icon = &kIconPlaygroundSun;
  mention.icon_color = TextColor{0.05f, 0.7f, 0.1f, 1};
  mention.start = 5;
  mention.end = 9;
  pill.extras.mut().objects.push_back(mention);
  testing::set_text(s, "root/pill", std::move(pill));

  // A green square picture inline between two words.
  Pixels green = pixels_new();
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 0;
    rgba[i + 1] = 230;
    rgba[i + 2] = 0;
    rgba[i + 3] = 255;
  }
  pixels_set_rgba(green, 16, 16, std::move(rgba));
  TextContent image = plain_text("A picture \xEF\xBF\xBC here");
  InlineObject picture;
  picture.image = InlineImage{std::make_shared<const Pixels>(green), 16, 0};
  picture.start = 10;
  picture.end = 13;
  image.extras.mut().objects.push_back(picture);
  testing::set_text(s, "root/image", std::move(image));

  // A streamed text: the first word shown long ago, the second half-way through its fade, the
  // rest not yet.
  const std::string streamed = "Streamed words arrive";
  testing::set_text(s, "root/reveal", plain_text(streamed));
  const double now = 10;
  std::unordered_map<uint64_t, RevealState> reveals;
  RevealState& rv = reveals[testing::element_at(s, "root/reveal").node_id];
  rv.fade = 0.4f;
  rv.entries = {{0, 0.0}, {9, now - 0.08}, {15, now + 5}};
  s.content.reveals = &reveals;

  // The picture reaches the atlas with the first frame and is drawn from the second.
  testing::paint_scene(s, now);
  testing::draw_scene(*ctx, s, {1, 1, 1, 1});
  testing::paint_scene(s, now);
  const Rendered img = testing::draw_scene(*ctx, s, {1, 1, 1, 1});
  testing::save_picture(img, "content_marks_pills_pictures");

  // Link: blue behind "guide" only, with light text inside the box.
  const auto [lk0, lk1] = dark_span(img, 22, 110, 10, 310);
  ASSERT_GE(lk0, 0);
  int blue_cols = 0, first_blue = -1;
  for (uint32_t x = 10; x < 310; ++x) {
    if (bluish(img.at(x, 22))) {
      blue_cols++;
      if (first_blue < 0) first_blue = int(x);
    }
  }
  EXPECT_GT(blue_cols, 25);
  EXPECT_GT(first_blue, lk0 + 30) << "the box starts at the link, not at the text";
  EXPECT_GT(count_in(img, uint32_t(first_blue), 14, uint32_t(first_blue + blue_cols), 32,
                     [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }),
            5)
      << "the link's own text colour";

  // Pill: a tinted box around the mention with the green icon near its start.
  const int green_icon = count_in(img, 16, 48, 200, 70, greenish);
  EXPECT_GT(green_icon, 4);
  const uint8_t* behind = nullptr;
  for (uint32_t x = 40; x < 200 && !behind; ++x) {
    const uint8_t* p = img.at(x, 50);
    if (p[0] < 245 && p[0] > 150 && p[2] > p[0]) behind = p;
  }
  EXPECT_NE(behind, nullptr) << "a light tinted pill box";

  // Inline picture: a solid green square between the words, about 16 px wide.
  int gmin = 1000, gmax = -1;
  for (uint32_t x = 10; x < 310; ++x) {
    if (greenish(img.at(x, 94))) {
      gmin = std::min(gmin, int(x));
      gmax = std::max(gmax, int(x));
    }
  }
  ASSERT_GE(gmax, 0);
  EXPECT_NEAR(gmax - gmin + 1, 16, 2);
  EXPECT_GT(count_in(img, 16, 84, uint32_t(gmin), 104, dark), 20) << "\"A picture\" before it";
  EXPECT_GT(count_in(img, uint32_t(gmax + 1), 84, 310, 104, dark), 10) << "\"here\" after it";

  // Reveal: the first word at full ink, the fading one only grey, the rest not drawn.
  const auto [r0, r1] = dark_span(img, 131, 120, 10, 310);
  ASSERT_GE(r0, 0);
  int ink_first = 0, ink_rest = 0, grey_mid = 0;
  for (uint32_t y = 120; y < 142; ++y) {
    for (uint32_t x = 10; x < 310; ++x) {
      const uint8_t* p = img.at(x, y);
      const bool black = p[0] < 60 && p[1] < 60 && p[2] < 60;
      if (int(x) < r0 + 62) ink_first += black;
      else ink_rest += black;
      grey_mid += int(x) >= r0 + 66 && int(x) < r0 + 105 && mid_grey(p);
    }
  }
  EXPECT_GT(ink_first, 40);
  EXPECT_EQ(ink_rest, 0) << "no word after the first is at full ink yet";
  EXPECT_GT(grey_mid, 20) << "the second word is half-way in";
  EXPECT_LT(r1, r0 + 110) << "the last word is not shown";
}


TEST(ContentPictures, ContactSheetOfTheFrameworksIcons) {
  ZARN_NEED_GPU(ctx);
  const std::span<const IconDesc* const> icons = framework_icons();
  // One column per icon: the 16 px mask above the 24 px one, 40 px apart.
  std::string children;
  for (size_t i = 0; i < icons.size(); ++i) {
    const int x = 8 + int(i) * 40;
    children += (i ? "," : "") + std::string(R"({"key": "s)") + std::to_string(i) + R"(", "rect": [)" +
                std::to_string(x + 4) + R"(, 8, 16, 16]}, {"key": "l)" + std::to_string(i) + R"(", "rect": [)" +
                std::to_string(x) + ", 36, 24, 24]}";
  }
  ContentScene s = testing::content_scene(R"({"viewport": [248, 68], "scale": 1, "root": {"key": "root",
      "rect": [0, 0, 248, 68], "background": [1, 1, 1, 1], "children": [)" + children + "]}}");
  for (size_t i = 0; i < icons.size(); ++i) {
    for (const char* size : {"s", "l"}) {
      Decoration& d = testing::element_at(s, "root/" + std::string(size) + std::to_string(i)).visual.decoration.mut();
      d.icon = icons[i];
      d.icon_tint = kInk;
    }
  }
  testing::paint_scene(s);
  const Rendered img = testing::draw_scene(*ctx, s, {1, 1, 1, 1});
  testing::save_picture(img, "framework_icons");

  auto ink = [](const uint8_t* p) { return p[0] < 160; };
  int outside = count_in(img, 0, 0, img.w, img.h, ink);
  for (size_t i = 0; i < icons.size(); ++i) {
    const uint32_t x = 8 + uint32_t(i) * 40;
    const int small = count_in(img, x + 4, 8, x + 20, 24, ink);
    const int large = count_in(img, x, 36, x + 24, 60, ink);
    outside -= small + large;
    EXPECT_GT(small, 6) << "icon " << i << " at 16 px";
    EXPECT_GT(large, small) << "icon " << i << ": the 24 px mask covers more pixels";
    EXPECT_LT(large, 24 * 24 / 2) << "icon " << i << " is line work, not a filled square";
  }
  EXPECT_EQ(outside, 0) << "every icon stays inside its square";
}

TEST(ContentPictures, RichTextBlocks) {
  ZARN_NEED_GPU(ctx);
  ContentScene s = testing::content_scene(R"({"viewport": [320, 220], "scale": 1, "root": {"key": "root",
      "rect": [0, 0, 320, 220], "background": [1, 1, 1, 1], "children": [
        {"key": "doc", "rect": [10, 10, 300, 200], "padding": [0, 0, 0, 0]}]}})");
  // Two bullets, a numbered item, two code lines that share one background, and a quote.
  TextContent doc = plain_text("First point\nSecond point\nNumbered\nlet a = 1;\nlet b = 2;\nQuoted words");
  doc.wrap_a = 1;
  doc.extras.mut().indents = {{1, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 0}, {4, 0}};
  testing::set_text(s, "root/doc", std::move(doc));
  testing::paint_scene(s);
  const Rendered img = testing::draw_scene(*ctx, s, {1, 1, 1, 1});
  testing::save_picture(img, "content_rich_text_blocks");

  // The rows where each paragraph's ink is, top to bottom.
  std::vector<uint32_t> rows;
  bool in_row = false;
  uint32_t row_top = 0;
  for (uint32_t y = 10; y < 210; ++y) {
    const bool ink = dark_span(img, y, 110, 40, 310).first >= 0;
    if (ink && !in_row) row_top = y;
    if (!ink && in_row) rows.push_back((row_top + y) / 2);
    in_row = ink;
  }
  ASSERT_EQ(rows.size(), 6u);
  auto row_of = [&](size_t i) { return rows[i]; };
  // The text stands right of its marker column; each bullet is a dark dot in that column.
  for (size_t i : {0, 1}) {
    const auto [x0, x1] = dark_span(img, row_of(i), 160, 10, 26);
    EXPECT_GE(x0, 10) << "bullet " << i;
    EXPECT_LE(x1 - x0, 6) << "bullet " << i << " is a small dot";
  }
  // The number marker, in the lighter marker colour: ink left of the text column, wider than a
  // dot ("1.").
  const auto [n0, n1] = dark_span(img, row_of(2), 200, 10, 26);
  EXPECT_GE(n0, 10);
  EXPECT_GT(count_in(img, 10, row_of(2) - 6, 26, row_of(2) + 6, [](const uint8_t* p) { return p[0] < 200; }), 8);
  // Code: one tinted background across both lines, also between them.
  auto tinted = [](const uint8_t* p) { return p[0] < 250 && p[0] > 180 && p[2] >= p[0]; };
  const uint32_t between = (rows[3] + rows[4]) / 2;
  EXPECT_TRUE(tinted(img.at(300, row_of(3))));
  EXPECT_TRUE(tinted(img.at(300, between))) << "no gap between two code lines";
  EXPECT_TRUE(tinted(img.at(300, row_of(4))));
  EXPECT_FALSE(tinted(img.at(300, row_of(2)))) << "the numbered item has none";
  // Quote: a bluish-grey bar at the left, none beside the code.
  int bar = 0;
  for (uint32_t x = 10; x < 20; ++x) bar += img.at(x, row_of(5))[2] < 235 ? 1 : 0;
  EXPECT_GE(bar, 2);
}

}  // namespace
}  // namespace zarn::paint_content_gpu_test
