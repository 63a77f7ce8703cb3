/*
 * Checks how element paths become short, low-variety labels for interaction telemetry, and how the
 * element that names the route is picked. Paths are reduced to a few cleaned segments, and the
 * interner then keeps one shared string and hash per resulting label. Control, route and modal
 * names all pass through it, with fixed words where nothing usable remains. The last test climbs a
 * small element tree by parent index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/telemetry/names.h"

namespace zarn::diag_names_test {
namespace {

// Starts from an empty string because interaction_route_name appends to its output.
std::string route_name(std::string_view path, size_t keep) {
  std::string out;
  interaction_route_name(path, keep, out);
  return out;
}

TEST(InteractionNames, RouteNameTable) {
  struct Case {
    const char* path;
    size_t keep;
    const char* out;
  };
  // In the first row "#0" is dropped and doesn't count towards the limit, so the four other
  // segments all stay, and "Hello World" becomes "~" for its white space.
  const Case cases[] = {
      {"tabs/#0/agents/row/Hello World", 4, "tabs/agents/row/~"},
      {"list/item42/#3", 3, "list/item*"},
      {"order-42/detail", 3, "order-*/detail"},
      {"a1b2", 4, "a*b*"},
      {"user/3f2a9c1d7e", 4, "user/*"},
      {"h\xc3\xa9llo", 4, "h_llo"},
      {"a+b", 4, "a_b"},
      {"x.y:z-w_v", 4, "x.y:z-w_v"},
      {"#0/#1", 4, ""},
      {"", 4, ""},
      {"a//b/", 4, "a/b"},
      {"one/two/three/four/five", 3, "three/four/five"},
      {"one/two/three", 1, "three"},
      {"a12345678b", 4, "*"},           // a run of 8 or more holding a digit
      {"x1-2y", 4, "x*-*y"},
      {"tab\tkey", 4, "~"},
      {"\xe2\x80\x83lead", 4, "~"},     // Unicode white space
      {"\xf0\x9f\x98\x80!", 4, "__"},   // one "_" per character, whatever its length
  };
  for (const Case& c : cases) EXPECT_EQ(route_name(c.path, c.keep), c.out) << c.path;

  // Segments are cut to 32 bytes.
  EXPECT_EQ(route_name(std::string(40, 'q'), 4), std::string(32, 'q'));
  EXPECT_EQ(route_name(std::string(40, 'q') + "/b", 4), std::string(32, 'q') + "/b");
  // The 34 bytes are cut to 32, which leaves 31 letters and one of the three dots.
  EXPECT_EQ(route_name(std::string(31, 'q') + "...", 4), std::string(31, 'q') + ".");
  // Appends without clearing.
  std::string out = "x:";
  interaction_route_name("a/b", 4, out);
  EXPECT_EQ(out, "x:a/b");
}

TEST(InteractionNames, InternedLabels) {
  NameInterner names;
  // The index segments vanish and the digits collapse to "*", so row42 and row77 share one label.
  InternedName a = interaction_control_intern(names, "tabs/#0/row42");
  InternedName b = interaction_control_intern(names, "tabs/#9/row77");
  EXPECT_EQ(*a.text, "tabs/row*");
  EXPECT_EQ(a.text.get(), b.text.get());  // one shared string per label
  EXPECT_EQ(a.hash, name_hash("tabs/row*"));
  EXPECT_EQ(names.size(), 1u);

  EXPECT_EQ(*interaction_route_intern(names, std::nullopt, std::nullopt).text, "root");
  // A path made only of index segments cleans to nothing and gets the same name as no path.
  EXPECT_EQ(*interaction_route_intern(names, "#0/#1", std::nullopt).text, "root");
  // The modal adds only its last segment.
  EXPECT_EQ(*interaction_route_intern(names, "app/settings/pane", "app/dialog/confirm").text,
            "app/settings/pane+modal:confirm");
  // A modal that cleans to nothing is still marked, with "*" for its name.
  EXPECT_EQ(*interaction_route_intern(names, std::nullopt, "#modal").text, "root+modal:*");
  EXPECT_EQ(*interaction_name_intern(names, "window").text, "window");
}

TEST(InteractionNames, ActionsAndRanks) {
  EXPECT_EQ(interaction_action(TracedKind::KeyPress, true).action, "key_edit");
  EXPECT_EQ(interaction_action(TracedKind::KeyPress, false).action, "key");
  EXPECT_EQ(interaction_action(TracedKind::Press, false).rank, 3);
  EXPECT_EQ(interaction_action(TracedKind::SecondaryLink, false).action, "on_link_secondary");
  EXPECT_EQ(interaction_action(TracedKind::Wheel, false).rank, 2);
  EXPECT_EQ(interaction_action(TracedKind::HoverChange, false).action, "on_hover_change");
  EXPECT_EQ(interaction_action(TracedKind::PointerMove, false).rank, 1);
}

TEST(InteractionNames, RouteCoversHalfTheViewport) {
  // 0 root (keyed, full window), 1 panel (keyed, 60%), 2 small keyed card, 3 unkeyed leaf
  std::vector<RouteElement> els = {
      {"root", std::nullopt, 800, 600},
      {"root/panel", 0u, 800, 360},
      {"root/panel/card", 1u, 100, 100},
      {std::nullopt, 2u, 800, 600},  // large but without a key
  };
  // Half of 800 x 600 is 240000. The unkeyed leaf can't count, the card has 10000, and the panel
  // with 800 x 360 = 288000 is the first ancestor that covers enough.
  EXPECT_EQ(route_covering_element(els, 3, 800, 600), 1u);
  EXPECT_EQ(route_covering_element(els, 0, 800, 600), 0u);
  els[1].height = 200;
  // The panel now has only 160000, so the search goes on to the root.
  EXPECT_EQ(route_covering_element(els, 3, 800, 600), 0u);
  EXPECT_EQ(route_covering_element(els, 3, 1e5f, 1e5f), std::nullopt);
  // A zero-sized viewport still needs 1 point².
  std::vector<RouteElement> tiny = {{"dot", std::nullopt, 0.5f, 0.5f}};
  // The element covers 0.25, which is below that minimum.
  EXPECT_EQ(route_covering_element(tiny, 0, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace zarn::diag_names_test
