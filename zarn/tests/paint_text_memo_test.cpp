// A text's glyph instances kept from the last frame: painted through the content painter in
// lockstep with a painter that keeps nothing, each frame's stream, glyph count and atlas marks are
// the same whatever changed between the frames, and a frame that changed nothing the text reads
// draws it from what was kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zarn/src/text/atlas.h"
#include "zarn/tests/content_scene.h"

namespace zarn::paint_text_memo_test {
namespace {

using testing::ContentScene;

// The label sits at `at` in a box that clips it at `box_h`, shown at `opacity`.
std::string tree(const std::string& at = "0, 0", const std::string& box_h = "60", const std::string& opacity = "1") {
  return R"({"viewport": [320, 120], "scale": 1, "root": {"key": "root",
    "rect": [0, 0, 320, 120], "background": [1, 1, 1, 1], "children": [
      {"key": "box", "rect": [10, 10, 300, )" + box_h + R"(], "clip": true, "children": [
        {"key": "label", "rect": [)" + at + R"(, 280, 28], "padding": [6, 4, 6, 4], "opacity": )" + opacity + R"(}]},
      {"key": "other", "rect": [10, 80, 300, 28], "padding": [6, 4, 6, 4]}]}})";
}

TextContent label_text(std::string text) {
  TextContent t;
  t.text = std::move(text);
  t.base.size = 14;
  t.base.line_height = 20;
  t.color = {0.02f, 0.02f, 0.03f, 1};
  TextSpan s;
  s.start = 0;
  s.end = 4;
  s.color = TextColor{0.1f, 0.3f, 0.9f, 1};
  t.spans.push_back(s);
  return t;
}

ContentScene scene() {
  ContentScene s = testing::content_scene(tree());
  testing::set_text(s, "root/box/label", label_text("Terminal shown"));
  testing::set_text(s, "root/other", label_text("Another line of text"));
  return s;
}

ElementRecord& label_of(ContentScene& s) { return testing::element_at(s, "root/box/label"); }

// A new table and scene from `json`, as a commit makes them: each element keeps its text and the
// layout it had.
void retree(ContentScene& s, const std::string& json) {
  ContentScene next = testing::content_scene(json);
  for (ElementRecord& r : next.tree.elements) {
    const ElementRecord& was = testing::element_at(s, r.key_path);
    r.text = was.text;
    r.text_layout = was.text_layout;
  }
  s.tree = std::move(next.tree);
}

std::vector<uint32_t> frame_areas(const ContentScene& s) {
  std::vector<uint32_t> out;
  for (uint64_t i = 0; i < atlas_page_count(s.text.glyphs.atlas); ++i)
    out.push_back(atlas_page(s.text.glyphs.atlas, i).frame_area);
  return out;
}

struct Case {
  const char* name;
  std::function<void(ContentScene&)> change;
  bool label_kept;  // the label is drawn from what the last frame kept
};

