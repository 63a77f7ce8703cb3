// Naming elements, viewports and links by key, the offset that brings a keyed element to its
// viewport's top, and direct offset requests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime_fixture.h"
#include "zarn/src/runtime/key_index/element_keys.h"
#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/scroll/direct_offsets.h"
#include "zarn/src/runtime/scroll/key_lookup.h"
#include "zarn/src/runtime/scroll/list_window.h"

namespace zarn::scroll_key_lookup_test {
namespace {

TEST(ScrollKeyLookup, KeyNamesElement) {
  struct Case {
    const char* request;
    const char* path;
    const char* own;  // null: no own key
    bool named;
  };
  const Case cases[] = {
      {"x", "a/b/x", "x", true},
      {"b/x", "a/b/x", "x", true},
      {"b/x", "a/b/#3/x", "x", true},  // list levels are skipped
      {"b/x", "b/#2/x", "x", true},
      {"a/b/x", "a/b/#3/x", "x", true},
      {"b/x", "a/c/x", "x", false},
      {"a/b/x", "b/x", "x", false},  // the path runs out first
      {"b/x", "a/b/x", nullptr, false},
      {"#3/x", "a/#3/x", "x", false},  // a "#" level is never matched by name
      {"b/x", "a/bb/x", "x", false},
      {"y/x", "a/b/x", "x", false},
  };
  for (const Case& c : cases) {
    const std::string own = c.own ? c.own : "";
    EXPECT_EQ(key_path_matches(c.request, c.path, c.own ? &own : nullptr), c.named)
        << c.request << " vs " << c.path;
  }
}

TEST(ScrollKeyLookup, SegmentTest) {
  struct Case {
    const char* path;
    std::optional<std::string_view> name;
    bool has;
  };
  const Case cases[] = {
      {"list/row/x", std::nullopt, true},
      {"list/row/x", "row", true},
      {"list/rows", "row", false},
      {"a//b", "", true},
      {"", "", true},
      {"a/b", "", false},
      {"row", "row", true},
      {"list/row", "list/row", false},
  };
  for (const Case& c : cases) EXPECT_EQ(key_path_has_segment(c.path, c.name), c.has) << c.path;
}

// root > page (vertical viewport) > strip (horizontal viewport) > card "x"; and a second card "x"
// under page that is leaving.
struct Nested {
  test::RuntimeFixture f;
  uint32_t root, page, strip, card, other;
  Nested() {
    root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    page = f.viewport(f.add(root, "page", {0, 100, 800, 600}), 0, 0);
    other = f.add(page, "x", {0, 150, 100, 200});
    strip = f.viewport(f.add(page, "strip", {0, 400, 800, 500}), 0, 1);
    card = f.add(strip, "x", {200, 420, 300, 480});
  }
};

TEST(ScrollKeyLookup, NamedElementSkipsLeavingOnes) {
  Nested n;
  ScrollTables t = n.f.scroll_tables();
  EXPECT_EQ(element_named_by_key(t, "x"), n.other);
  n.f.leaving(n.other);
  t = n.f.scroll_tables();
  EXPECT_EQ(element_named_by_key(t, "x"), n.card);
  EXPECT_EQ(element_named_by_key(t, "strip/x"), n.card);
  EXPECT_EQ(element_named_by_key(t, "page/x"),
            std::nullopt);  // "strip" is a keyed level: not skipped
  EXPECT_EQ(element_named_by_key(t, "root/page/strip/x"), n.card);
  EXPECT_EQ(element_named_by_key(t, "nothing"), std::nullopt);
}

TEST(ScrollKeyLookup, ViewportsByAxis) {
  Nested n;
  n.f.leaving(n.other);
  ScrollTables t = n.f.scroll_tables();
  EXPECT_EQ(viewport_of_key(t, "x", true, true), n.strip);
  EXPECT_EQ(viewport_of_key(t, "x", true, false), n.strip);
  EXPECT_EQ(viewport_of_key(t, "x", false, true), n.page);
  EXPECT_EQ(viewport_of_key(t, "x", false, false), std::nullopt);
  EXPECT_EQ(scroll_viewport_for_key(t, "x"), n.page);
  // The viewport itself is its own viewport.
  EXPECT_EQ(scroll_viewport_for_key(t, "page"), n.page);
  EXPECT_EQ(viewport_of_key(t, "root", true, true), std::nullopt);
}

TEST(ScrollKeyLookup, LinksInsideTexts) {
  test::RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t page = f.viewport(f.add(root, "page", {0, 100, 800, 600}));
  const uint32_t help = f.add(page, "help", {0, 120, 800, 140});
  const uint32_t a = f.link(
      f.text(f.add(help, std::nullopt, {20, 300, 800, 316}), "see the terms here"), "terms", 8, 13);
  f.link(f.text(f.add(page, std::nullopt, {0, 500, 800, 516}), "terms again"), "terms", 0, 5);
  ScrollTables t = f.scroll_tables();

  // Both texts name the link: the first is the element, the rectangle bounds both.
  std::optional<LinkTarget> l = link_target_by_key(t, std::nullopt, "terms");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->element, a);
  EXPECT_EQ(l->rect.x0, 0);
  EXPECT_EQ(l->rect.y0, 300);
  EXPECT_EQ(l->rect.x1, 150);
  EXPECT_EQ(l->rect.y1, 516);
  // A scope keeps only texts under a parent whose path has that segment.
  l = link_target_by_key(t, "help", "terms");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->rect.y1, 316);
  l = link_target_by_key(t, "page", "terms");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->rect.y1, 516);
  EXPECT_FALSE(link_target_by_key(t, "nowhere", "terms"));
  EXPECT_FALSE(link_target_by_key(t, std::nullopt, "privacy"));

  // The key index gives the same answer from its candidates only.
  KeyIndex index;
  key_index_rebuild(index, std::span<const ElementRecord>(f.elements));
  t.key_index = &index;
  l = link_target_by_key(t, std::nullopt, "terms");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->element, a);
  EXPECT_EQ(l->rect.y1, 516);

  // Keys that name links find their viewport and their offset.
  EXPECT_EQ(viewport_of_key(t, "terms", false, true), page);
  std::optional<ScrollTarget> o = scroll_target_offset(t, "terms", 8);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->offset, 192);
}

