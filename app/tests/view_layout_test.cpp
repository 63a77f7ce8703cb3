/*
 * Lays out the whole window from the demo state and checks the resulting rectangles, which the
 * element tree alone can't show. Laid does the work in its constructor, and the tests then look up
 * records by key path. In these records rect holds position and size, while abs_rect holds the
 * left, top, right and bottom edges in the window.
 */
#include <gtest/gtest.h>

#include "app/src/demo/scenes.h"
#include "app/src/view/root_view.h"
#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/commit/install_build.h"
#include "zarn/src/text/text_state.h"

namespace view_layout_test {

using namespace vantorell;

// The demo window laid out at its own size with the built-in faces.
struct Laid {
  zarn::TextState text = zarn::register_text_fonts({}, zarn::FamilyPair{"Inter", "Inter"});
  zarn::RuntimeBuildState rt;
  zarn::BuildRequest req;
  AppState state = new_demo_state();

  explicit Laid(AppState s) : state(std::move(s)) {
    text.locale.reset();
    // The runtime keeps a pointer to a member and the view callback captures this, so a Laid must
    // stay where it was built and not be copied or moved.
    rt.text = &text;
    req.viewport_w = 760;
    req.viewport_h = 520;
    req.caption.caption_mode = 2;
    req.root_view = [this](void*, zarn::ViewCx&) { return app_view(state); };
    // Building only produces a result; installing it is what fills rt.elements for the lookups.
    zarn::runtime_install_build(rt, zarn::commit_build_and_layout(rt, req));
  }

  // Matches the full path. An element without a key appears in it as # and its index, so
  // reordering such siblings changes the paths. Returns nullptr if nothing matches.
  const zarn::ElementRecord* find(const std::string& path) const {
    for (const zarn::ElementRecord& r : rt.elements)
      if (r.key_path == path) return &r;
    return nullptr;
  }
};

TEST(ViewLayout, ConnectCardKeepsItsWidthBesideTheSideColumn) {
  Laid l(new_demo_state());
  const auto* window = l.find("root/window");
  const auto* header = l.find("root/window/header");
  const auto* card = l.find("root/window/#1/connection");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->rect[2], 760);
  EXPECT_EQ(header->rect[3], 44);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(window->rect[2], 760);
  EXPECT_EQ(window->rect[3], 520);
  EXPECT_EQ(card->rect[2], 300);
  // The body takes what the header leaves.
  EXPECT_EQ(card->rect[3], 476);
  // The column gets what the card leaves: 760 - 300 = 460 wide, and 520 - 44 = 476 high below the
  // header.
  const auto* side = l.find("root/window/#1/#1");
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->rect[0], 300);
  EXPECT_EQ(side->rect[2], 460);
  EXPECT_EQ(side->rect[3], 476);
}

TEST(ViewLayout, AccessRowSpansTheCardAtTheBottom) {
  Laid l(new_demo_state());
  const zarn::ElementRecord* access = nullptr;
  for (const auto& r : l.rt.elements)
    if (r.key_path.ends_with("/access")) access = &r;
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->abs_rect[0], 16);
  // The right edge, not a width: the 300 wide card less a margin of 16. The left edge above has
  // the same margin.
  EXPECT_EQ(access->abs_rect[2], 284);
  EXPECT_EQ(access->rect[3], 56);
  EXPECT_LE(access->abs_rect[3], 520 - 16);
}

TEST(ViewLayout, TabsPanelFillsTheSideColumnAndALongTitleLeavesTheAgeInItsRow) {
  AppState s = new_demo_state();
  // The forty letters without a space can't be wrapped at a word, which puts the most pressure on
  // the age beside the title.
  s.sessions[1].title = std::string(40, 'W') + " and a title far longer than any row of the list could hold";
  Laid l(std::move(s));
  const zarn::ElementRecord* panel = nullptr;
  size_t row = 0;
  for (size_t i = 0; i < l.rt.elements.size(); ++i) {
    const auto& r = l.rt.elements[i];
    if (r.key_path.ends_with("/lists")) panel = &r;
    if (r.key() && *r.key() == "session-" + l.state.sessions[1].id) row = i;
  }
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->abs_rect[0], 300);
  EXPECT_EQ(panel->abs_rect[1], 44);
  // The column is 460 by 476, and the panel leaves 16 free at the right and at the bottom.
  EXPECT_EQ(panel->rect[2], 444);
  EXPECT_EQ(panel->rect[3], 460);

  // Index 0 doubles as "not found", which works because the session row is never the first record.
  ASSERT_NE(row, 0u);
  const auto& r = l.rt.elements[row];
  EXPECT_EQ(r.rect[3], 52);
  EXPECT_LE(r.abs_rect[2], panel->abs_rect[2]);
  // Dot, texts, age: the age keeps its width at the row's end, the texts give way.
  std::vector<const zarn::ElementRecord*> parts;
  for (const auto& e : l.rt.elements)
    if (e.parent && *e.parent == row) parts.push_back(&e);
  ASSERT_EQ(parts.size(), 3u);
  const auto* texts = parts[1];
  const auto* age = parts[2];
  EXPECT_GT(age->rect[2], 0);
  // The texts may shrink but must end before the age starts; the age in turn stays at least 12
  // from the row's right edge.
  EXPECT_LE(texts->abs_rect[2], age->abs_rect[0]);
  EXPECT_LE(age->abs_rect[2], r.abs_rect[2] - 12);
}

}  // namespace view_layout_test
