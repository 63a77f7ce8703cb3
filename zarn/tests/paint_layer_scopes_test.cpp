#include <gtest/gtest.h>

#include <bit>

#include "zarn/src/native_surface/surface.h"
#include "zarn/src/runtime/paint/layer_scopes.h"
#include "zarn/tests/paint_tree.h"

namespace zarn::paint_layer_scopes_test {
namespace {

TEST(LayerScopes, RectEntersARoundedCornerOnlyPastItsCurve) {
  const CornerProbe round[] = {{{0, 0}, 1, 1, 10}};
  struct Case {
    Vec4 rect;
    bool entered;
  } round_cases[] = {
      {{0, 0, 5, 5}, true},      // the very corner lies outside the curve
      {{4, 4, 20, 20}, false},   // (4, 4) is inside the curve
      {{1, 3, 20, 20}, true},
      {{10, 0, 20, 20}, false},  // clear of the corner's square
  };
  for (const Case& c : round_cases) {
    EXPECT_EQ(rect_enters_rounded_corner(round, c.rect).has_value(), c.entered) << c.rect.x << "," << c.rect.y;
  }
  // A continuous corner reaches 1.52866483 radii along its edges, and counts its whole square.
  const CornerProbe continuous[] = {{{0, 0}, 1, 1, -10}};
  EXPECT_TRUE(rect_enters_rounded_corner(continuous, {12, 12, 30, 30}));
  EXPECT_FALSE(rect_enters_rounded_corner(continuous, {16, 0, 30, 30}));
  const CornerProbe square[] = {{{0, 0}, 1, 1, 0}};
  EXPECT_FALSE(rect_enters_rounded_corner(square, {0, 0, 5, 5}));

  // The four corners of a 100 × 50 box: the first one entered is named.
  const CornerProbe box[] = {{{0, 0}, 1, 1, 10}, {{100, 0}, -1, 1, 10}, {{100, 50}, -1, -1, 10}, {{0, 50}, 1, -1, 10}};
  EXPECT_FALSE(rect_enters_rounded_corner(box, {20, 10, 80, 40}));
  EXPECT_EQ(rect_enters_rounded_corner(box, {95, 45, 99, 49}), 2u);
}

TEST(LayerScopes, ARoundedClipTheRunningClipKeepsClearOfIsAPlainOne) {
  const RoundedClip rounded{{0, 0, 100, 100}, {10, 10, 10, 10}};
  struct Case {
    Vec4 running;
    bool plain;
    Vec4 after;
  } cases[] = {
      {kUnboundedClip, false, kUnboundedClip},
      {{20, 0, 80, 100}, true, {20, 0, 80, 100}},       // clear of the corners across
      {{0, 95, 100, 200}, false, {0, 95, 100, 200}},    // cuts through the bottom corners
      {{200, 200, 300, 300}, true, {200, 200, 100, 100}},  // nothing left
  };
  for (const Case& c : cases) {
    Vec4 running = c.running;
    EXPECT_EQ(simplify_rounded_clip(rounded, running), c.plain) << c.running.x;
    EXPECT_EQ(running, c.after) << c.running.x;
  }
  Vec4 running{12, 0, 88, 100};
  EXPECT_FALSE(simplify_rounded_clip({{0, 0, 100, 100}, {-10, -10, -10, -10}}, running));
}

TEST(LayerScopes, ClipRadiiAreScaledAndLimitedToHalfTheShorterSide) {
  EXPECT_EQ(clip_radii_of({4, 40, -3, 0}, 2, {0, 0, 100, 60}, false), (CornerRadii{8, 30, 0, 0}));
  EXPECT_EQ(clip_radii_of({4, 4, 4, 4}, 1, {0, 0, 100, 60}, true), (CornerRadii{-4, -4, -4, -4}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(clip_radii_of({nan, 0, 0, 0}, 1, {0, 0, 10, 40}, false)[0], 5);
}

TEST(LayerScopes, BackdropBlurRecordAndTheRadiusItReports) {
  InstanceStream s;
  ClipSet running;
  running.clip = {0, 0, 200, 200};
  const std::optional<RoundedClip> none;
  EXPECT_EQ(push_backdrop_blur(s, {10, 10, 110, 60}, {8, 8, 40, 8}, false, running, none, 12, 2, 1.5f), 25);
  ASSERT_EQ(s.instances.size(), 1u);
  const Instance& r = s.instances[0];
  EXPECT_EQ(r.rect, (Vec4{10, 10, 100, 50}));
  EXPECT_EQ(r.params, (Vec4{24, 13, 0, 2}));
  EXPECT_EQ(r.fill.w, 1);
  EXPECT_EQ(r.clip, running.clip);
  EXPECT_EQ(r.fade.w, 0u);
  // Inside a pending rounded clip that lies within the running clip: clipped by it, rounded.
  const std::optional<RoundedClip> pending = RoundedClip{{5, 5, 150, 150}, {6, 6, 6, 6}};
  EXPECT_EQ(push_backdrop_blur(s, {10, 10, 110, 60}, {8, 8, 8, 8}, true, running, pending, 12, 1, 0.5f), -8);
  EXPECT_EQ(s.instances[1].clip, pending->rect);
  EXPECT_EQ(s.instances[1].fade.w, std::bit_cast<uint32_t>(6.0f));
  EXPECT_EQ(s.instances[1].radii, (Vec4{-8, -8, -8, -8}));
}

PaintBuildState paint(const std::string& json) {
  Result<paint_test::PaintTree> t = paint_test::parse_paint_tree(json);
  EXPECT_TRUE(t.ok()) << (t ? "" : t.error());
  PaintBuildState state;
  if (t) paint_build(paint_test::paint_inputs(*t), state);
  return state;
}

TEST(LayerScopes, ATurnInsideARoundedClipCarriesThatClip) {
  // The rounded parent sticks out of the root's clip and opens a clip scope for it; the turn
  // then carries the parent's rounded corners, and the turned box inside has no clip of its own.
  const PaintBuildState s = paint(R"({"viewport": [200, 200], "root": {"key": "root", "rect": [0, 0, 100, 100],
      "clip": true, "children": [{"key": "p", "rect": [50, 50, 100, 100], "radius": 10, "clip": true,
      "background": [0, 0, 1, 1], "children": [
        {"key": "t", "rect": [10, 10, 30, 30], "rotation": 0.3, "background": [1, 0, 0, 1]}]}]}})");
  const auto& r = s.stream.instances;
  std::vector<InstanceKind> kinds;
  for (const Instance& i : r) kinds.push_back(instance_kind(i));
  using K = InstanceKind;
  ASSERT_EQ(kinds, (std::vector<K>{K::LayerBegin, K::Box, K::LayerBegin, K::Box, K::LayerEnd, K::LayerEnd}));
  EXPECT_EQ(r[0].clip, (Vec4{0, 0, 100, 100}));
  EXPECT_EQ(r[0].fade.w, 0u);
  EXPECT_EQ(r[1].fade.w, std::bit_cast<uint32_t>(10.0f));
  EXPECT_EQ(r[2].clip, (Vec4{50, 50, 150, 150}));
  EXPECT_EQ(r[2].fade.w, std::bit_cast<uint32_t>(10.0f));
  EXPECT_EQ(r[2].border.y, 0.3f);
  EXPECT_EQ(r[3].clip, kUnboundedClip);
  EXPECT_EQ(r[3].fade.w, 0u);
  ASSERT_EQ(s.clip_scopes.size(), 1u);
  EXPECT_EQ(s.clip_scopes[0].clip, (Vec4{50, 50, 100, 100}));
}

TEST(LayerScopes, ANestedRoundedClipOpensAScopeOnlyWhenItDiffers) {
  const std::string same = R"({"viewport": [200, 200], "root": {"key": "root", "rect": [0, 0, 200, 200],
      "children": [{"key": "p", "rect": [10, 10, 100, 100], "radius": 10, "clip": true, "children": [
        {"key": "c", "rect": [0, 0, 100, 100], "radius": 10, "clip": true, "background": [1, 0, 0, 1]}]}]}})";
  EXPECT_EQ(paint(same).stream.instances.size(), 1u);
  const std::string differs = R"({"viewport": [200, 200], "root": {"key": "root", "rect": [0, 0, 200, 200],
      "children": [{"key": "p", "rect": [10, 10, 100, 100], "radius": 10, "clip": true, "children": [
        {"key": "c", "rect": [0, 0, 100, 100], "radius": 20, "clip": true, "background": [1, 0, 0, 1]}]}]}})";
  const PaintBuildState s = paint(differs);
  ASSERT_EQ(s.stream.instances.size(), 3u);
  EXPECT_EQ(instance_kind(s.stream.instances[0]), InstanceKind::LayerBegin);
  EXPECT_EQ(s.stream.instances[0].fade.w, std::bit_cast<uint32_t>(10.0f));
  EXPECT_EQ(s.stream.instances[1].fade.w, std::bit_cast<uint32_t>(20.0f));
}

