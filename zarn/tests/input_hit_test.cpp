/*
 * Checks which element a pointer position, a key path or a press resolves to. The tests add
 * elements to a `RuntimeFixture` and ask the queries through `f.tables()`; later regions lie on
 * top, and elements that are hidden, leaving, without input or outside the modal scope are passed
 * over. Layers, clips and this frame's boxes refine the recorded bounds, and the tests write them
 * straight into the fixture. One table-driven test changes the element table in several ways and
 * compares the map from node ids to elements with one built from scratch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_fixture.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/modal_scope.h"

namespace zarn::input_hit_test {
namespace {

using test::RuntimeFixture;

TEST(HitTest, EdgesAreHalfOpen) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 100, 100});
  const uint32_t b = f.on_press(f.add(root, "b", {10, 10, 20, 20}));
  struct Case {
    Point p;
    bool hit;
  };
  // Left and top edges belong to the element, right and bottom do not: with bounds 10 to 20, 10
  // hits and 20 misses. Neighbours that share an edge therefore do not both claim a point on it.
  for (Case c : {Case{{10, 10}, true}, Case{{19.99f, 19.99f}, true}, Case{{20, 15}, false}, Case{{15, 20}, false},
                 Case{{9.99f, 15}, false}, Case{{15, 9.99f}, false}}) {
    // Root has no handler, so a miss gives an empty result rather than another index. One query
    // finds the element and the other checks a known one; they must agree on the edges.
    EXPECT_EQ(hit_test_point(f.tables(), c.p) == std::optional<uint32_t>(b), c.hit) << c.p.x << ", " << c.p.y;
    EXPECT_EQ(element_hit_contains(f.tables(), b, c.p), c.hit) << c.p.x << ", " << c.p.y;
  }
}

TEST(HitTest, ThePointerPassesThroughWhatTakesNoInput) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 100, 100});
  const uint32_t button = f.on_press(f.add(root, "button", {0, 0, 50, 50}));
  f.add(root, "decoration", {0, 0, 100, 100});  // painted on top, no handlers
  const uint32_t hidden = f.on_press(f.add(root, "hidden", {0, 0, 100, 100}));
  // The element has a handler and covers the whole page, so the flag alone keeps it from taking
  // both points below. At (60, 60) just root and the decoration remain, and neither takes input.
  f.el(hidden).hidden = 1;
  EXPECT_EQ(hit_test_point(f.tables(), {10, 10}), button);
  EXPECT_EQ(hit_test_point(f.tables(), {60, 60}), std::nullopt);
  const uint32_t top = f.on_press(f.add(root, "top", {0, 0, 20, 20}));
  EXPECT_EQ(hit_test_point(f.tables(), {10, 10}), top) << "later regions lie on top";
}

TEST(HitTest, LeavingElementsAreSkippedEverywhere) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 100, 100});
  const uint32_t below = f.on_press(f.add(root, "below", {0, 0, 100, 100}));
  // Row and button both lie above below at (10, 10). The row alone is marked as leaving, so the
  // walk has to look at a region's ancestors and not just at its own element.
  const uint32_t old_row = f.add(root, "row", {0, 0, 100, 100});
  const uint32_t old_button = f.on_press(f.add(old_row, "b", {0, 0, 50, 50}));
  f.leaving(old_row);
  // The new row with the same key path comes after the one fading out.
  const uint32_t new_row = f.add(root, "row", {0, 60, 100, 100}, false);
  EXPECT_EQ(f.key(new_row), f.key(old_row));
  EXPECT_TRUE(is_exit_masked(f.tables(), old_button)) << "an exiting ancestor masks the child";
  // Two entries now share one key path and the leaving one comes first in the table. Returning the
  // first match would hand callers the row that is fading out, so both lookups must skip it.
  EXPECT_EQ(element_index_for_key(f.tables(), f.key(old_row)), new_row);
  EXPECT_EQ(element_exists_for_key(f.tables(), f.key(old_row)), new_row);
  EXPECT_EQ(hit_test_point(f.tables(), {10, 10}), below);

  // The per-frame cache decides while it matches the table.
  f.exit_mask.assign(f.elements.size(), 0);
  // The zero-filled mask contradicts the scene on purpose: the row is still leaving, but a mask as
  // long as the element table is believed. One entry short, it no longer matches and the scene
  // answers again.
  EXPECT_FALSE(is_exit_masked(f.tables(), old_button));
  f.exit_mask.pop_back();
  EXPECT_TRUE(is_exit_masked(f.tables(), old_button)) << "a stale cache falls back to the scene";
}

TEST(HitTest, UnattachedElementsAreNotFoundByKey) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 100, 100});
  const uint32_t panel = f.add(root, "panel", {0, 0, 100, 100});
  const uint32_t button = f.on_press(f.add(panel, "b", {0, 0, 50, 50}));
  EXPECT_EQ(element_index_for_key(f.tables(), "root/panel/b"), button);
  // Detaching the parent is enough to hide the child from `element_index_for_key`, which wants
  // attached nodes all the way up. `element_exists_for_key` asks less and still finds it.
  f.detach(panel);
  // The child keeps its own node, but its ancestor has none.
  EXPECT_EQ(element_index_for_key(f.tables(), "root/panel/b"), std::nullopt);
  EXPECT_EQ(element_exists_for_key(f.tables(), "root/panel/b"), button) << "existence does not ask attachment";
  EXPECT_EQ(element_index_for_key(f.tables(), "root/panel/"), std::nullopt);
  RuntimeFixture empty_scene;
  empty_scene.add(std::nullopt, "a", {0, 0, 1, 1});
  empty_scene.detach(0);
  EXPECT_EQ(element_index_for_key(empty_scene.tables(), "a"), std::nullopt);
}

TEST(HitTest, OutsideAModalScopeIsInvisibleAndTheWalkGoesOnBelow) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 400, 400});
  const uint32_t background = f.on_press(f.add(root, "background", {0, 0, 400, 400}));
  const uint32_t modal = f.dismiss(f.add(root, "modal", {100, 100, 300, 300}), true);
  const uint32_t ok = f.on_press(f.add(modal, "ok", {120, 120, 200, 160}));
  // Painted above the dialog but outside its scope (a toast before it in the tree).
  f.paint(background, {110, 110, 210, 170});
  // The hit test reads the flags stored in `input.modal`, so they must be computed after the
  // elements exist and before the first query. Without this update the extra background region,
  // painted last, would win at (130, 130) instead of ok.
  modal_scope_flags_update(f.input.modal, f.tables());
  EXPECT_EQ(hit_test_point(f.tables(), {130, 130}), ok);
  // background covers (10, 10) but is outside the scope, so the result is empty and the page
  // behind the dialog stays out of reach.
  EXPECT_EQ(hit_test_point(f.tables(), {10, 10}), std::nullopt);
  EXPECT_EQ(hit_test_point(f.tables(), {250, 250}), modal) << "the dismiss boundary takes input";
}

TEST(HitTest, TransformedLayersMapThePointFirst) {
  RuntimeFixture f;
  f.scale = 2;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 400, 400});
  const uint32_t card = f.add(root, "card", {0, 0, 100, 100});
  const uint32_t button = f.on_press(f.add(card, "b", {0, 0, 10, 10}));
  // The layer shows its content at half size, moved to (100, 100) logical: a layer-space point q
  // appears at 100 + q / 2, within the layer's clip (physical pixels).
  HitLayer layer;
  // Clip and origin are physical pixels, twice the logical values at this scale, while the
  // placements below are logical. The factor 2 in the columns undoes the half-size drawing. For
  // 104 logical: 208 physical, 8 past the origin, 16 after the factor, 8 logical within the layer.
  layer.clip = {200, 200, 400, 400};
  layer.col0 = {2, 0};
  layer.col1 = {0, 2};
  layer.origin = {200, 200};
  f.hits.layers.push_back(layer);
  // One placement per element; the default leaves root outside the layer, while card and button
  // refer to the new layer by the number 1.
  f.hits.placements.assign(f.elements.size(), LayerPlacement{});
  f.hits.placements[card] = {1, {0, 0, 100, 100}, {0, 0, 100, 100}};
  f.hits.placements[button] = {1, {0, 0, 10, 10}, {0, 0, 100, 100}};

  EXPECT_EQ(hit_test_point(f.tables(), {104, 104}), button) << "q = (8, 8)";
  EXPECT_EQ(hit_test_point(f.tables(), {106, 104}), std::nullopt) << "q = (12, 8)";
  // The recorded bounds start at (0, 0), but the button is not drawn there: (4, 4) is 8 physical,
  // short of the clip's 200. Testing the bounds without the layer would give a false hit.
  EXPECT_EQ(hit_test_point(f.tables(), {4, 4}), std::nullopt) << "the untransformed place is empty";
  EXPECT_TRUE(element_hit_contains(f.tables(), button, {104, 104}));
  EXPECT_FALSE(element_hit_contains(f.tables(), button, {99, 99})) << "outside the layer's clip";
  // The point goes through the layer first; then the box origin, here 0 at scale 1, is taken off,
  // which leaves (8, 8).
  f.boxes[button] = ElementBox{0, 0, 10, 10, 1};
  Point local = element_local_point(f.tables(), button, {104, 104});
  EXPECT_FLOAT_EQ(local.x, 8);
  EXPECT_FLOAT_EQ(local.y, 8);
}

TEST(HitTest, TheParentsPaintClipLimitsTheHitArea) {
  RuntimeFixture f;
  f.scale = 2;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 400, 400});
  const uint32_t list = f.add(root, "list", {0, 0, 100, 100});
  const uint32_t row = f.on_press(f.add(list, "row", {0, 80, 100, 140}));
  f.hits.clips.assign(f.elements.size(), std::nullopt);
  // The clip is stored on the parent: 200 physical at scale 2 ends at 100 logical. The row runs
  // from 80 to 140, so 90 passes both tests and 120 lies in the row but past the clip.
  f.hits.clips[list] = HitRect{0, 0, 200, 200};  // physical pixels
  EXPECT_TRUE(element_hit_contains(f.tables(), row, {10, 90}));
  EXPECT_FALSE(element_hit_contains(f.tables(), row, {10, 120})) << "scrolled out under the clip";
  // The box moves the row's top from 80 to 100, so y 90, a hit a moment ago, now falls above it
  // although the painted record is unchanged.
  f.boxes[row] = ElementBox{0, 100, 100, 60, 1};
  EXPECT_FALSE(element_hit_contains(f.tables(), row, {10, 90})) << "this frame's layout wins over the record";
}

TEST(HitTest, LocalPoints) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 400, 400});
  const uint32_t e = f.add(root, "e", {50, 60, 150, 160});
  Point p = element_local_point(f.tables(), e, {55, 70});
  EXPECT_EQ(p, (Point{5, 10})) << "the record's absolute origin, unscaled";
  // With a box present its origin and scale replace the record: (50 - 40) / 2 = 5 and (60 - 40) /
  // 2 = 10.
  f.boxes[e] = ElementBox{40, 40, 100, 100, 2};
  EXPECT_EQ(element_local_point(f.tables(), e, {50, 60}), (Point{5, 10}));
  // A division by zero would give infinity or NaN. With 0.0001 an offset of 0.001 becomes 10; the
  // tolerance absorbs the rounding of 40.001 in a float, which the division enlarges ten thousand
  // times.
  f.boxes[e]->scale = 0;
  EXPECT_EQ(element_local_point(f.tables(), e, {40.0001f, 40}).y, 0) << "a zero scale counts as 0.0001";
  EXPECT_NEAR(element_local_point(f.tables(), e, {40.001f, 40}).x, 10, 0.5);
}

// The frame's hit map after the table changed under the last paint: a map that followed the
// table is trusted without the walk over every entry, and must answer as a map built afresh.
struct HitMapCase {
  const char* name;
  bool follows;                             // the commit leads the map to its new table
  // A plain function pointer, so the lambdas in the cases cannot capture and must work on the
  // fixture they are given.
  void (*change)(RuntimeFixture&);          // the table's change before the follow
  bool (*after)(RuntimeFixture&) = nullptr;  // a write after the follow; true: of the table
  bool ids_kept = false;  // the commit says every id stands where it stood under the stamp before
};

// Drops a leaf; the later elements move up one place.
void remove_leaf(RuntimeFixture& f, uint32_t i) {
  // Element i must have no children: parent indices above i are lowered by one, but one equal to i
  // would point at whatever moved into its place. The hit map is left alone, which is the outdated
  // state the cases need.
  f.elements.erase(f.elements.begin() + i);
  f.boxes.erase(f.boxes.begin() + i);
  for (ElementRecord& r : f.elements)
    if (r.parent && *r.parent > i) r.parent = *r.parent - 1;
}

// No parent index is rewritten, so both elements must be leaves; a child would otherwise change
// parents.
void swap_leaves(RuntimeFixture& f, uint32_t a, uint32_t b) { std::swap(f.elements[a], f.elements[b]); }

TEST(HitMap, AFollowedMapAnswersAsOneBuiltAfresh) {
  const HitMapCase cases[] = {
      {"a commit followed by a frame", true, [](RuntimeFixture&) {}},
      {"a removed element", true, [](RuntimeFixture& f) { remove_leaf(f, 2); }},
      {"a moved element", true, [](RuntimeFixture& f) { swap_leaves(f, 1, 3); }},
      {"an added element", true, [](RuntimeFixture& f) { f.on_press(f.add(0, "new", {0, 0, 50, 50}, false)); }},
      {"a map written afresh by another writer", true, [](RuntimeFixture&) {},
       [](RuntimeFixture& f) {
         // Replaces the hit data by the same regions and a map with one wrong entry, which puts
         // the node of element 1 at 3. This new object has followed no table, so its map must not
         // be believed. Returning false leaves the stamp alone, as the table itself was not
         // written.
         HitRegions h;
         h.regions = f.hits.regions;
         h.element_of_node[f.elements[1].node_id] = 3;
         f.hits = h;
         return false;
       }},
      {"a table changed with no follow", false, [](RuntimeFixture& f) { swap_leaves(f, 1, 3); }},
      {"a table changed again after the follow", true, [](RuntimeFixture& f) { remove_leaf(f, 2); },
       [](RuntimeFixture& f) {
         // The follow was right for the table of that moment and this swap makes it wrong.
         // Returning true moves the stamp on, which tells the next mapping that the earlier follow
         // no longer counts.
         swap_leaves(f, 1, 2);
         return true;
       }},
      {"a commit that kept every id in place", true, [](RuntimeFixture&) {}, nullptr, true},
      // The map no longer follows the table before: its entries are each checked all the same.
      {"kept ids under a map that stopped following", true,
       [](RuntimeFixture& f) {
         // The commit's claim that ids kept their places is about the table, not about the map.
         // The wrong 3 planted here must be found and corrected in spite of it.
         f.hits.element_of_node[f.elements[1].node_id] = 3;
         f.hits.follows_table.reset();
       },
       nullptr, true},
  };
  for (const HitMapCase& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeFixture f;
    const uint32_t root = f.add(std::nullopt, "root", {0, 0, 400, 100});
    // Root is element 0 and the buttons are 1 to 4, which the fixed indices in the cases rely on.
    for (int i = 0; i < 4; ++i)
      f.on_press(f.add(root, "b" + std::to_string(i), {100.0f * i, 0, 100.0f * (i + 1), 100}));
    uint64_t stamp = 1;
    hits_map_table(f.hits, f.elements, stamp);

    c.change(f);
    ++stamp;
    IdIndex index;
    for (uint32_t i = 0; i < f.elements.size(); ++i) index[f.elements[i].node_id] = i;
    // The previous stamp is passed just for cases that leave the table's order untouched; after a
    // removal or a swap the claim would be false.
    if (c.follows)
      hits_follow_table(f.hits, index, stamp, f.elements, c.ids_kept ? std::optional<uint64_t>(stamp - 1) : std::nullopt);
    // A write of the table moves its stamp on.
    if (c.after && c.after(f)) ++stamp;
    // The reference is made without the functions under test: the same regions, and each node id
    // mapped to its current place.
    HitRegions fresh;
    fresh.regions = f.hits.regions;
    for (uint32_t i = 0; i < f.elements.size(); ++i) fresh.element_of_node[f.elements[i].node_id] = i;

    // Whether the map is kept or rebuilt under the final stamp, it must now equal the reference.
    // The maps are compared whole, so an entry left over from a removed element fails too.
    hits_map_table(f.hits, f.elements, stamp);
    EXPECT_TRUE(hits_name_table(f.hits, f.elements));
    EXPECT_EQ(f.hits.element_of_node, fresh.element_of_node);
    const InputTables t = f.tables();
    InputTables by_fresh = t;
    by_fresh.hits = &fresh;
    // Probes run 5, 55, 105 up to 355, two for each of the four original button areas, so a wrong
    // index shows up as a hit on the wrong button.
    for (float x = 5; x < 400; x += 50) {
      EXPECT_EQ(hit_test_point(t, {x, 50}), hit_test_point(by_fresh, {x, 50})) << x;
    }
  }
}

TEST(PressTarget, SelectableTextHandsThePressToItsContainer) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 400, 400});
  const uint32_t button = f.on_press(f.add(root, "button", {0, 0, 200, 40}));
  const uint32_t label = f.text(f.add(button, "label", {10, 10, 190, 30}), "Read the terms");
  const uint32_t dialog = f.dismiss(f.add(root, "dialog", {0, 100, 200, 200}), false);
  const uint32_t note = f.text(f.add(dialog, "note", {10, 110, 190, 130}), "Selectable");
  const uint32_t plain = f.text(f.add(root, "plain", {0, 300, 200, 320}), "Plain", false);
  // The link takes up the label from x = 100. The returned 0 is the link's index, a real result
  // and not the same as an empty one.
  f.neighbours.link_at_point = [&](uint32_t e, Point p) -> std::optional<uint64_t> {
    if (e == label && p.x >= 100) return 0;  // "terms" is a link
    return std::nullopt;
  };

  // The pointer is over the label, whose selectable text takes input, but the press goes up to the
  // button. The note is built alike inside a dismiss boundary and keeps its press.
  EXPECT_EQ(press_target_at(f.tables(), {20, 20}), button);
  EXPECT_EQ(press_target_at(f.tables(), {120, 20}), label) << "a link under the pointer keeps the press";
  EXPECT_EQ(press_target_at(f.tables(), {20, 120}), note) << "no bubbling out of a dismiss boundary";
  EXPECT_EQ(press_target_at(f.tables(), {20, 310}), std::nullopt) << "a plain label takes no input";
  EXPECT_EQ(hit_test_point(f.tables(), {20, 310}), std::nullopt);
  (void)plain;
}

TEST(PressTarget, ATextBoxWrapperFocusesItsOnlyField) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 400, 400});
  const uint32_t one = f.role(f.add(root, "one", {0, 0, 200, 40}), "textbox");
  const uint32_t field = f.field(f.add(one, "input", {10, 10, 190, 30}));
  const uint32_t two = f.role(f.add(root, "two", {0, 100, 200, 140}), "textbox");
  f.field(f.add(two, "a", {10, 110, 90, 130}));
  f.field(f.add(two, "b", {100, 110, 190, 130}));
  // Its key path begins like the first wrapper's, but it lies outside it.
  const uint32_t lookalike = f.role(f.add(root, "one-more", {0, 200, 200, 240}), "textbox");
  const uint32_t other_field = f.field(f.add(lookalike, "x", {10, 210, 190, 230}));

  // The wrapper is no field itself; the press is redirected to the one field below its key path. x
  // must not be counted: root/one-more/x begins with root/one but not with root/one/, and counting
  // it would make two fields and no target.
  FocusOnPress a = focus_target_on_press(f.tables(), one);
  EXPECT_TRUE(a.focus);
  EXPECT_EQ(a.target, field);
  EXPECT_FALSE(focus_target_on_press(f.tables(), two).focus) << "two fields: no focus target";
  EXPECT_EQ(focus_target_on_press(f.tables(), lookalike).target, other_field);
  EXPECT_TRUE(focus_target_on_press(f.tables(), field).focus);
  f.el(field).hidden = 1;
  EXPECT_FALSE(focus_target_on_press(f.tables(), field).focus) << "a hidden field is not visible for focus";
}

TEST(FocusQueries, NameAndTextInputTarget) {
  RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 400, 400});
  const uint32_t row = f.add(root, std::nullopt, {0, 0, 100, 20});
  const uint32_t named = f.add(root, "save", {0, 20, 100, 40});
  const uint32_t text = f.text(f.add(root, "links", {0, 40, 100, 60}), "see docs");
  // The range 4 to 8 covers docs in "see docs", end exclusive. `link_focus` picks a link by index:
  // 0 gives its target, while 3 is out of range and falls back to the element's own name.
  f.el(text).text.mut().extras.mut().links.push_back({std::nullopt, "https://example.com/docs", {4, 8}});
  const uint32_t input = f.field(f.add(root, "input", {0, 60, 100, 80}));

  EXPECT_EQ(focused_link_target(f.tables()), std::nullopt);
  f.focus_on(row);
  EXPECT_EQ(focused_link_target(f.tables()), "#0") << "the last segment of an unkeyed element";
  f.focus_on(named);
  EXPECT_EQ(focused_link_target(f.tables()), "save");
  f.focus_on(text);
  f.link_focus = 0;
  EXPECT_EQ(focused_link_target(f.tables()), "https://example.com/docs");
  f.link_focus = 3;
  EXPECT_EQ(focused_link_target(f.tables()), "links") << "a link index past the links";

  EXPECT_EQ(focused_text_input_target(f.tables()), std::nullopt);
  f.focus_on(input);
  EXPECT_EQ(focused_text_input_target(f.tables()), "root/input");
  f.el(input).edit_state()->owner.reset();
  EXPECT_EQ(focused_text_input_target(f.tables()), std::nullopt) << "not bound to an owner";
  f.input.focus.current = Focused{"root/gone", std::nullopt, 0};
  EXPECT_EQ(focused_text_input_target(f.tables()), std::nullopt);
  EditState kept;
  // A retained edit state without an owner does not count, the same rule as for the field above.
  // Once the owner is set, the key is returned although no element has it.
  f.retained_edits["root/gone"] = kept;
  EXPECT_EQ(focused_text_input_target(f.tables()), std::nullopt);
  f.retained_edits["root/gone"].owner = f.owner();
  EXPECT_EQ(focused_text_input_target(f.tables()), "root/gone") << "a field kept while it is not realised";
}

}  // namespace
}  // namespace zarn::input_hit_test
