// Pictures of the window in its sample states, painted headless on the CPU at 760 × 520:
// the tree is built, committed, painted with its content and rasterized, then written to
// TEST_BINARY_DIR/view-NAME.png for looking at. The checks probe a few pixels that only a
// painted view gets right.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "app/src/demo/scenes.h"
#include "app/src/view/palette.h"
#include "app/src/view/root_view.h"
#include "zarn-base/src/color.h"
#include "zarn-motion/src/scene/tick.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/runtime/commit/apply.h"
#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/paint/content.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/text/text_frame.h"
#include "zarn/src/text/text_state.h"

namespace view_pictures_test {

using namespace vantorell;

constexpr uint32_t kW = 760, kH = 520;

struct Painted {
  zarn::RgbaPicture picture;
  std::string refused;  // why the CPU could not paint it, when it could not

  // The pixel's colour as sRGB bytes.
  std::array<int, 3> at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &picture.rgba[(size_t{y} * picture.width + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

zarn::TextState& fonts() {
  static zarn::TextState t = [] {
    zarn::TextState s = zarn::register_text_fonts({}, zarn::FamilyPair{"Inter", "Inter"});
    s.locale.reset();
    return s;
  }();
  return t;
}

Painted paint(const AppState& state) {
  zarn::TextState& text = fonts();
  zarn::RuntimeBuildState rt;
  rt.text = &text;
  zarn::BuildRequest req;
  req.viewport_w = kW;
  req.viewport_h = kH;
  req.caption.caption_mode = 2;
  req.root_view = [&](void*, zarn::ViewCx&) { return app_view(state); };
  zarn::CommitState cs;
  zarn::CommitInputs in;
  in.viewport_w = kW;
  in.viewport_h = kH;
  zarn::commit_apply(rt, cs, zarn::commit_build_and_layout(rt, req), in);
  // Long enough for every entrance to settle.
  zarn::motion::store_set_time(cs.scene.store, 10.0);
  zarn::motion::scene_tick(cs.scene);

  zarn::ImageAtlas images;
  zarn::ContentPaint cx;
  zarn::text_begin_frame(text, 0);
  cx.elements = rt.elements;
  cx.scene = &cs.scene;
  cx.text = &text;
  cx.images = &images;
  cx.linear_blend = true;
  cx.frame_time = cx.clock = 10.0;
  zarn::content_paint_begin_frame(cx);
  zarn::PaintInputs pin;
  pin.elements = rt.elements;
  pin.scene = &cs.scene;
  pin.viewport_w = kW;
  pin.viewport_h = kH;
  pin.linear_blend = true;
  pin.frame_time = 10.0;
  pin.tree = zarn::paint_tree_flags(rt.elements);
  pin.content = &cx;
  zarn::PaintBuildState ps;
  zarn::paint_build(pin, ps);

  std::vector<std::span<const uint8_t>> pages;
  for (size_t i = 0; i < zarn::atlas_page_count(text.glyphs.atlas); ++i)
    pages.push_back(zarn::atlas_page(text.glyphs.atlas, i).pixels);
  zarn::cpu_boot::CpuFrame frame;
  frame.atlas_pages = pages;
  frame.instances = ps.stream.instances;
  frame.width = kW;
  frame.height = kH;
  const zarn::Color bg = pal(0);
  frame.clear_colour = {zarn::srgb_encode(bg.r), zarn::srgb_encode(bg.g), zarn::srgb_encode(bg.b), 1};
  Painted out;
  out.picture = {kW, kH, std::vector<uint8_t>(size_t{kW} * kH * 4)};
  zarn::cpu_boot::FramePixels target{out.picture.rgba.data(), out.picture.rgba.size(), size_t{kW} * 4, kW, kH};
  zarn::cpu_boot::CpuPainter painter = zarn::cpu_boot::start_painting_pool(1);
  auto outcome = zarn::cpu_boot::cpu_paint_frame(painter, frame, target);
  if (auto* why = std::get_if<zarn::cpu_boot::NeedsGpu>(&outcome)) out.refused = zarn::cpu_boot::needs_gpu_name(*why);
  // The painter writes blue, green, red, alpha; the picture is read red first.
  for (size_t i = 0; i + 3 < out.picture.rgba.size(); i += 4) std::swap(out.picture.rgba[i], out.picture.rgba[i + 2]);
  return out;
}

AppState scene(const std::string& name) {
  AppState s = new_app_state(0);
  for (const auto& sc : demo_scenes())
    if (sc.name == name) sc.apply(s);
  return s;
}

Painted picture(const std::string& name) {
  Painted p = paint(scene(name));
  EXPECT_EQ(p.refused, "") << name;
  EXPECT_TRUE(zarn::png_write_file(std::string(TEST_BINARY_DIR) + "/view-" + name + ".png", p.picture).ok());
  return p;
}

TEST(ViewPictures, SampleStates) {
  for (const char* name : {"unpaired", "pairing", "connected", "paused", "error", "offline", "terminal",
                           "browser-installing", "browser-extension-missing", "browser-unpaired", "browser-waiting",
                           "browser-incompatible", "browser-conflict", "browser-failed", "browser-unsupported",
                           "browser-ready", "browser-on", "menu", "update-ready", "daemon-update-ready",
                           "confirm-unpair", "profiles", "agents", "agents-set-up", "agents-only",
                           "provider-remove"}) {
    Painted p = picture(name);
    // The tabs panel's fill shows in the side column between its rows, unless a menu or dialog
    // covers it.
    if (scene(name).overlay != 0) continue;
    EXPECT_EQ(p.at(600, 300), (std::array<int, 3>{0x16, 0x17, 0x19})) << name;
  }
}

bool near(std::array<int, 3> got, std::array<int, 3> want) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > 2) return false;
  return true;
}

TEST(ViewPictures, ConnectedSwitchIsLitAndTheCardsSitOnTheirFill) {
  Painted p = paint(scene("connected"));
  // On: the track left of the knob in the accent; the access row on the card fill.
  EXPECT_TRUE(near(p.at(127, 190), {0x3D, 0x9A, 0xFF}));
  EXPECT_TRUE(near(p.at(200, 470), {0x16, 0x17, 0x19}));
  Painted paused = paint(scene("paused"));
  EXPECT_TRUE(near(paused.at(170, 190), {0x2E, 0x2F, 0x33})) << "off: the track right of the knob";
}

// The leftmost column of rows [y0, y1) in the connect card that is not the window background.
uint32_t first_inked(const Painted& p, uint32_t y0, uint32_t y1) {
  for (uint32_t x = 0; x < 300; ++x)
    for (uint32_t y = y0; y < y1; ++y)
      if (!near(p.at(x, y), {0x10, 0x12, 0x14})) return x;
  return 300;
}

TEST(ViewPictures, WrappedLeadTextIsCentredLineByLine) {
  Painted p = paint(scene("unpaired"));
  // "Let your Agents use this computer," over the shorter "within the access you allow.".
  const uint32_t first = first_inked(p, 186, 202), second = first_inked(p, 206, 222);
  EXPECT_LT(first, 60u);
  EXPECT_GT(second, first + 10);
}

}  // namespace view_pictures_test