PaintBuildState paint_tree(const paint_test::PaintTree& t) {
  PaintBuildState state;
  paint_build(paint_test::paint_inputs(t), state);
  return state;
}

paint_test::PaintTree tree_of(const std::string& json) {
  Result<paint_test::PaintTree> t = paint_test::parse_paint_tree(json);
  EXPECT_TRUE(t.ok()) << (t ? "" : t.error());
  return t ? std::move(*t) : paint_test::PaintTree{};
}

uint32_t begins(const PaintBuildState& s) {
  uint32_t n = 0;
  for (const Instance& i : s.stream.instances) n += instance_kind(i) == InstanceKind::LayerBegin;
  return n;
}

// A text inside a rounded clip opens a layer of its own only when it carries pictures in its
// lines and its box runs into the clip's corners. (Its box and shadow keep the layer from
// dissolving: the fixture lays out no glyphs.)
TEST(LayerScopes, TextWithPicturesRunningIntoRoundedCornersGetsAGroupLayer) {
  struct Case {
    const char* name;
    const char* rect;
    bool picture;
    uint32_t layers;
  } cases[] = {
      {"picture_in_the_corner", "[0, 70, 100, 30]", true, 1},
      {"picture_clear_of_the_corners", "[20, 40, 60, 20]", true, 0},
      {"plain_text_in_the_corner", "[0, 70, 100, 30]", false, 0},
  };
  for (const Case& c : cases) {
    paint_test::PaintTree t = tree_of(std::string(R"({"viewport": [200, 200], "root": {"key": "root", "rect": [0, 0, 200, 200],
        "children": [{"key": "card", "rect": [10, 10, 100, 100], "radius": 16, "clip": true, "background": [0, 0, 1, 1],
          "children": [{"key": "line", "rect": )") + c.rect + R"(,
              "background": [1, 1, 1, 1], "shadows": [{"y": 2, "blur": 4, "color": [0, 0, 0, 0.5]}]}]}]}})");
    ASSERT_EQ(t.elements.size(), 3u);
    t.elements[2].text.mut().text = "\xEF\xBF\xBC a picture";
    if (c.picture) {
      InlineObject o;
      o.image = InlineImage{std::make_shared<const Pixels>(pixels_new()), 12, 0};
      o.end = 3;
      t.elements[2].text.mut().extras.mut().objects.push_back(std::move(o));
    }
    const PaintBuildState st = paint_tree(t);
    std::string kinds;
    for (const Instance& i : st.stream.instances) kinds += std::to_string(int(instance_kind(i))) + " ";
    EXPECT_EQ(begins(st), c.layers) << c.name << ": " << kinds;
  }
}

