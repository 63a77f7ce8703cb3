#include <gtest/gtest.h>

#include "app/src/demo/scenes.h"
#include "app/src/view/root_view.h"
#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/text/text_state.h"

namespace {

using namespace vantorell;

// The demo window laid out at its own size with the built-in faces.
struct Laid {
  zarn::TextState text = zarn::register_text_fonts({}, zarn::FamilyPair{"Inter", "Inter"});
  zarn::RuntimeBuildState rt;
  zarn::BuildRequest req;
  AppState state = new_demo_state();

  explicit Laid(AppState s) : state(std::move(s)) {
    text.locale.reset();
    rt.text = &text;
    req.viewport_w = 760;
    req.viewport_h = 520;
    req.caption.caption_mode = 2;
    req.root_view = [this](void*, zarn::ViewCx&) { return app_view(state); };
    zarn::build_output_install(rt, zarn::commit_build_and_layout(rt, req));
  }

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
  EXPECT_EQ(access->abs_rect[2], 284);
  EXPECT_EQ(access->rect[3], 56);
  EXPECT_LE(access->abs_rect[3], 520 - 16);
}

}  // namespace