TEST(ScrollKeyLookup, TargetOffsetNeverAboveTheTop) {
  Nested n;
  ScrollTables t = n.f.scroll_tables();
  std::optional<ScrollTarget> o = scroll_target_offset(t, "strip", 8);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->viewport, n.page);
  EXPECT_EQ(o->offset, 292);
  n.f.el(n.strip).abs_rect[1] = 40;  // above the viewport's top
  t = n.f.scroll_tables();
  o = scroll_target_offset(t, "strip", 8);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->offset, 0);
  EXPECT_FALSE(scroll_target_offset(t, "root", 0));  // no viewport above
  EXPECT_FALSE(scroll_target_offset(t, "nothing", 0));
}

struct Direct {
  test::RuntimeFixture f;
  ScrollStates states;
  uint32_t list;
  Direct(uint8_t setting = 1) {
    const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
    list = f.viewport(f.add(root, "list", {0, 0, 800, 600}), setting, 2);
    ScrollState s = scroll_state_new(setting, false, 800, 600);
    s.mode.kind = scroll_mode::Free{};
    s.max_offset = 300;
    s.x_max_offset = 50;
    states[node()] = s;
    f.now = 12;
  }
  uint64_t node() const { return f.elements[list].node_id; }
  ScrollState& state() { return states[node()]; }
  void set(double offset, bool horizontal = false) {
    const DirectOffsetRequest q[] = {{node(), horizontal, offset}};
    scroll_offsets_set(states, f.scroll_tables(), q);
  }
};

TEST(ScrollDirectOffsets, ClampsPinsAndAsksForAFrame) {
  Direct d;
  d.set(500);
  EXPECT_EQ(d.state().offset, 300);
  EXPECT_TRUE(scroll_pinned(d.state()));
  EXPECT_TRUE(d.state().mode.core.input_moved);
  EXPECT_EQ(d.state().offset_generation, 1u);
  ASSERT_TRUE(d.state().wake_at);
  EXPECT_EQ(d.state().wake_at->generation, 1u);
  EXPECT_DOUBLE_EQ(d.state().wake_at->time, 12 + 1.0 / 30);

  // Back from the end frees it; a change of 0.0005 px is set but asks for nothing.
  d.set(100);
  EXPECT_FALSE(scroll_pinned(d.state()));
  EXPECT_EQ(d.state().offset_generation, 2u);
  d.set(100.0005);
  EXPECT_EQ(d.state().offset, 100.0005);
  EXPECT_EQ(d.state().offset_generation, 2u);

  // Horizontal offsets clamp to their own range and leave the mode alone.
  d.state().mode.kind = scroll_mode::Pinned{};
  d.set(80, true);
  EXPECT_EQ(d.state().x_offset, 50);
  EXPECT_TRUE(scroll_pinned(d.state()));
  EXPECT_EQ(d.state().offset_generation, 3u);
}