// A field whose edit state asks to be one layer gets a group layer at full opacity too; one
// that does not ask gets none. (Its box and shadow keep the layer from dissolving.)
TEST(LayerScopes, AFieldAskingForOneLayerGetsAGroupLayerWhateverItsOpacity) {
  for (const bool group : {true, false}) {
    paint_test::PaintTree t = tree_of(R"({"viewport": [200, 200], "root": {"key": "root", "rect": [0, 0, 200, 200],
        "children": [{"key": "field", "rect": [10, 10, 120, 30], "background": [1, 1, 1, 1],
          "shadows": [{"y": 2, "blur": 4, "color": [0, 0, 0, 0.5]}]}]}})");
    ASSERT_EQ(t.elements.size(), 2u);
    EditState edit;
    edit.group = group ? 1 : 0;
    t.elements[1].set_edit_state(Box<EditState>(std::move(edit)));
    EXPECT_EQ(begins(paint_tree(t)), group ? 1u : 0u) << (group ? "asked" : "not asked");
  }
}

// A video inside a group layer widens the layer's begin to the video's box cut to the clip.
TEST(LayerScopes, AVideoWidensTheLayersItSitsIn) {
  paint_test::PaintTree t = tree_of(R"({"viewport": [400, 200], "root": {"key": "root", "rect": [0, 0, 400, 200],
      "children": [{"key": "group", "rect": [10, 10, 100, 50], "opacity": 0.5, "background": [0, 0, 1, 1],
        "children": [{"key": "video", "rect": [0, 0, 300, 40], "background": [0, 0, 0, 1]},
                     {"key": "plain", "rect": [0, 0, 20, 20], "background": [1, 0, 0, 1]}]}]}})");
  ASSERT_EQ(t.elements.size(), 4u);
  const paint_test::PaintTree plain = tree_of(R"({"viewport": [400, 200], "root": {"key": "root", "rect": [0, 0, 400, 200],
      "children": [{"key": "group", "rect": [10, 10, 100, 50], "opacity": 0.5, "background": [0, 0, 1, 1],
        "children": [{"key": "video", "rect": [0, 0, 300, 40], "background": [0, 0, 0, 1]},
                     {"key": "plain", "rect": [0, 0, 20, 20], "background": [1, 0, 0, 1]}]}]}})");
  const PaintBuildState without = paint_tree(plain);
  ASSERT_GE(without.stream.instances.size(), 1u);
  ASSERT_EQ(instance_kind(without.stream.instances[0]), InstanceKind::LayerBegin);
  EXPECT_EQ(without.stream.instances[0].rect, (Vec4{10, 10, 100, 50}));

  t.elements[2].visual.decoration.mut().video = std::make_shared<NativeSurface>();
  const PaintBuildState with = paint_tree(t);
  ASSERT_EQ(instance_kind(with.stream.instances[0]), InstanceKind::LayerBegin);
  EXPECT_EQ(with.stream.instances[0].rect, (Vec4{10, 10, 300, 50}));
}

}  // namespace
}  // namespace zarn::paint_layer_scopes_test
