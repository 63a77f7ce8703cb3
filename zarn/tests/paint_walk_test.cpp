/*
 * Builds small element trees from JSON, runs them through the paint build and checks the records,
 * regions and per-element tables it leaves. Most tests go through one helper, which parses the
 * tree, derives the build's inputs, lets a callback change either of them, then builds. The
 * callback covers what these trees set outside the JSON: flags, focus, scrolling, flights, anchors
 * and drawn content. Whatever the inputs point to must outlive the callback, because the build
 * runs after it returns. One test compares whole streams with stored files, and the last group
 * calls the text field clip directly on a hand-made record.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/tick.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/native_surface/surface.h"
#include "zarn/src/runtime/input/focus_paint.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/tests/paint_tree.h"
#include "text_engine/src/line/layout.h"
#include "zarn/src/runtime/paint/text_field_clip.h"

namespace zarn::paint_walk_test {
namespace {

using paint_test::PaintTree;
using K = InstanceKind;

// The tree stays beside the state because the per-element tables are indexed by an element's place
// in `tree.elements`, which the tests look up by key path.
struct Painted {
  PaintTree tree;
  PaintBuildState state;
  const std::vector<Instance>& records() const { return state.stream.instances; }
};

using Tweak = std::function<void(PaintTree&, PaintInputs&)>;

// A tree that fails to parse marks the test as failed and yields an empty stream, since
// ADD_FAILURE does not stop the caller.
Painted paint(const std::string& json, const Tweak& tweak = {}) {
  Result<PaintTree> t = paint_test::parse_paint_tree(json);
  if (!t) {
    ADD_FAILURE() << t.error();
    Painted none;
    // The returned tree still gets a scene, so its scene pointer is not null.
    none.tree.scene = std::make_unique<motion::MotionScene>();
    return none;
  }
  // The tree moves to its final place before the inputs are made, as they refer to it. The tweak
  // comes after that, so it can override inputs and edit elements in place, and both reach the
  // build.
  Painted p{std::move(*t), {}};
  PaintInputs in = paint_test::paint_inputs(p.tree);
  if (tweak) tweak(p.tree, in);
  paint_build(in, p.state);
  return p;
}

// Scope begins and ends are records too, so comparing this list checks nesting, order and count
// together.
std::vector<K> kinds(const Painted& p) {
  std::vector<K> out;
  for (const Instance& r : p.records()) out.push_back(instance_kind(r));
  return out;
}

// A 200 × 200 window with a white root and the given children.
std::string window_of(const std::string& children, float scale = 1) {
  // The root's white box is record 0, so the first child's records start at index 1. The root's
  // key makes the children's paths "root/e" and the like.
  return R"({"viewport": [200, 200], "scale": )" + std::to_string(scale) +
         R"(, "root": {"key": "root", "rect": [0, 0, 200, 200], "background": [1, 1, 1, 1], "children": [)" +
         children + "]}}";
}

// Returns the first element whose full key path matches. A missing path fails the test and gives
// 0, the root's index.
uint32_t index_of(const PaintTree& t, const std::string& path) {
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    if (t.elements[i].key_path == path) return i;
  }
  ADD_FAILURE() << "no element " << path;
  return 0;
}

// The build must cope with no elements at all, and then with elements that have no scene node. The
// same state serves both calls.
TEST(PaintWalk, EmptyTreesPaintNothing) {
  PaintBuildState state;
  motion::MotionScene scene;
  PaintInputs in;
  in.scene = &scene;
  EXPECT_FALSE(paint_build(in, state));
  EXPECT_TRUE(state.stream.instances.empty());
  // Records without scene nodes are not painted either.
  std::vector<ElementRecord> table(3);
  // A chain of three: element 0 is the root, 1 its child and 2 its grandchild.
  table[1].parent = 0;
  table[2].parent = 1;
  in.elements = table;
  EXPECT_FALSE(paint_build(in, state));
  EXPECT_TRUE(state.stream.instances.empty());
  // The table still has an entry for each element, painted or not, so it can be indexed by
  // element.
  EXPECT_EQ(state.painted_nodes.size(), 3u);
}

// The stream of small trees, record for record and bit for bit.
TEST(PaintWalk, StreamsMatchTheirGoldens) {
  const std::string dir = std::string(TEST_SOURCE_DIR) + "/tests/data/paint/";
  // Setting the variable at all turns updating on, even to an empty value.
  const bool update = std::getenv("ZARN_UPDATE_GOLDENS") != nullptr;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Goldens share the directory and the .json extension with the trees, so they are told apart
    // by ".stream." in the name. For example, card.json is a tree and card.stream.json its golden.
    if (entry.path().extension() != ".json" || name.find(".stream.") != std::string::npos) continue;
    ++seen;
    Result<PaintTree> tree = paint_test::read_paint_tree(entry.path().string());
    ASSERT_TRUE(tree.ok()) << name << ": " << tree.error();
    PaintBuildState state;
    paint_build(paint_test::paint_inputs(*tree), state);
    // The device size is cut to whole pixels: a 100.5 px viewport at scale 1.25 gives 125.
    const std::string got = paint_test::stream_json(state.stream, uint32_t(tree->viewport_w * tree->scale),
                                                    uint32_t(tree->viewport_h * tree->scale), tree->clear);
    const std::string golden = dir + entry.path().stem().string() + ".stream.json";
    if (update) {
      std::ofstream(golden, std::ios::binary) << got;
      // When updating, the stream is written and nothing is compared.
      continue;
    }
    // Read and written as binary, so line endings are not translated and the comparison is byte
    // for byte.
    std::ifstream f(golden, std::ios::binary);
    ASSERT_TRUE(f) << "no golden " << golden << " (ZARN_UPDATE_GOLDENS=1 writes it)";
    std::stringstream want;
    want << f.rdbuf();
    EXPECT_EQ(got, want.str()) << name;
  }
  // Without this, a directory with no trees in it would pass.
  EXPECT_GT(seen, 0);
}

TEST(PaintWalk, ScopesCloseWhenTheSubtreeThatOpenedThemEnds) {
  // The card sticks out of the window's clip, clips its rounded content and is half transparent:
  // a clip scope and a group scope, both closed by its next sibling, innermost first.
  const Painted p = paint(R"({"viewport": [100, 100], "root": {"key": "root", "rect": [0, 0, 100, 100],
      "clip": true, "background": [1, 1, 1, 1], "children": [
        {"key": "card", "rect": [-20, 10, 100, 80], "radius": 10, "clip": true, "opacity": 0.5,
         "background": [0, 0, 1, 1], "children": [
           {"key": "a", "rect": [0, 0, 50, 20], "background": [1, 0, 0, 1]},
           {"key": "b", "rect": [0, 60, 100, 20], "background": [0, 1, 0, 1]}]},
        {"key": "next", "rect": [0, 95, 100, 5], "background": [0, 0, 0, 1]}]}})");
  // After the root's box come the clip scope, the group scope, the card and its two children, then
  // both ends, and last the sibling.
  EXPECT_EQ(kinds(p), (std::vector<K>{K::Box, K::LayerBegin, K::LayerBegin, K::Box, K::Box, K::Box, K::LayerEnd,
                                      K::LayerEnd, K::Box}));
  const auto& r = p.records();
  EXPECT_EQ(r[1].fill.w, 1.0f);
  // A clip holds edges (x0, y0, x1, y1), while a record's rect holds a corner and a size.
  EXPECT_EQ(r[1].clip, (Vec4{0, 0, 100, 100}));
  // Inside the group the records carry full opacity; the card's children clip themselves to its
  // rounded corners.
  const uint32_t rounded = pack_clip_radii({-20, 10, 80, 90}, {10, 10, 10, 10});
  // The card is 100 × 80 at (-20, 10), so its edges are -20, 10, 80, 90. The left edge is not cut
  // to the window's 0 here, as the outer scope carries that clip.
  EXPECT_EQ(r[2].fill.w, 0.5f);
  EXPECT_EQ(r[2].clip, (Vec4{-20, 10, 80, 90}));
  EXPECT_EQ(r[3].fill, (Vec4{0, 0, 1, 1}));
  for (int i : {4, 5}) {
    EXPECT_EQ(r[i].clip, (Vec4{-20, 10, 80, 90})) << i;
    EXPECT_EQ(r[i].fade.w, rounded) << i;
  }
  // The sibling comes after both ends and must not inherit the card's rounded corners.
  EXPECT_EQ(r[8].fade.w, 0u);
}

TEST(PaintWalk, AVideoInsideARoundedClipIsRoundedWithTheRest) {
  const std::string tree = R"({"viewport": [100, 100], "root": {"key": "root", "rect": [0, 0, 100, 100],
      "children": [
        {"key": "card", "rect": [10, 10, 80, 80], "radius": 10, "clip": true, "background": [0, 0, 1, 1],
         "children": [{"key": "v", "rect": [0, 0, 80, 40]}]},
        {"key": "loose", "rect": [0, 92, 40, 8]}]}})";
  // The JSON form has no key for a video, so the surfaces are attached to the parsed elements.
  const Painted p = paint(tree, [](PaintTree& t, PaintInputs&) {
    for (const char* key : {"root/card/v", "root/loose"})
      t.elements[index_of(t, key)].visual.decoration.mut().video = std::make_shared<NativeSurface>();
  });
  const std::vector<VideoSurfaceDraw>& videos = p.state.stream.videos;
  ASSERT_EQ(videos.size(), 2u);
  EXPECT_EQ(videos[0].fade.w, pack_clip_radii(videos[0].clip, {10, 10, 10, 10}));
  // Rules out that the line above holds just because both sides are zero.
  EXPECT_NE(videos[0].fade.w, 0u);
  EXPECT_EQ(videos[1].fade.w, 0u) << "outside the card nothing rounds it";
}

TEST(PaintWalk, DetachedElementClosesEveryScopeAndReopensItsAncestorsClips) {
  const std::string tree = R"({"viewport": [100, 100], "root": {"key": "root", "rect": [0, 0, 100, 100],
      "children": [
        {"key": "card", "rect": [10, 10, 80, 80], "radius": 10, "clip": true, "opacity": 0.5,
         "background": [0, 0, 1, 1], "children": [
           {"key": "a", "rect": [0, 0, 50, 20], "background": [1, 0, 0, 1]},
           {"key": "pop", "rect": [0, 40, 80, 20], "background": [0, 1, 0, 1]}]}]}})";
  const Painted p = paint(tree, [](PaintTree& t, PaintInputs&) {
    // The flag is set on the parsed element, which is still a child of the card in the tree.
    t.elements[index_of(t, "root/card/pop")].tail_flags |= kTailDetached;
  });
  // The group closes before the detached element; its ancestor's rounded clip opens again.
  EXPECT_EQ(kinds(p), (std::vector<K>{K::LayerBegin, K::Box, K::Box, K::LayerEnd, K::LayerBegin, K::Box,
                                      K::LayerEnd}));
  const auto& r = p.records();
  // The root has no background, so record 0 is the card's group and record 4 the scope opened
  // again for the detached element. That scope has the card's box and rounding but an alpha of 1,
  // not the card's 0.5: it brings back the clip without the group.
  EXPECT_EQ(r[4].rect, (Vec4{10, 10, 80, 80}));
  EXPECT_EQ(r[4].fade.w, pack_clip_radii({10, 10, 90, 90}, {10, 10, 10, 10}));
  EXPECT_EQ(r[4].fill.w, 1.0f);
}

TEST(PaintWalk, AScaleWithinOneHundredThousandthOfOneLeavesTheChildrenUnscaled) {
  for (float s : {1.000005f, 1.0001f}) {
    // std::to_string writes six decimals, just enough for 1.000005 to reach the tree as something
    // other than 1.
    const Painted p = paint(window_of(R"({"key": "p", "rect": [20, 20, 100, 100], "scale": )" + std::to_string(s) +
                                      R"(, "children": [{"key": "c", "rect": [10, 10, 20, 20]}]})"));
    const float child = p.state.scales[index_of(p.tree, "root/p/c")];
    if (s < 1.00001f) {
      // Compared exactly: 1.000005 is within 0.00001 of 1 and must become 1 itself, while 1.0001
      // must come through unchanged.
      EXPECT_EQ(child, 1.0f);
    } else {
      EXPECT_EQ(child, s);
    }
  }
}

TEST(PaintWalk, ARecentScaleChangeMovesAndAsksForFrames) {
  Result<PaintTree> t = paint_test::parse_paint_tree(window_of(R"({"key": "p", "rect": [20, 20, 100, 100], "scale": 1.2})"));
  ASSERT_TRUE(t.ok());
  PaintBuildState state;
  const uint32_t e = index_of(*t, "root/p");
  // Each call paints one frame into the same state, which is how the build can tell that the scale
  // differs from the last frame's. A new state per call would make each frame a first sight.
  auto frame = [&](double time, float scale) {
    t->elements[e].set_scale(scale);
    PaintInputs in = paint_test::paint_inputs(*t);
    in.frame_time = time;
    paint_build(in, state);
    return std::pair{state.request_frame, state.states[e].motion_state};
  };
  EXPECT_EQ(frame(0.0, 1.2f), std::pair(false, kMotionStill));  // first seen: no change
  // The change is seen at 0.016 s. At 0.1 s, 0.084 s later, it still counts as scaling and asks
  // for another frame; at 0.117 s, 0.101 s later, it is over and the requests stop.
  EXPECT_EQ(frame(0.016, 1.5f), std::pair(true, kMotionScaling));
  EXPECT_EQ(frame(0.1, 1.5f), std::pair(true, kMotionScaling));
  EXPECT_EQ(frame(0.117, 1.5f), std::pair(false, kMotionStill));
}

TEST(PaintWalk, PaintedSizeWithinAThirtySecondOfThePixelIsTheLaidOutSize) {
  // One sixty-fourth (0.015625) lies below the limit of 1/32 (0.03125) and one sixteenth (0.0625)
  // above it. Both survive the six decimals of std::to_string exactly.
  for (float off : {1.0f / 64, 1.0f / 16}) {
    const Painted p = paint(window_of(R"({"key": "e", "rect": [10, 10, )" + std::to_string(40 + off) + R"(, 20]})"),
                            [](PaintTree& t, PaintInputs&) {
                              const uint32_t e = index_of(t, "root/e");
                              // The parsed width was 40 + off. Changing the record's laid-out
                              // width to 40 afterwards leaves the two apart by exactly `off`.
                              t.elements[e].rect[2] = 40;
                              t.elements[e].tail_flags |= kTailNotUpright;  // kept off the pixel grid
                            });
    const float w = p.state.bounds[index_of(p.tree, "root/e")].z;
    // The smaller difference must vanish entirely and the larger one must be kept whole, so there
    // is no rounding in between.
    EXPECT_EQ(w, off < 0.03f ? 40.0f : 40 + off) << off;
  }
}

TEST(PaintWalk, VisibleReachesTwoPixelsPastTheClip) {
  // The root's clip ends at x = 100, so the limit is 102: an element starting at 102.5 is out, one
  // at 101.25 is in.
  for (float x : {102.5f, 101.25f}) {
    const Painted p = paint(R"({"viewport": [200, 100], "root": {"key": "root", "rect": [0, 0, 100, 100],
        "clip": true, "children": [{"key": "e", "rect": [)" + std::to_string(x) + R"(, 10, 10, 10],
        "background": [0, 0, 0, 1]}]}})");
    const bool visible = p.state.visible[index_of(p.tree, "root/e")];
    EXPECT_EQ(visible, x < 102) << x;
    // The root has no background, so a single record can come only from the element. It is still
    // written at 101.25, although the element lies wholly outside the clip.
    EXPECT_EQ(p.records().size(), visible ? 1u : 0u);
  }
}

TEST(PaintWalk, OnlyARealAngleTurnsAnElement) {
  struct Case {
    float angle;
    bool flying;
    // The number of clip scopes expected. Zero, a denormal and 1e-6 count as upright, 1e-5 already
    // opens a scope, and an element in flight opens none even at 0.5.
    size_t scopes;
  } cases[] = {{0, false, 0}, {1e-40f, false, 0}, {1e-6f, false, 0}, {1e-5f, false, 1}, {0.5f, true, 0}};
  for (const Case& c : cases) {
    const Painted p = paint(window_of(R"({"key": "e", "rect": [10, 10, 40, 40], "background": [0, 0, 0, 1]})"),
                            [&](PaintTree& t, PaintInputs& in) {
                              const motion::NodeId id{t.elements[index_of(t, "root/e")].node_id};
                              // The angle goes to the scene node itself, and the scene is
                              // resampled before the build runs.
                              motion::prop_set_f32(*t.scene, id, motion::PropId::Rotation, motion::ValueKind::Rotation,
                                                   c.angle);
                              motion::scene_resample(*t.scene);
                              // Static because the inputs are still used after this callback
                              // returns. It is filled again for each case, as the node belongs to
                              // a newly parsed tree.
                              static std::vector<uint64_t> flights;
                              flights = {motion::raw(id)};
                              if (c.flying) in.flights = flights;
                            });
    EXPECT_EQ(p.state.clip_scopes.size(), c.scopes) << c.angle;
    if (c.scopes == 1) {
      EXPECT_EQ(kinds(p), (std::vector<K>{K::Box, K::LayerBegin, K::Box, K::LayerEnd}));
      // The scope's record carries the angle in border.y and the pivot from border.z on: 10 + 40 /
      // 2 = 30.
      EXPECT_EQ(p.records()[1].border.y, c.angle);
      EXPECT_EQ(p.records()[1].border.z, 30);  // turned about its centre
    }
  }
}

TEST(PaintWalk, HoverTintFoldsIntoTheFillUnlessAGradientIsDrawn) {
  // The object is left open so that each use can add keys before closing it.
  const std::string hovered = R"({"key": "e", "rect": [10, 10, 40, 40], "background": [1, 1, 1, 1], "hover": 0.5,
      "border": {"width": 0, "hover": [0, 0, 0, 0.2]})";
  const Painted flat = paint(window_of(hovered + "}"));
  ASSERT_EQ(flat.records().size(), 2u);
  // Black with alpha 0.2 at half hover gives a tint of alpha 0.1, which over white leaves a grey
  // of 0.9.
  const Vec4 tint = premultiply_color({0, 0, 0, 0.2f}, false, 0.5f);
  EXPECT_EQ(flat.records()[1].fill, source_over(tint, {1, 1, 1, 1}));
  const Painted media = paint(window_of(hovered + R"(, "gradient": [[1, 0, 0, 1], [0, 0, 1, 1]]})"));
  // With a gradient the tint needs a box of its own on top. Folded into the fill, it would lie
  // under the gradient and be covered by it.
  EXPECT_EQ(kinds(media), (std::vector<K>{K::Box, K::Box, K::VerticalGradientBox, K::Box}));
  EXPECT_EQ(media.records()[3].fill, tint);
}

TEST(PaintWalk, FocusTintsAndWhatFocusHides) {
  const std::string tree = window_of(R"({"key": "e", "rect": [10, 10, 40, 40], "background": [1, 1, 1, 1],
      "hover": 1, "border": {"width": 0, "hover": [0, 0, 1, 0.5]},
      "shadows": [{"y": 2, "blur": 4, "color": [0, 0, 0, 0.5]}]})");
  struct Case {
    // `focused` makes the element the current focus, `visible` says whether focus is shown, and
    // `hides` sets the decoration's hide_interaction_while_focused.
    bool focused, visible, hides;
    // Three records are the root, the shadow and the box; two mean that the shadow was dropped.
    size_t records;
    Vec4 tint;  // over the white fill
  } cases[] = {
      {false, false, false, 3, premultiply_color({0, 0, 1, 0.5f}, false, 1)},
      {true, true, false, 3, source_over(premultiply_color({0, 0, 1, 0.5f}, false, 1),
                                         premultiply_color({1, 0, 0, 0.25f}, false, 1))},
      {true, false, false, 3, premultiply_color({0, 0, 1, 0.5f}, false, 1)},  // no ring: no focus tint
      {true, true, true, 2, premultiply_color({1, 0, 0, 0.25f}, false, 1)},    // nor hover, nor shadow
  };
  for (const Case& c : cases) {
    // Lives through the paint call below, as the inputs hold its address.
    FocusState focus;
    if (c.focused) focus.current = Focused{"root/e", std::nullopt, 0};
    focus.visible = c.visible;
    const Painted p = paint(tree, [&](PaintTree& t, PaintInputs& in) {
      Decoration& d = t.elements[index_of(t, "root/e")].visual.decoration.mut();
      d.focused_color = Color{1, 0, 0, 0.25f};
      d.hide_interaction_while_focused = c.hides ? 1 : 0;
      in.focus = &focus;
    });
    ASSERT_EQ(p.records().size(), c.records) << c.focused << c.visible << c.hides;
    // The tint is expected inside the box's fill, not in a record of its own. Where both tints
    // apply, hover lies over focus, because source_over takes the upper colour first.
    EXPECT_EQ(p.records().back().fill, source_over(c.tint, {1, 1, 1, 1})) << c.focused << c.visible << c.hides;
  }
}

TEST(PaintWalk, BorderRecordsByColourAndStyle) {
  // `more` follows the border's value directly, so it has to begin with a comma.
  auto box_of = [](const std::string& border, const std::string& more = "") {
    return paint(window_of(R"({"key": "e", "rect": [10, 10, 150, 150], "radius": 8,
        "background": [1, 1, 1, 1], "border": )" + border + more + "}"));
  };
  // A border with its own bottom colour is two-coloured even when both colours agree.
  EXPECT_EQ(instance_kind(box_of(R"({"width": 1, "color": [0, 0, 0, 1]})").records()[1]), K::Box);
  const Painted two = box_of(R"({"width": 1, "color": [0, 0, 0, 1], "bottom": [0, 0, 0, 1]})");
  EXPECT_EQ(instance_kind(two.records()[1]), K::VerticalGradientBox);
  // For a two-coloured border, uv holds the bottom colour.
  EXPECT_EQ(two.records()[1].uv, (Vec4{0, 0, 0, 1}));
  // Per-side widths go to uv, snapped.
  const Painted sides = box_of(R"({"width": 1, "color": [0, 0, 0, 1], "widths": [0.3, 1.99, 1.98, 2]})");
  // The order is top, right, bottom, left. A width of 0.3 is raised to one pixel so that a thin
  // side does not vanish, 1.98 drops to 1, and 1.99 is near enough to 2 to count as 2.
  EXPECT_EQ(sides.records()[1].uv, (Vec4{1, 2, 1, 2}));
  // Dashed: the box has no ring; the dashes follow the inset shadows.
  const Painted dashed = box_of(R"({"width": 2, "color": [0, 0, 0, 1], "dashed": [4, 2, 1]})",
                                R"(, "shadows": [{"blur": 4, "color": [0, 0, 0, 0.5], "inset": true}])");
  EXPECT_EQ(kinds(dashed), (std::vector<K>{K::Box, K::Box, K::InsetShadow, K::DashedBorder}));
  // params.x is the ring's width. It must be 0 here, or a solid ring would show between the
  // dashes.
  EXPECT_EQ(dashed.records()[1].params.x, 0);
  // The dash, gap and phase, in that order.
  EXPECT_EQ(dashed.records()[3].uv, (Vec4{4, 2, 1, 0}));
  // An inset shadow goes between the fill and the ring; an opaque rounded ring pulls the fill in.
  const Painted inset = box_of(R"({"width": 4, "color": [0, 0, 0, 1]})",
                               R"(, "shadows": [{"y": 2, "blur": 4, "color": [0, 0, 0, 0.5], "inset": true}])");
  EXPECT_EQ(kinds(inset), (std::vector<K>{K::Box, K::Box, K::InsetShadow, K::Box, K::Box, K::Box, K::Box}));
  const auto& r = inset.records();
  // The box is 150 px at (10, 10) with a 4 px border. The fill is pulled in by half the border, 2
  // px a side, which gives 12 and 146 and keeps its edge under the ring.
  EXPECT_EQ(r[1].rect, (Vec4{12, 12, 146, 146}));
  EXPECT_EQ(r[1].params.x, 0);
  // The shadow's box is pulled in by the whole border: 10 + 4 = 14 and 150 - 8 = 142. Its corners
  // shrink with it, from 8 to 4.
  EXPECT_EQ(r[2].rect, (Vec4{14, 14, 142, 142}));  // the padding box
  EXPECT_EQ(r[2].radii, (Vec4{4, 4, 4, 4}));
  // The bands have no fill, so they cannot paint over the shadow drawn before them.
  for (int i : {3, 4, 5, 6}) {
    EXPECT_EQ(r[i].fill, Vec4{});  // the ring in four bands
    EXPECT_LT(r[i].uv.z, 0);
  }
}

TEST(PaintWalk, OpacityFoldsIntoASinglePaintedThingAndGroupsChildren) {
  const Painted alone = paint(window_of(R"({"key": "e", "rect": [10, 10, 40, 40], "opacity": 0.5,
      "background": [1, 0, 0, 1]})"));
  ASSERT_EQ(kinds(alone), (std::vector<K>{K::Box, K::Box}));
  // With nothing but its own box to paint, the element needs no scope. The fill is premultiplied,
  // so red and alpha both become 0.5.
  EXPECT_EQ(alone.records()[1].fill, (Vec4{0.5f, 0, 0, 0.5f}));
  EXPECT_EQ(alone.records()[1].params.w, 0.5f);

  const Painted parent = paint(window_of(R"({"key": "e", "rect": [10, 10, 40, 40], "opacity": 0.5,
      "background": [1, 0, 0, 1], "children": [{"key": "c", "rect": [5, 5, 10, 10], "background": [0, 0, 1, 1]}]})"));
  // With a child the opacity moves to a scope around both boxes, and the child's fill stays at
  // full strength. Folding it into each box would let the parent show through the child.
  EXPECT_EQ(kinds(parent), (std::vector<K>{K::Box, K::LayerBegin, K::Box, K::Box, K::LayerEnd}));
  EXPECT_EQ(parent.records()[1].fill.w, 0.5f);
  EXPECT_EQ(parent.records()[3].fill, (Vec4{0, 0, 1, 1}));

  const Painted faint = paint(window_of(R"({"key": "e", "rect": [10, 10, 40, 40], "opacity": 0.0005,
      "background": [1, 0, 0, 1], "children": [{"key": "c", "rect": [5, 5, 10, 10], "background": [0, 0, 1, 1]}]})"));
  // At 0.0005 the whole subtree is skipped: no scope is opened and the child is not painted, which
  // leaves the root's box.
  EXPECT_EQ(kinds(faint), (std::vector<K>{K::Box}));

  const Painted blurred = paint(window_of(R"({"key": "e", "rect": [10, 10, 40, 40], "blur": 100,
      "background": [1, 0, 0, 1], "children": [{"key": "c", "rect": [5, 5, 10, 10], "background": [0, 0, 1, 1]}]})"));
  ASSERT_EQ(instance_kind(blurred.records()[1]), K::LayerBegin);
  // A blur of 100 is cut to 64.
  EXPECT_EQ(blurred.records()[1].params.z, 64);
}

TEST(PaintWalk, AtMostFourBackdropBlursAFrame) {
  std::string children;
  for (int i = 0; i < 6; ++i) {
    if (!children.empty()) children += ",";
    // The second of six is too faint to draw, so there are five candidates for four places.
    const float opacity = i == 1 ? 0.0005f : 1.0f;
    children += R"({"key": "b)" + std::to_string(i) + R"(", "rect": [)" + std::to_string(i * 30) +
                R"(, 10, 20, 20], "backdrop": [8, )" + std::to_string(opacity) + "]}";
  }
  const Painted p = paint(window_of(children));
  std::vector<float> blurred;
  for (const Instance& r : p.records()) {
    // The boxes stand 30 px apart, so a record's x tells which element it came from: 60 is the
    // third and 150 would be the sixth.
    if (instance_kind(r) == K::BackdropBlurRegion) blurred.push_back(r.rect.x);
  }
  // The faint one neither draws nor counts; the sixth is one too many.
  EXPECT_EQ(blurred, (std::vector<float>{0, 60, 90, 120}));
  EXPECT_EQ(p.records()[1].params, (Vec4{8, 13, 0, 1}));
}

TEST(PaintWalk, RoundedClipRadiiAreLimitedByEachRecordsClip) {
  const Painted p = paint(window_of(R"({"key": "p", "rect": [10, 10, 10, 40], "radius": 12, "clip": true,
      "children": [{"key": "c", "rect": [0, 0, 10, 40], "background": [0, 0, 0, 1]}]})"));
  // The last record is the child's box, which carries its parent's rounded clip.
  const Instance& r = p.records().back();
  EXPECT_EQ(r.clip, (Vec4{10, 10, 20, 50}));
  // The clip is 10 px wide, so the radius of 12 is cut to half of that, 5. In this case the packed
  // value is simply the bits of that float.
  EXPECT_EQ(r.fade.w, std::bit_cast<uint32_t>(5.0f));
}

TEST(PaintWalk, SpringIdsFollowEveryRecordAndEveryScopeEnd) {
  const Painted p = paint(window_of(R"({"key": "e", "rect": [10, 10, 40, 40], "opacity": 0.5,
      "background": [1, 0, 0, 1], "children": [{"key": "c", "rect": [5, 5, 10, 10], "background": [0, 0, 1, 1]}]})"),
                          [](PaintTree&, PaintInputs& in) {
                            // One id for each element, by index: 7 for the root, 8 for the element
                            // and 9 for its child. Static so that it outlives the callback.
                            static const std::vector<uint32_t> ids = {7, 8, 9};
                            in.gpu_springs = true;
                            in.spring_ids = ids;
                          });
  // The records are the root's box, the scope's begin, the element's box, the child's box and the
  // scope's end. The end takes the id of the element that opened the scope, 8, and not that of the
  // child painted just before it.
  EXPECT_EQ(p.state.stream.spring_ids, (std::vector<uint32_t>{7, 8, 8, 9, 8}));
}

TEST(PaintWalk, ContentFollowsTheBoxAndIsFinishedWithIt) {
  // Declared outside the callback because the inputs keep its address until the build is done.
  ContentPaint content;
  const Painted p = paint(window_of(R"({"key": "p", "rect": [10, 10, 100, 60], "radius": 12, "clip": true,
      "children": [{"key": "t", "rect": [4, 8, 50, 20], "padding": [2, 3, 0, 0], "background": [0, 0, 0, 1]}]})"),
                          [&](PaintTree& t, PaintInputs& in) {
                            // A 10 × 10 square drawn in the child's content box.
                            VectorPath square;
                            square.shapes.push_back(FilledPolygon{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 0, 1, 1}});
                            t.elements[index_of(t, "root/p/t")].visual.decoration.mut().path =
                                Rc<VectorPath>::make(std::move(square));
                            // The content painter has to work on the same elements and scene as
                            // the build, and these exist only once the tree is parsed.
                            content.elements = t.elements;
                            content.scene = t.scene.get();
                            in.content = &content;
                          });
  // The square becomes two triangles. They come after the element's own box, so the drawing lies
  // on top of its background.
  ASSERT_EQ(kinds(p), (std::vector<K>{K::Box, K::Box, K::Triangle, K::Triangle}));
  // The square starts at the content box (the element at 14, 18 inside its padding of 2, 3).
  float x0 = 1e9f, y0 = 1e9f;
  // Takes the smallest of the corners stored in the radii field over both triangles, since either
  // one could hold the square's first corner.
  for (size_t i = 2; i < 4; ++i) {
    x0 = std::min(x0, p.records()[i].radii.x);
    y0 = std::min(y0, p.records()[i].radii.y);
  }
  EXPECT_EQ(x0, 16);
  // 18 + 3 = 21 down, as 14 + 2 = 16 across.
  EXPECT_EQ(y0, 21);
  // The content follows its box and takes the rounded corners of the clip it is in.
  EXPECT_EQ(p.records()[2].fade.w, p.records()[1].fade.w);
  EXPECT_EQ(p.records()[3].clip, p.records()[1].clip);
  // Makes sure that the rounding compared above is there at all, and not zero on both records.
  EXPECT_NE(p.records()[2].fade.w, 0u);
}

// A 10 × 10 square drawn in the child's own units, or in a 10-unit view box stretched over its
// 50 × 20 box from the box's corner (padding or not).
TEST(PaintWalk, AViewBoxStretchesTheDrawingOverTheWholeBox) {
  // Without a view box the square starts inside the padding and keeps its size, 16 to 26 across.
  // With one, 10 units span 50 px across and 20 px down, so it runs from 14 to 64 and from 18 to
  // 38.
  struct Case {
    std::optional<ViewBox> view_box;
    Vec4 drawn;  // x0, y0, x1, y1 of the triangles
  } cases[] = {
      {std::nullopt, {16, 21, 26, 31}},
      {ViewBox{10, 10}, {14, 18, 64, 38}},
  };
  for (const Case& c : cases) {
    ContentPaint content;
    const Painted p = paint(window_of(R"({"key": "p", "rect": [10, 10, 100, 60],
        "children": [{"key": "t", "rect": [4, 8, 50, 20], "padding": [2, 3, 0, 0]}]})"),
                            [&](PaintTree& t, PaintInputs& in) {
                              VectorPath square;
                              square.shapes.push_back(
                                  FilledPolygon{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 0, 1, 1}});
                              square.view_box = c.view_box;
                              t.elements[index_of(t, "root/p/t")].visual.decoration.mut().path =
                                  Rc<VectorPath>::make(std::move(square));
                              content.elements = t.elements;
                              content.scene = t.scene.get();
                              in.content = &content;
                            });
    // Starts inside out, so the first triangle sets all four edges. If no triangle was drawn it
    // stays that way and the comparison fails.
    Vec4 drawn{1e9f, 1e9f, -1e9f, -1e9f};
    for (const Instance& r : p.records()) {
      if (instance_kind(r) != K::Triangle) continue;
      drawn = {std::min(drawn.x, r.rect.x), std::min(drawn.y, r.rect.y), std::max(drawn.z, r.rect.x + r.rect.z),
               std::max(drawn.w, r.rect.y + r.rect.w)};
    }
    EXPECT_EQ(drawn, c.drawn) << c.view_box.has_value();
  }
}

// The ring record an element draws: the standard one when it is the frame's ring element, else
// its focus style's while it shows that focus, else its outline; one ring at most.
TEST(PaintWalk, TheRingIsTheStandardOneElseTheFocusStylesElseTheOutline) {
  // The last two numbers are the width and the gap. This ring reaches 2 + 3 = 5 px out from the
  // box at 10, giving 5 and 40 + 10 = 50. The outline reaches 1 px, giving 9 and 42.
  const Outline own{{0, 1, 0, 1}, 2, 3};
  const Outline outline{{1, 0, 0, 1}, 1, 0};
  struct Case {
    const char* what;
    uint8_t marks;
    bool has_outline;
    std::optional<Vec4> rect;  // of the ring record
    float width = 0;
  } cases[] = {
      {"standard", kFocusMarkRing | kFocusMarkOwnRing, true, Vec4{7, 7, 46, 46}, 3},
      {"own", kFocusMarkOwnRing, true, Vec4{5, 5, 50, 50}, 2},
      {"outline", 0, true, Vec4{9, 9, 42, 42}, 1},
      {"none", 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // The marks are indexed by element, so the root comes first and has none.
    const std::vector<uint8_t> marks = {0, c.marks};
    const Painted p = paint(window_of(R"({"key": "e", "rect": [10, 10, 40, 40]})"), [&](PaintTree& t, PaintInputs& in) {
      Decoration& d = t.elements[index_of(t, "root/e")].visual.decoration.mut();
      d.focus_ring = own;
      if (c.has_outline) d.motion.outline = outline;
      in.focus_marks = marks;
    });
    std::vector<const Instance*> rings;
    // A ring is told from other boxes by having a border width but no fill. The element has no
    // background and the root's box is white, so neither is taken for one.
    for (const Instance& r : p.records())
      if (instance_kind(r) == K::Box && r.params.x > 0 && r.fill == Vec4{0, 0, 0, 0}) rings.push_back(&r);
    ASSERT_EQ(rings.size(), c.rect ? 1u : 0u) << c.what;
    if (!c.rect) continue;
    EXPECT_EQ(rings[0]->rect, *c.rect) << c.what;
    EXPECT_EQ(rings[0]->params.x, c.width) << c.what;
  }
}

TEST(PaintWalk, PaintOrderIsFollowedOnlyWhenLayersMakeItMatter) {
  for (float opacity : {1.0f, 0.5f}) {
    const Painted p = paint(window_of(R"({"key": "p", "rect": [0, 0, 100, 100], "opacity": )" + std::to_string(opacity) +
                                      R"(, "children": [
          {"key": "a", "rect": [0, 0, 10, 10], "background": [1, 0, 0, 1]},
          {"key": "b", "rect": [20, 0, 10, 10], "background": [0, 0, 1, 1]}]})"),
                            [](PaintTree&, PaintInputs& in) {
                              // By element index this is the root, the parent, then b before a.
                              static const std::vector<uint32_t> order = {0, 1, 3, 2};
                              in.paint_order = order;
                            });
    std::vector<float> xs;
    for (const Instance& r : p.records()) {
      // Both small boxes are 10 px wide, which keeps the root's box out of the list.
      if (instance_kind(r) == K::Box && r.rect.z == 10) xs.push_back(r.rect.x);
    }
    // Inside the translucent parent b comes first as the order says. When the parent is opaque the
    // order is passed over and the tree's own is kept.
    EXPECT_EQ(xs, opacity < 1 ? (std::vector<float>{20, 0}) : (std::vector<float>{0, 20})) << opacity;
  }
}

TEST(PaintWalk, OwnClipInsetsNarrowTheElementAndItsChildren) {
  const Painted p = paint(window_of(R"({"key": "p", "rect": [10, 10, 100, 100], "mask": [5, 0, 20, 10],
      "background": [0, 0, 0, 1], "children": [{"key": "c", "rect": [0, 0, 100, 100], "background": [1, 0, 0, 1]}]})"));
  const auto& r = p.records();
  ASSERT_EQ(r.size(), 3u);
  // The insets are left, top, right, bottom, and the box's edges are 10 and 110. That leaves 10 +
  // 5 = 15, 10 + 0 = 10, 110 - 20 = 90 and 110 - 10 = 100.
  EXPECT_EQ(r[1].clip, (Vec4{15, 10, 90, 100}));
  EXPECT_EQ(r[2].clip, (Vec4{15, 10, 90, 100}));
}

TEST(PaintWalk, AnAnchoredElementIsPaintedBesideWhereItsAnchorIsPainted) {
  const std::string tree = window_of(R"({"key": "btn", "rect": [100, 30, 80, 20], "background": [0, 0, 0, 1]},
      {"key": "menu", "rect": [10, 100, 60, 30], "background": [1, 0, 0, 1]})");
  // The second key matches no element in the tree.
  for (const char* key : {"btn", "nothing"}) {
    const Painted p = paint(tree, [&](PaintTree& t, PaintInputs&) {
      AnchorSpec spec;
      spec.anchor_key = key;
      spec.gap = 4;
      spec.side = AnchorSide::kBelow;
      spec.align = AnchorAlign::kEnd;
      t.elements[index_of(t, "root/menu")].semantics.mut().anchor = spec;
    });
    // Below the anchor's painted box, its end edges lined up; without an anchor where laid out.
    const Vec4 want = std::string(key) == "btn" ? Vec4{120, 54, 60, 30} : Vec4{10, 100, 60, 30};
    EXPECT_EQ(p.records().back().rect, want) << key;
  }
}

TEST(PaintWalk, DeviceScaleSnapsOnDevicePixels) {
  const Painted p = paint(window_of(R"({"key": "e", "rect": [10.3, 10.2, 40.5, 20], "background": [0, 0, 0, 1],
      "border": {"width": 0.3, "color": [1, 0, 0, 1]}})", 2));
  const Instance& r = p.records()[1];
  // At scale 2 the corner (20.6, 20.4) snaps to (21, 20), and the size becomes 81 × 40.
  EXPECT_EQ(r.rect, (Vec4{21, 20, 81, 40}));
  // The border of 0.3 is 0.6 device pixels and is drawn as a whole one.
  EXPECT_EQ(r.params.x, 1);
}

}  // namespace
}  // namespace zarn::paint_walk_test

namespace zarn::paint_walk_test {
namespace {

TEST(PaintWalk, HitRegionsSkipFadedElementsAndIgnoreTheirOwnScale) {
  const Painted p = paint(window_of(R"({"key": "a", "rect": [10, 10, 40, 20], "scale": 0.9, "background": [1, 0, 0, 1]},
      {"key": "b", "rect": [60, 10, 40, 20], "opacity": 0, "background": [1, 0, 0, 1]},
      {"key": "c", "rect": [110, 10, 40, 20], "background": [1, 0, 0, 1]})"),
                          [](PaintTree& t, PaintInputs&) {
                            for (ElementRecord& r : t.elements) {
                              // The root becomes focusable as well, which is why it has a region;
                              // "c" stays plain and gets none.
                              if (r.key_path != "root/c") r.rare.mut().focus.mut().focusable = 1;
                            }
                          });
  const uint32_t a = index_of(p.tree, "root/a");
  ASSERT_EQ(p.state.hit_regions.size(), 2u) << "the faded and the plain elements are out of reach";
  // The root is painted first, so its region comes before that of the element on top of it.
  EXPECT_EQ(p.state.hit_regions[0].node_id, p.tree.elements[index_of(p.tree, "root")].node_id);
  const HitRegion& r = p.state.hit_regions[1];
  EXPECT_EQ(r.node_id, p.tree.elements[a].node_id);
  // Drawn at 0.9 about its centre, pressable where it was laid out.
  EXPECT_LT(p.state.bounds[a].z, 37.0f);
  EXPECT_NEAR(r.rect.x0, 10, 0.25);
  EXPECT_NEAR(r.rect.y0, 10, 0.25);
  EXPECT_NEAR(r.rect.x1, 50, 0.25);
  EXPECT_NEAR(r.rect.y1, 30, 0.25);
}

TEST(PaintWalk, ACacheLayerIsClaimedOnlyWhileNothingInsideItScrolls) {
  const std::string tree = window_of(R"({"key": "card", "rect": [10, 10, 80, 60], "background": [0, 0, 1, 1],
      "children": [{"key": "list", "rect": [5, 5, 40, 40], "background": [1, 0, 0, 1]}]})");
  struct Case {
    const char* name;
    std::function<void(ScrollState&)> move;
    bool claimed;
  } cases[] = {
      {"still", nullptr, true},
      {"a spring on its way", [](ScrollState& s) {
         // A running spring counts as scrolling while its position differs from its target.
         s.offset_motion.running = true;
         s.offset_motion.axis.target = 30;
       }, false},
      {"a spring that arrived", [](ScrollState& s) {
         // Still marked as running, but already at its target, so it must not keep the layer from
         // being claimed.
         s.offset_motion.running = true;
         s.offset_motion.axis.position = s.offset_motion.axis.target = 30;
       }, true},
      {"a fling", [](ScrollState& s) { s.mode.kind = scroll_mode::Fling{400}; }, false},
      {"a sideways fling", [](ScrollState& s) { s.x_fling_velocity = -300; }, false},
  };
  for (const Case& c : cases) {
    ScrollRuntime scroll;
    const Painted p = paint(tree, [&](PaintTree& t, PaintInputs& in) {
      t.elements[index_of(t, "root/card")].tail_flags |= kTailCacheLayer;
      // Scroll states are keyed by node id. The one that moves belongs to the list inside the
      // card, not to the card that asks for the layer.
      ScrollState& s = scroll.states[t.elements[index_of(t, "root/card/list")].node_id];
      s = scroll_state_new(0, false, 40, 40);
      if (c.move) c.move(s);
      in.scroll = &scroll;
    });
    EXPECT_EQ(p.state.cache_claims, c.claimed ? 1u : 0u) << c.name;
    ASSERT_EQ(p.state.cache_dynamic.size(), p.tree.elements.size()) << c.name;
    // The table marks the card itself when something inside it scrolls, so a refused claim can be
    // traced to its element.
    EXPECT_EQ(p.state.cache_dynamic[index_of(p.tree, "root/card")], c.claimed ? 0 : 1) << c.name;
  }
}

}  // namespace
}  // namespace zarn::paint_walk_test

// A one-line field's glyph clip: text that fits widens the content box to hold it; text that
// runs past the box keeps the box and fades out at the edges past which it lies, at most the
// box's width.
namespace zarn::test::paint_text_field_clip_test {
namespace {

// A field 100 × 20 at (10, 10) with 4 px of padding left and right, its text `text_width` wide.
ElementRecord field(float text_width, bool rtl = false, uint8_t align = 0) {
  // The record is made by hand, with no tree or scene. With 4 px insets on both sides, the content
  // box runs from 14 to 106 and is 92 px wide.
  ElementRecord r;
  r.rect[0] = 10;
  r.rect[1] = 10;
  r.rect[2] = 100;
  r.rect[3] = 20;
  r.set_insets(4, 0, 4, 0);
  TextContent& t = r.text.mut();
  t.base.size = 10;
  // Carries the text's alignment; 2 is the end-aligned case below.
  t.wrap_c = align;
  EditState e;
  e.single_line = true;
  r.set_edit_state(Box<EditState>(std::move(e)));
  // The layout is given its width and base direction directly and no text is shaped, so a case can
  // name an exact width.
  text_engine::TextLayout l;
  l.width = text_width;
  l.base_rtl = rtl ? 1 : 0;
  r.text_layout = ElementTextLayout(TextLayout::make(std::move(l)));
  return r;
}

// The same field given as edges, not as a corner and a size.
constexpr Vec4 kBox{10, 10, 110, 30};

TEST(TextFieldClip, FadesTheEdgesTextRunsPast) {
  struct Case {
    const char* name;
    float width;
    bool rtl;
    uint8_t align;
    // How far the text is scrolled. Text of 300 in a box of 92 can move by 208, which is the value
    // of the case scrolled to its end.
    float scrolled;
    TextFieldClipTag tag;
    // The edges that must fade. Text that starts at the left hides its overflow on the right;
    // end-aligned or right-to-left text hides it on the left. Half way along, both sides hide
    // some.
    bool left, right;
  };
  const Case cases[] = {
      {"fits", 50, false, 0, 0, TextFieldClipTag::Fits, false, false},
      {"overflows unscrolled", 300, false, 0, 0, TextFieldClipTag::Overflows, false, true},
      {"scrolled to its end", 300, false, 0, 208, TextFieldClipTag::Overflows, true, false},
      {"scrolled half way", 300, false, 0, 100, TextFieldClipTag::Overflows, true, true},
      {"aligned to the end", 300, false, 2, 0, TextFieldClipTag::Overflows, true, false},
      {"right to left", 300, true, 0, 0, TextFieldClipTag::Overflows, true, false},
  };
  for (const Case& c : cases) {
    const TextFieldClip f = text_field_clip(field(c.width, c.rtl, c.align), kBox, 1, 1, kUnboundedClip, c.scrolled);
    EXPECT_EQ(f.tag, c.tag) << c.name;
    EXPECT_EQ(f.fade_left, c.left) << c.name;
    EXPECT_EQ(f.fade_right, c.right) << c.name;
    if (c.tag == TextFieldClipTag::Overflows) {
      // The font size of 10 times 1.5 gives 15.
      EXPECT_FLOAT_EQ(f.fade, 15) << c.name << ": font size × fade factor";
      EXPECT_FLOAT_EQ(f.clip.x, 14) << c.name;
      EXPECT_FLOAT_EQ(f.clip.z, 106) << c.name;
    }
  }
}

TEST(TextFieldClip, TextThatFitsWidensTheBoxAndTheRunningClipStillCuts) {
  // 92.4 px of text in a 92 px box is within the tolerance: the box's end edge moves out to it.
  TextFieldClip f = text_field_clip(field(92.4f), kBox, 1, 1, kUnboundedClip, 0);
  EXPECT_EQ(f.tag, TextFieldClipTag::Fits);
  // The content box starts at 14, and 14 + 92.4 = 106.4.
  EXPECT_FLOAT_EQ(f.content.z, 106.4f);
  f = text_field_clip(field(300), kBox, 1, 2, Vec4{0, 0, 50, 100}, 0);
  // The content box would end at 106, past the running clip's right edge of 50.
  EXPECT_FLOAT_EQ(f.clip.z, 50) << "the running clip cuts the content box";
  // The same 10 × 1.5 as before, doubled by the device scale of 2.
  EXPECT_FLOAT_EQ(f.fade, 30) << "device pixels";
  // A fade wider than the box is cut to it.
  ElementRecord big = field(3000);
  // A size of 100 asks for a fade of 150, more than the 92 px of the box.
  big.text.mut().base.size = 100;
  EXPECT_FLOAT_EQ(text_field_clip(big, kBox, 1, 1, kUnboundedClip, 0).fade, 92);
  ElementRecord plain = field(300);
  // Replaces the edit state with one not marked as single-line. Text that overflows is then left
  // without the field's clip.
  plain.set_edit_state(Box<EditState>());
  EXPECT_EQ(text_field_clip(plain, kBox, 1, 1, kUnboundedClip, 0).tag, TextFieldClipTag::NotAField);
}

}  // namespace
}  // namespace zarn::test::paint_text_field_clip_test
