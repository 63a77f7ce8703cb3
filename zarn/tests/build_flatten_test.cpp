// Flatten through the full build: key paths, stable ids across builds, inherited values and the
// layout adjustments a parent implies.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>

#include <string>
#include <vector>

#include "build_fixture.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/flatten.h"

namespace zarn::build_flatten_test {
namespace {

using test::Harness;
using test::keyed;
using test::sized;

// Keeps the table's order, so a comparison checks where each record sits as well as how it is
// named.
std::vector<std::string> paths(const std::vector<ElementRecord>& t) {
  std::vector<std::string> out;
  for (const ElementRecord& r : t) out.push_back(r.key_path);
  return out;
}

// A path is the parent's path, a slash, and the element's key or, without one, "#" and its
// position among all siblings. Keyed siblings count too: the unkeyed element after "a" is
// "app/#1", not "app/#0".
TEST(Flatten, KeyPathsNameKeysAndPositions) {
  // The shared children of a memo node count first.
  El memo = el_memo_root(el_children(El{}, {El{}, keyed(El{}, "s")}), 7);
  // Added after the two shared children, which hold positions 0 and 1, so its path ends in "#2"
  // although the sibling before it shows its key instead of a number.
  memo = el_child(std::move(memo), El{});
  // Clears this one bit and leaves the others. The complement is computed as an int, hence the
  // cast back to 16 bits.
  memo.flags &= uint16_t(~kElExtendedMemo);
  Harness h([&] {
    El root = keyed(El{}, "app");
    return el_children(std::move(root), {keyed(El{}, "a"), El{}, memo});
  });
  h.commit();
  EXPECT_EQ(paths(h.table), (std::vector<std::string>{"app", "app/a", "app/#1", "app/#2", "app/#2/#0",
                                                      "app/#2/s", "app/#2/#2"}));
  EXPECT_FALSE(h.table[0].parent);
  // Parents are indexes into the same table: record 4 is "app/#2/#0" and record 3 is "app/#2".
  EXPECT_EQ(h.table[4].parent, 3u);
  EXPECT_EQ(h.table[0].spring_duration(), 0.3f);
  EXPECT_EQ(h.table[0].spring_bounce(), 0.0f);

  // A root without a key is named by position like any other element, with no slash in front.
  Harness bare([] { return El{}; });
  bare.commit();
  EXPECT_EQ(paths(bare.table), (std::vector<std::string>{"#0"}));
}

// The view reads `keys` by reference at every build, so assigning a new list before a commit is
// all it takes to change the tree.
TEST(Flatten, StableIdsFollowKeyPathsAcrossBuilds) {
  std::vector<std::string> keys = {"a", "b", "c"};
  Harness h([&] {
    std::vector<El> kids;
    for (const std::string& k : keys) kids.push_back(keyed(El{}, k));
    return el_children(keyed(El{}, "root"), std::move(kids));
  });
  h.commit();
  // Looked up in the path map, which gives 0 for an unknown path. The ids are kept in locals
  // because the later turns are compared with them.
  const uint64_t a = h.id("root/a"), b = h.id("root/b"), c = h.id("root/c");
  ASSERT_NE(a, b);

  // The same tree again: every record takes over the previous record's path string.
  BuildOutput same = h.build();
  // One pair for each of the four records: the root and its three children.
  EXPECT_EQ(same.key_path_pairs.size(), 4u);
  // The build took strings out of the current table, so it is installed before another one starts
  // from that table.
  runtime_install_build(h.rt, std::move(same));

  // Swapped siblings keep their own ids, not their positions'.
  keys = {"c", "a", "b"};
  h.commit();
  EXPECT_EQ(h.table[1].key_path, "root/c");
  EXPECT_EQ(h.table[1].node_id, c);
  EXPECT_EQ(h.table[2].node_id, a);
  EXPECT_EQ(h.table[3].node_id, b);

  // A new key takes the counter's next value; a key seen in an earlier frame gets its id back.
  const uint64_t next = h.rt.ids.next;
  // "b" and "c" leave the table here but not the path map. That is why the turn after this one
  // finds their old ids and the counter stays at next + 1.
  keys = {"a", "d"};
  h.commit();
  EXPECT_EQ(h.find("root/d")->node_id, next);
  EXPECT_EQ(h.rt.ids.next, next + 1);
  keys = {"a", "b", "c", "d"};
  h.commit();
  EXPECT_EQ(h.find("root/b")->node_id, b);
  EXPECT_EQ(h.find("root/c")->node_id, c);
  EXPECT_EQ(h.rt.ids.next, next + 1) << "ids are never handed out twice";

  // Every id of the table is distinct.
  std::unordered_set<uint64_t> seen;
  // insert() reports false in `second` when the id was already in the set, so a duplicate fails at
  // the record that repeats it.
  for (const ElementRecord& r : h.table) EXPECT_TRUE(seen.insert(r.node_id).second);
}

TEST(Flatten, APathOneByteAwayFromThePreviousRecordsTakesNotItsId) {
  // Every length around the compared words' sizes, the differing byte at every place.
  std::string key;
  // The key is read by reference: the loops below rewrite it between builds of the same harness.
  Harness h([&] { return el_child(keyed(El{}, "r"), keyed(El{}, key)); });
  for (size_t len = 1; len <= 20; ++len) {
    for (size_t at = 0; at < len; ++at) {
      // Every round starts again from a key of only 'k', committed so that the previous table
      // holds exactly the path that the altered one is compared with. For length 3 and byte 1,
      // "r/kkk" is followed by "r/kxk".
      key = std::string(len, 'k');
      h.commit();
      const uint64_t before = h.id("r/" + key);
      BuildOutput same = h.build();
      EXPECT_EQ(same.key_path_pairs.size(), 2u) << "the same paths move, length " << len;
      // This build only proves that equal paths are taken over. It is discarded rather than
      // installed, and the altered build below then starts from the table committed at the top of
      // the round.
      build_output_discard(h.rt, std::move(same));
      key[at] = 'x';
      BuildOutput out = h.build();
      // Only the root's path "r" still matches. A second pair would mean that the comparison
      // missed the changed byte and gave the child the old record's string.
      EXPECT_EQ(out.key_path_pairs.size(), 1u) << "length " << len << ", byte " << at;
      EXPECT_NE(out.elements[1].node_id, before) << "length " << len << ", byte " << at;
      runtime_install_build(h.rt, std::move(out));
    }
  }
}

// Unkeyed children take the previous records at their positions without their paths being
// compared where the record sits unmoved under the parent's previous record: every build's
// records must hold the paths they were built at and the ids those paths name, also after a
// memoised item moved to another place or a keyed sibling took a position's place.
TEST(Flatten, UnkeyedChildrenTakeTheIdsTheirPathsName) {
  // With both strings empty this is a plain unkeyed row. A set memo name wins: the view then
  // ignores the key.
  struct Kid {
    std::string key;   // empty: unkeyed
    std::string memo;  // set: a memoised unkeyed item of that name
  };
  // `builds` and `paths` run in parallel: entry n of `paths` is the whole table expected after
  // entry n of `builds`, in pre-order.
  struct Case {
    const char* what;
    std::vector<std::vector<Kid>> builds;
    std::vector<std::vector<std::string>> paths;  // each build's table
  };
  // In the second case "list/kk" and "list/#0" have the same length, so the length cannot tell
  // them apart. In the third the key "#1" spells the very path of an unkeyed second child, so the
  // keyed and the unkeyed row must get the same id in turn.
  const std::vector<Case> cases = {
      {"a memoised item moved down, then an unkeyed element at its old place",
       {{{"", "a"}, {"", "b"}}, {{"", "b"}}, {{"k", ""}, {"", ""}}},
       {{"list", "list/#0", "list/#0/#0", "list/#1", "list/#1/#0"},
        {"list", "list/#0", "list/#0/#0"},
        {"list", "list/k", "list/k/#0", "list/#1", "list/#1/#0"}}},
      {"a keyed sibling takes the first place, its path as long as the position's",
       {{{"", ""}, {"", ""}}, {{"kk", ""}, {"", ""}}, {{"", ""}, {"", ""}}},
       {{"list", "list/#0", "list/#0/#0", "list/#1", "list/#1/#0"},
        {"list", "list/kk", "list/kk/#0", "list/#1", "list/#1/#0"},
        {"list", "list/#0", "list/#0/#0", "list/#1", "list/#1/#0"}}},
      {"a key that reads as a position, and back",
       {{{"", ""}, {"#1", ""}}, {{"", ""}, {"", ""}}, {{"", ""}, {"#1", ""}}},
       {{"list", "list/#0", "list/#0/#0", "list/#1", "list/#1/#0"},
        {"list", "list/#0", "list/#0/#0", "list/#1", "list/#1/#0"},
        {"list", "list/#0", "list/#0/#0", "list/#1", "list/#1/#0"}}},
      {"fewer, then more unkeyed children",
       {{{"", ""}, {"", ""}, {"", ""}}, {{"", ""}}, {{"", ""}, {"", ""}, {"", ""}}},
       {{"list", "list/#0", "list/#0/#0", "list/#1", "list/#1/#0", "list/#2", "list/#2/#0"},
        {"list", "list/#0", "list/#0/#0"},
        {"list", "list/#0", "list/#0/#0", "list/#1", "list/#1/#0", "list/#2", "list/#2/#0"}}},
  };
  for (const Case& c : cases) {
    // Shared between the view and the loop below: the loop's counter is what selects the children
    // of the next build, so it must be declared before the harness and captured by reference.
    size_t at = 0;
    Harness h([&] {
      std::vector<El> kids;
      for (const Kid& k : c.builds[at]) {
        if (!k.memo.empty()) {
          const std::string name = k.memo;
          // The arguments depend on the name alone, not on the position, so an item that moves is
          // asked for in the same way at its new place. The closure holds its own copy of the
          // name.
          kids.push_back(memo_view(std::hash<std::string>{}(name), 0,
                                   [name] { return el_child(El{}, text_from_str(name)); }));
          continue;
        }
        El row = el_child(El{}, text_from_str("row"));
        if (!k.key.empty()) row.key = k.key;
        kids.push_back(std::move(row));
      }
      return el_children(keyed(El{}, "list"), std::move(kids));
    });
    for (at = 0; at < c.builds.size(); ++at) {
      h.commit();
      EXPECT_EQ(paths(h.table), c.paths[at]) << c.what << ", build " << at;
      // Checks the id against the path map, not against the previous build. A record that wrongly
      // took the id of whatever sat at its position before would have the right path here but
      // another path's id.
      for (const ElementRecord& r : h.table)
        EXPECT_EQ(r.node_id, h.id(r.key_path)) << c.what << ", build " << at << ", " << r.key_path;
    }
  }
}

// The opposite of the plain rebuild above: a record with an edit state leaves the previous
// record's string in place and copies it, so the previous record can still be found by its path
// while the new build exists.
TEST(Flatten, RecordsWithEditStatesCopyTheirPathButKeepTheirId) {
  Harness h([] {
    El field = keyed(El{}, "field");
    field.props.mut().edit_state = Box<EditState>(EditState{});
    return el_child(keyed(El{}, "form"), std::move(field));
  });
  h.commit();
  const uint64_t id = h.id("form/field");
  // Built but not installed, so `h.rt.elements` is still the previous table when its path is
  // checked at the end.
  BuildOutput out = h.build();
  EXPECT_EQ(out.key_path_pairs.size(), 1u) << "only the form's string moves";
  EXPECT_EQ(out.elements[1].node_id, id);
  EXPECT_TRUE(out.elements[1].edit_state());
  EXPECT_EQ(h.rt.elements[1].key_path, "form/field") << "the previous record keeps its path";
}

// A text set to follow its content decides by its letters and falls back to its parent when it has
// none. "abc" stays left-to-right under a right-to-left parent, while "123" has only digits and
// comes out as the parent is, in both directions.
TEST(Flatten, DirectionAndMirroring) {
  struct Case {
    const char* text;
    uint8_t parent_rtl;
    uint8_t rtl;
  };
  for (Case c : {Case{"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 0, 1}, Case{"123", 1, 1}, Case{"123", 0, 0},
                 Case{"abc", 1, 0}}) {
    Harness h([&] {
      El parent;
      // In the direction bits, 1 is left-to-right and 2 is right-to-left.
      parent.flags |= uint16_t((c.parent_rtl ? 2 : 1) << kElDirectionShift);
      El t = text_from_str(c.text);
      // 3 leaves the direction to the text. The record still counts as having its direction set,
      // whichever way it is resolved.
      t.flags |= uint16_t(3 << kElDirectionShift);
      return el_child(std::move(parent), std::move(t));
    });
    h.commit();
    EXPECT_EQ(h.table[1].rtl, c.rtl) << c.text;
    EXPECT_EQ(h.table[1].direction_set, 1) << c.text;
  }

  // Per-corner radii swap pairwise under right-to-left; a uniform radius stays.
  Harness h([] {
    El e;
    e.flags |= uint16_t(2 << kElDirectionShift);
    // NaN as the uniform radius says that the four radii in the border apply. The second element
    // has a real number there, so it has nothing to swap.
    e.visual.corner_radius = std::numeric_limits<float>::quiet_NaN();
    Border& b = e.visual.border.mut();
    const float r[4] = {1, 2, 3, 4};
    std::copy(r, r + 4, b.radii);
    El u;
    u.flags |= uint16_t(2 << kElDirectionShift);
    u.visual.corner_radius = 5;
    return el_children(El{}, {std::move(e), std::move(u)});
  });
  h.commit();
  const Border* b = h.table[1].visual.border.get();
  ASSERT_TRUE(b);
  // Entries 0 and 1 change places, and so do 2 and 3: {1, 2, 3, 4} becomes {2, 1, 4, 3}.
  EXPECT_EQ(std::vector<float>(b->radii, b->radii + 4), (std::vector<float>{2, 1, 4, 3}));
  EXPECT_EQ(h.table[2].visual.corner_radius, 5.0f);

  // The decoration mirrors too: an angled gradient turns the other way, per-corner clip radii
  // swap pairwise.
  Harness d([] {
    El e;
    e.flags |= uint16_t(2 << kElDirectionShift);
    Decoration& deco = e.visual.decoration.mut();
    deco.stop_gradient = StopGradient{};
    deco.stop_gradient->kind = 1;
    deco.stop_gradient->geometry[0] = 0.5f;
    deco.clip_radii = std::array<float, 4>{1, 2, 3, 4};
    return el_child(El{}, std::move(e));
  });
  d.commit();
  const Decoration* m = d.table[1].visual.decoration.get();
  ASSERT_TRUE(m && m->stop_gradient && m->clip_radii);
  EXPECT_EQ(m->stop_gradient->geometry[0], -0.5f);
  EXPECT_EQ(*m->clip_radii, (std::array<float, 4>{2, 1, 4, 3}));
}

TEST(Flatten, BorderWidthsSnapToDevicePixels) {
  struct Case {
    float width, scale, expect;
  };
  for (Case c : {Case{0.5f, 2, 0.5f}, Case{0.3f, 2, 0.5f}, Case{0.7f, 1, 1.0f}, Case{2.4f, 1, 2.0f}}) {
    Harness h([&] {
      El e;
      e.visual.border.mut().width = c.width;
      e.visual.decoration.mut().border_in_layout = 1;
      return el_child(El{}, std::move(e));
    });
    // The scale belongs to the request, so it has to be set before the commit that reads it.
    h.req.scale = c.scale;
    h.commit();
    // A node's style may be stored in compact form, so it is expanded before single fields are
    // read.
    const layout::FullStyle f = layout::expand_layout_style(h.rt.layout.nodes[h.table[1].layout_node].style);
    EXPECT_EQ(f.border.left.value, c.expect) << c.width << " at " << c.scale;
    EXPECT_EQ(f.border.top.value, c.expect);
  }
  // Per-side widths are what paint draws: the layout makes room for each side.
  {
    Harness p([&] {
      El e;
      e.visual.border.mut().width = 1;
      Decoration& d = e.visual.decoration.mut();
      d.border_in_layout = 1;
      // The order is top, right, bottom, left. The uniform width of 1 set above would give the
      // same number on all sides, so 2, 3 and 4 can only come from here.
      d.border_widths = std::array<float, 4>{1, 2, 3, 4};
      return el_child(El{}, std::move(e));
    });
    p.commit();
    const layout::FullStyle f = layout::expand_layout_style(p.rt.layout.nodes[p.table[1].layout_node].style);
    EXPECT_EQ(f.border.top.value, 1.0f);
    EXPECT_EQ(f.border.right.value, 2.0f);
    EXPECT_EQ(f.border.bottom.value, 3.0f);
    EXPECT_EQ(f.border.left.value, 4.0f);
  }
  // A zero border on a compact style leaves the style compact.
  Harness z([] {
    El e;
    e.visual.border.mut().width = 0;
    e.visual.decoration.mut().border_in_layout = 1;
    return el_child(El{}, std::move(e));
  });
  z.commit();
  // `full` is only set on a style that had to leave the compact form. Writing a zero border into
  // the layout must not cause that.
  EXPECT_FALSE(z.rt.layout.nodes[z.table[1].layout_node].style.full);
}

// Content of a scrolling axis must be free to outgrow its viewport. Its 100% width therefore
// becomes a minimum, with max-content as the size, and it may not shrink: a shrinking child would
// be squeezed to the viewport and leave nothing to scroll.
TEST(Flatten, ScrollContentAndAspectFitFrames) {
  Harness h([] {
    El content = sized(-1, 50);
    layout::style_set_width(content.style, layout::Dimension::percent(1.0f));
    El v = el_scroll(sized(200, 100), 0, 0, 2, 3);
    v.props.mut().scroll_axis = 2;
    v = el_child(std::move(v), std::move(content));
    El fit;
    layout::style_set_max_width(fit.style, layout::Dimension::length(300));
    layout::style_set_max_height(fit.style, layout::Dimension::length(100));
    fit.props.mut().aspect_fit = 1.5f;
    return el_children(El{}, {std::move(v), std::move(fit)});
  });
  h.commit();
  // The table is in pre-order: 1 is the viewport, 2 its content and 3 the box with the fitted
  // ratio.
  const layout::FullStyle content = layout::expand_layout_style(h.rt.layout.nodes[h.table[2].layout_node].style);
  EXPECT_EQ(content.size.width.kind, layout::DimensionKind::kMaxContent);
  EXPECT_EQ(content.min_size.width, layout::Dimension::percent(1.0f));
  EXPECT_EQ(content.flex_shrink, 0.0f);
  const layout::FullStyle viewport = layout::expand_layout_style(h.rt.layout.nodes[h.table[1].layout_node].style);
  EXPECT_EQ(viewport.flex_direction, layout::FlexDirection::kRow) << "one child: laid out as a row";

  // Worked out for the sizes below: the full width of 300 would need a height of 300 / 1.5 = 200,
  // over the maximum of 100. The height is the limit, and the width becomes 100 * 1.5 = 150.
  const ElementRecord& fit = h.table[3];
  ASSERT_TRUE(fit.semantics.has() && fit.semantics.get()->aspect_fit_frame);
  EXPECT_EQ(fit.semantics.get()->aspect_fit_frame->ratio, 1.5f);
  // The frame takes the maximum size; inside it the box is the largest one of ratio 1.5.
  EXPECT_EQ(fit.rect[2], 150.0f);
  EXPECT_EQ(fit.rect[3], 100.0f);
}

TEST(Flatten, ImagesTakeTheirPicturesRatio) {
  Pixels picture = pixels_new();
  // Four bytes per pixel for 200 by 100 pixels, which gives the ratio of 2 expected below. The
  // pixels' contents play no part.
  pixels_set_rgba(picture, 200, 100, std::vector<uint8_t>(200 * 100 * 4));
  // A negative width or maximum leaves that style value automatic.
  auto image = [&](float w, float max_w) {
    El e;
    if (w >= 0) layout::style_set_width(e.style, layout::Dimension::length(w));
    if (max_w >= 0) layout::style_set_max_width(e.style, layout::Dimension::length(max_w));
    e.visual.decoration.mut().image = picture;
    return e;
  };
  struct Case {
    float w, max_w, width, height;
  };
  // The height follows the width after the maximum is applied. A width of 50 held to 40 gives 40 /
  // 2 = 20, not the 25 that belongs to 50.
  for (Case c : {Case{50, -1, 50, 25}, Case{50, 40, 40, 20}}) {
    Harness h([&] { return test::column({image(c.w, c.max_w)}); });
    h.commit();
    const ElementRecord& r = h.table[1];
    ASSERT_TRUE(r.semantics.has());
    EXPECT_EQ(r.semantics.get()->image_aspect_ratio, 2.0f);
    EXPECT_EQ(r.rect[2], c.width) << c.w << " " << c.max_w;
    EXPECT_EQ(r.rect[3], c.height);
  }
  // With both sizes automatic no ratio is derived.
  Harness free([&] { return el_child(El{}, image(-1, -1)); });
  free.commit();
  EXPECT_FALSE(free.table[1].semantics.has());
}

TEST(Flatten, TextsAndSemantics) {
  Harness h([] {
    El secure = text_from_str("hunter2");
    secure.text.mut().secure = 1;
    El parent;
    // The props hold views into these arrays and the records are read after the view function has
    // returned, so the characters need static storage.
    static const char kA[] = "a";
    static const char kB[] = "b";
    parent.props.mut().text_pair_a = std::string_view(kA);
    parent.props.mut().text_pair_b = std::string_view(kB);
    parent = el_child(std::move(parent), El{});
    return el_children(El{}, {std::move(secure), std::move(parent), El{}});
  });
  h.commit();
  const ElementRecord& secure = h.table[1];
  // The seven characters of the text come out as twelve mask characters, so the mask does not give
  // away the length.
  EXPECT_EQ(secure.text.get()->text, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
                                     "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2")
      << "secure text is masked in the record";
  const layout::LayoutNode& node = h.rt.layout.nodes[secure.layout_node];
  EXPECT_TRUE(node.measured());
  EXPECT_EQ(node.measure_key, 0u) << "no measure key: measured every pass";

  // A plain child under a parent with an inherited text pair holds only that pair.
  const ElementRecord& child = h.table[3];
  // The child has no props of its own: its semantics exist only because the parent hands the pair
  // down, which is why the label must be empty.
  ASSERT_TRUE(child.semantics.has());
  EXPECT_EQ(child.semantics.get()->text_pair_a, "a");
  EXPECT_FALSE(child.semantics.get()->label);
  EXPECT_FALSE(h.table[4].semantics.has()) << "plain elements carry no semantics";
}

// A record takes over the layout key of the text it replaces only when the key would come out
// the same: after each change the key equals the one a first build of the new text hashes.
TEST(Flatten, TextLayoutKeysTakenOverEqualFreshOnes) {
  struct Case {
    const char* change;
    // A plain function pointer is enough because none of the changes captures anything.
    void (*apply)(TextContent&);
  };
  // Every change but "nothing" must alter the key. That includes -0.0f, which equals 0.0f under
  // ==: comparing the spacings by value would wrongly keep the old key.
  const Case cases[] = {
      {"nothing", [](TextContent&) {}},
      {"text", [](TextContent& t) { t.text = "Row 2"; }},
      {"size", [](TextContent& t) { t.base.size = 14.0f; }},
      {"negative zero spacing", [](TextContent& t) { t.base.letter_spacing = -0.0f; }},
      {"family name", [](TextContent& t) { t.base.family.name = "Other"; }},
      {"features", [](TextContent& t) { t.base.set_feature_settings("tnum"); }},
      {"fixed optical size", [](TextContent& t) { t.base.optical_size = {OpticalSizeKind::Fixed, 12.0f}; }},
      {"italic", [](TextContent& t) { t.base.italic = true; }},
      {"break anywhere", [](TextContent& t) { t.layout_option = 1; }},
  };
  auto key_of = [](const Harness& h) { return h.table[1].text.get()->cached_key.key; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Lives outside the harness and is read by reference, so applying a change between two commits
    // changes the next build's text.
    TextContent text;
    text.text = "Row 1";
    text.base.family = {FamilyKind::Named, "Inter"};
    auto view = [&text] {
      El label;
      label.text.mut() = text;
      return el_child(El{}, std::move(label));
    };
    Harness h(view);
    h.commit();
    const uint64_t before = key_of(h);
    c.apply(text);
    h.commit();
    // A new harness has no previous record to take a key from, so its key is hashed from the
    // changed text and serves as the reference.
    Harness fresh(view);
    fresh.commit();
    EXPECT_EQ(key_of(h), key_of(fresh));
    // Compared as a string_view: == on two char pointers would compare addresses, not the words.
    EXPECT_EQ(key_of(h) == before, std::string_view(c.change) == "nothing");
  }
}

// An element without props, text or decoration skips the steps that leave it as it is. Every
// such element given empty props takes them all; both tables must come out the same, build
// after build, whatever the element's parent hands down.
TEST(Flatten, PlainElementsMatchTheFullSteps) {
  static const char kPair[] = "pair";
  struct Case {
    const char* parent;
    // Changes the two elements in place before they are joined into a tree, so one entry can set
    // what the parent hands down and what the child brings itself.
    void (*apply)(El& parent, El& child);
  };
  const Case cases[] = {
      {"plain", [](El&, El&) {}},
      {"right to left, own radii", [](El& p, El& c) {
         p.flags |= uint16_t(2 << kElDirectionShift);
         c.visual.corner_radius = std::numeric_limits<float>::quiet_NaN();
         for (int i = 0; i < 4; ++i) c.visual.border.mut().radii[i] = float(i + 1);
       }},
      {"scroll viewport", [](El& p, El&) {
         p = el_scroll(std::move(p), 0, 0, 2, 3);
         p.props.mut().scroll_axis = 2;
       }},
      {"text pair", [](El& p, El&) { p.props.mut().text_pair_a = std::string_view(kPair); }},
      {"child with text", [](El&, El& c) { c.text.mut().text = "x"; }},
      {"child with text and a role", [](El&, El& c) {
         c.text.mut().text = "x";
         c.role = 3;
       }},
      {"child with a role", [](El&, El& c) { c.role = 2; }},
      {"right to left, child with text and own radii", [](El& p, El& c) {
         p.flags |= uint16_t(2 << kElDirectionShift);
         c.text.mut().text = "x";
         c.visual.corner_radius = std::numeric_limits<float>::quiet_NaN();
         for (int i = 0; i < 4; ++i) c.visual.border.mut().radii[i] = float(i + 1);
       }},
      {"text pair, child with text", [](El& p, El& c) {
         p.props.mut().text_pair_a = std::string_view(kPair);
         c.text.mut().text = "x";
       }},
      {"child with text and a border in its layout", [](El&, El& c) {
         c.text.mut().text = "x";
         c.visual.border.mut().width = 2;
         c.visual.decoration.mut().border_in_layout = 1;
       }},
      {"child with a border in its layout", [](El&, El& c) {
         c.visual.border.mut().width = 2;
         c.visual.decoration.mut().border_in_layout = 1;
       }},
      {"growth", [](El& p, El&) { p.props.mut().growth = Box<GrowthSpec>(GrowthSpec{}); }},
      {"hidden, entering, tri-state", [](El& p, El& c) {
         p.flags |= kElHidden | kElInheritEntering;
         c.flags |= kElPassTriState | kElQuickSpring | kElMotionOff;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parent);
    // Read by reference in both views and advanced by the loop below, so the two harnesses always
    // build the same turn.
    int turn = 0;
    // `full`: every child holds empty props, which send it through every step.
    auto view = [&](bool full) {
      // `full` is captured by value because the parameter is gone once the outer function has
      // returned; the rest outlives both harnesses.
      return [&, full] {
        std::vector<El> kids;
        for (int i = 0; i < 3; ++i) {
          // The keys rotate: p0, p1, p2, then p1, p2, p0, then p2, p0, p1. From the second turn
          // on, each keyed parent is found at another position than its previous record's.
          El parent = test::keyed(test::sized(-1, 20), "p" + std::to_string((i + turn) % 3));
          El child = test::sized(10 + i, 5);
          // Only the middle parent gets a keyed child, so keyed and unkeyed children are both
          // covered, and the rotation changes which path has the key.
          if (i == 1) child.key = "k";
          c.apply(parent, child);
          El grandchild;
          if (full) {
            // Calling mut() is what creates the empty props; the returned reference is not needed.
            child.props.mut();
            grandchild.props.mut();
          }
          kids.push_back(el_child(std::move(parent), el_child(std::move(child), std::move(grandchild))));
        }
        return test::column(std::move(kids));
      };
    };
    Harness plain(view(false));
    Harness full(view(true));
    for (turn = 0; turn < 3; ++turn) {
      plain.commit();
      full.commit();
      // Asserted, not just expected, because the loop indexes both tables with the first one's
      // size.
      ASSERT_EQ(plain.table.size(), full.table.size());
      for (size_t i = 0; i < plain.table.size(); ++i) {
        SCOPED_TRACE(plain.table[i].key_path);
        const ElementRecord& a = plain.table[i];
        const ElementRecord& b = full.table[i];
        EXPECT_EQ(a.key_path, b.key_path);
        // Each runtime counts its own ids. They agree only if both tables meet new paths in the
        // same order.
        EXPECT_EQ(a.node_id, b.node_id);
        EXPECT_EQ(a.parent, b.parent);
        EXPECT_EQ(a.role_name(), b.role_name());
        EXPECT_EQ(a.semantics.has(), b.semantics.has());
        if (a.semantics.has() && b.semantics.has()) {
          EXPECT_EQ(a.semantics.get()->text_pair_a, b.semantics.get()->text_pair_a);
        }
        EXPECT_EQ(a.transitions(), b.transitions());
        // Compared as bits because some cases set the radius to NaN, which is unequal even to
        // itself.
        EXPECT_EQ(std::bit_cast<uint32_t>(a.visual.corner_radius), std::bit_cast<uint32_t>(b.visual.corner_radius));
        const Border* ba = a.visual.border.get();
        const Border* bb = b.visual.border.get();
        // Stops here when only one side has a border, so `bb` can be read whenever `ba` is set.
        ASSERT_EQ(ba != nullptr, bb != nullptr);
        if (ba) {
          for (int k = 0; k < 4; ++k) EXPECT_EQ(ba->radii[k], bb->radii[k]);
        }
        EXPECT_EQ(a.spring_duration(), b.spring_duration());
        EXPECT_EQ(a.spring_bounce(), b.spring_bounce());
        // Both arrays must list the same fields in the same order, so a flag added to one has to
        // be added to the other at the same place.
        const std::array<uint8_t, 12> fa{a.motion_off, a.inherited_entering, a.quick_spring, a.hidden, a.rtl,
                                         a.direction_set, a.growth_state, a.child_growth, a.press_mode,
                                         a.tail_flags, a.fresh_subtree, a.keep_own_placement};
        const std::array<uint8_t, 12> fb{b.motion_off, b.inherited_entering, b.quick_spring, b.hidden, b.rtl,
                                         b.direction_set, b.growth_state, b.child_growth, b.press_mode,
                                         b.tail_flags, b.fresh_subtree, b.keep_own_placement};
        EXPECT_EQ(fa, fb);
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(a.rect[k], b.rect[k]);
          EXPECT_EQ(a.abs_rect[k], b.abs_rect[k]);
        }
        // Each record's node index refers to its own runtime's store, so the two nodes are fetched
        // from different stores.
        const layout::LayoutNode& na = plain.rt.layout.nodes[a.layout_node];
        const layout::LayoutNode& nb = full.rt.layout.nodes[b.layout_node];
        EXPECT_TRUE(layout::layout_style_same(na.style, nb.style));
        EXPECT_EQ(na.measured(), nb.measured());
        EXPECT_EQ(na.measure_key, nb.measure_key);
      }
    }
  }
}

TEST(FlattenDeath, LiveTextMustBePlainSingleLine) {
  // In this style the child process runs the test again from its start, so the harmless build
  // below is repeated there before the fatal one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto build = [](bool spans) {
    Harness h([spans] {
      static int source;  // any live source: flatten only tests that there is one
      El t = text_from_str("12:00");
      // The empty deleter keeps the shared pointer from freeing a static variable. Only the
      // pointer's presence matters here, not what it points to.
      t.text.mut().extras.mut().glyphs = std::shared_ptr<LiveGlyphSource>(
          reinterpret_cast<LiveGlyphSource*>(&source), [](LiveGlyphSource*) {});
      if (spans) {
        TextSpan span;
        span.end = 2;
        t.text.mut().spans.push_back(span);
      }
      return t;
    });
    h.commit();
  };
  // Shows that a live source alone is accepted, so the death that follows is caused by the span.
  build(false);
  EXPECT_DEATH(build(true), "live_text requires plain single-line text; use truncate_fade for overflow");
}

}  // namespace
}  // namespace zarn::build_flatten_test