TEST(TextGlyphMemo, FramesMatchAPainterThatKeepsNothing) {
  const Case cases[] = {
      {"nothing", [](ContentScene&) {}, true},
      {"text colour", [](ContentScene& s) { label_of(s).text.mut().color = {0.8f, 0.1f, 0.1f, 1}; }, false},
      {"span colour", [](ContentScene& s) { label_of(s).text.mut().spans[0].color = TextColor{0, 0.6f, 0, 1}; }, false},
      {"new text", [](ContentScene& s) { testing::set_text(s, "root/box/label", label_text("Terminal hidden")); }, false},
      {"a new table", [](ContentScene& s) { retree(s, tree()); }, true},
      {"moved a pixel", [](ContentScene& s) { retree(s, tree("1, 0")); }, false},
      {"moved a fraction", [](ContentScene& s) { retree(s, tree("0.3, 0.6")); }, false},
      {"clipped", [](ContentScene& s) { retree(s, tree("0, 0", "20")); }, false},
      {"faded", [](ContentScene& s) { retree(s, tree("0, 0", "60", "0.5")); }, false},
      {"an atlas page released", [](ContentScene& s) { atlas_release_page(s.text.glyphs.atlas, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentScene kept = scene(), fresh = scene();
    const uint64_t label = label_of(kept).node_id;
    // The stream each painter drew, and where they differ.
    auto frame = [&](double now) {
      fresh.content.text_memos.entries.clear();
      const std::vector<Instance>& a = testing::paint_scene(kept, now);
      const std::vector<Instance>& b = testing::paint_scene(fresh, now);
      EXPECT_EQ(kept.paint.glyph_count, fresh.paint.glyph_count);
      EXPECT_EQ(frame_areas(kept), frame_areas(fresh));
      std::vector<size_t> differ;
      EXPECT_EQ(a.size(), b.size());
      for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(Instance)) != 0) differ.push_back(i);
      }
      return differ;
    };
    // The first frame writes the glyphs to the atlas; the second draws them from it.
    EXPECT_TRUE(frame(0).empty());
    EXPECT_TRUE(frame(1.0 / 60).empty());
    // What was kept for the label is marked: a frame that draws from it shows the mark.
    const auto it = kept.content.text_memos.entries.find(label);
    ASSERT_NE(it, kept.content.text_memos.entries.end());
    ASSERT_FALSE(it->second.instances.empty());
    it->second.instances[0].rect.x += 1000;
    c.change(kept);
    c.change(fresh);
    const std::vector<size_t> differ = frame(2.0 / 60);
    if (c.label_kept) {
      ASSERT_EQ(differ.size(), 1u);
      EXPECT_EQ(kept.paint.stream.instances[differ[0]].rect.x, fresh.paint.stream.instances[differ[0]].rect.x + 1000);
    } else {
      EXPECT_TRUE(differ.empty());
    }
  }
}

// A glyph a full atlas found no room for is asked for again the next frame, as a painter that
// keeps nothing asks: what the text drew without it is not kept.
TEST(TextGlyphMemo, AGlyphAFullAtlasRefusedIsTriedAgain) {
  ContentScene kept = scene(), fresh = scene();
  // Every page full and busy enough that a frame's start releases none of them.
  auto busy = [](ContentScene& s) {
    GlyphAtlas& a = s.text.glyphs.atlas;
    while (a.extra.size() < kAtlasMaxExtraPages) {
      a.extra.emplace_back();
      a.extra.back().pixels.assign(kAtlasPageBytes, 0);
    }
    for (uint64_t i = 0; i < atlas_page_count(a); ++i) {
      AtlasPage& p = atlas_page(a, i);
      p.y = kAtlasPageSide - 2;
      p.shelf_height = 1;
      p.frame_area = uint64_t(1) << 22;
    }
  };
  // The painter that keeps nothing forgets what it drew before each frame.
  auto paint = [&](ContentScene& s, double now, uint32_t pinned) {
    if (&s == &fresh) fresh.content.text_memos.entries.clear();
    return testing::paint_scene(s, now, pinned);
  };
  // Two frames settle the painters; the new text's glyphs then find every page held.
  for (ContentScene* s : {&kept, &fresh}) {
    paint(*s, 0, 0);
    paint(*s, 1.0 / 60, 0);
    testing::set_text(*s, "root/box/label", label_text("QXZJ"));
    busy(*s);
    paint(*s, 2.0 / 60, 0xff);
    EXPECT_EQ(s->paint.glyph_count, 17u) << "the other line's glyphs only";
    busy(*s);
  }
  // The next frame may take a page of the last one for the glyphs.
  const std::vector<Instance> a = paint(kept, 3.0 / 60, 0);
  const std::vector<Instance> b = paint(fresh, 3.0 / 60, 0);
  EXPECT_EQ(fresh.paint.glyph_count, 21u);
  EXPECT_EQ(kept.paint.glyph_count, fresh.paint.glyph_count);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Instance)), 0);
}

}  // namespace
}  // namespace zarn::paint_text_memo_test
