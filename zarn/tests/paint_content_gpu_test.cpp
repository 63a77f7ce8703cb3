// Element content painted through the paint build and drawn on the device: text fields with a
// selection, a caret, a placeholder and a composition, link marks, a pill with an icon, an
// inline picture and a streamed reveal. Each frame is saved as a PNG and probed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/text/framework_icons.h"
#include "zarn/tests/content_scene.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn {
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
  testing::element_at(s, "root/sel").edit_state = field(words, 7, 17);
  testing::set_text(s, "root/sel", plain_text(words));
  const std::string caret_text = "Caret after this";
  testing::element_at(s, "root/caret").edit_state = field(caret_text, caret_text.size(), caret_text.size());
  testing::set_text(s, "root/caret", plain_text(caret_text));
  EditState empty = field("", 0, 0);
  empty.second_text = WipingString(std::string("Type a message"));
  testing::element_at(s, "root/empty").edit_state = std::move(empty);
  testing::set_text(s, "root/empty", plain_text(""));
  // A composition of ten bytes at the start, its target clause bytes 2 to 6.
  const std::string kana = "konnichiwa";
  EditState ime = field(kana, 0, 0);
  ime.composition = EditComposition{10, std::nullopt, 2, 6};
  testing::element_at(s, "root/ime").edit_state = std::move(ime);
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

}  // namespace
}  // namespace zarn