TEST(ScrollDirectOffsets, ModesAndBadValues) {
  // An animation keeps running; a viewport that does not stick is never pinned.
  Direct a;
  a.state().mode.kind = scroll_mode::Animating{1, 200, 0};
  a.set(300);
  EXPECT_TRUE(scroll_animating(a.state()));
  Direct plain(0);
  plain.set(300);
  EXPECT_FALSE(scroll_pinned(plain.state()));

  // Offsets from outside that are not positions change nothing; negative ones go to the top; a
  // maximum that is not a number counts as 0.
  Direct d;
  d.state().offset = 120;
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    d.state().mode.core.input_moved = false;
    d.set(bad);
    EXPECT_EQ(d.state().offset, 120);
    EXPECT_FALSE(d.state().mode.core.input_moved);
  }
  d.set(-40);
  EXPECT_EQ(d.state().offset, 0);
  d.state().max_offset = std::nan("");
  d.set(90);
  EXPECT_EQ(d.state().offset, 0);
  // A request for a viewport without a state is passed over.
  const DirectOffsetRequest q[] = {{999, false, 10}};
  scroll_offsets_set(d.states, d.f.scroll_tables(), q);
  EXPECT_EQ(d.states.size(), 1u);
}

TEST(ScrollListWindow, StaleForTheViewportsOffset) {
  test::RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 800, 600});
  const uint32_t page = f.viewport(f.add(root, "page", {0, 0, 800, 200}));
  const uint32_t list = f.add(page, "list", {0, 100, 800, 2100});
  // 100 rows of 20 px, rows 0 to 20 realised, the list 100 px down the page's content.
  VirtualListState rows;
  rows.viewport_extent = 200;
  rows.viewport_key = "root/page";
  rows.origin = 100;
  virtual_list_set_estimate(rows, 20);
  std::vector<std::string> keys;
  for (int i = 0; i < 100; ++i) keys.push_back("k" + std::to_string(i));
  virtual_list_realise_rows(rows, keys, 1, false, 0);
  virtual_list_set_window(rows, 0, 20);
  ScrollStates states;
  states[f.elements[page].node_id] = scroll_state_new(0, false, 800, 200);
  ScrollState& s = states[f.elements[page].node_id];

  struct Case {
    double offset;
    bool pinned;
    bool stale;
  };
  const Case cases[] = {
      {0, false, false},
      {100, false, false},
      {180, false, false},  // shows the list's 0 to 280
      {350, false, true},   // 250 to 450: past the window
      {100, true, true},    // stuck to the end: the last rows
      {std::nan(""), false, false},
  };
  for (const Case& c : cases) {
    s.offset = c.offset;
    s.mode.kind =
        c.pinned ? ScrollModeKind{scroll_mode::Pinned{}} : ScrollModeKind{scroll_mode::Free{}};
    EXPECT_EQ(virtual_list_window_stale(f.scroll_tables(), states, "root/page/list", rows), c.stale)
        << c.offset;
  }
  // Nothing to ask: a leaving list, a list or viewport that is not there.
  s.offset = 350;
  EXPECT_FALSE(virtual_list_window_stale(f.scroll_tables(), states, "root/page/other", rows));
  rows.viewport_key = "root/nothing";
  EXPECT_FALSE(virtual_list_window_stale(f.scroll_tables(), states, "root/page/list", rows));
  rows.viewport_key = "root/page";
  f.leaving(list);
  EXPECT_FALSE(virtual_list_window_stale(f.scroll_tables(), states, "root/page/list", rows));
}

}  // namespace
}  // namespace zarn::scroll_key_lookup_test
