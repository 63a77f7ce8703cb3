/*
 * Carries a JSON description of elements to pixels in steps that share one ContentScene. The tree
 * is parsed first, set_text may then replace and lay out an element's text, paint_scene turns the
 * tree into instances, and draw_scene draws the instances the last paint left in the scene.
 * Failures are reported through gtest without stopping the test.
 */
#include "zarn/tests/content_scene.h"

#include <gtest/gtest.h>

#include "zarn/src/render/image_upload.h"
#include "zarn/src/text/paragraphs.h"
#include "zarn/src/text/text_frame.h"
#include "zarn/tests/png_write.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::testing {

ContentScene content_scene(const std::string& json) {
  ContentScene s;
  Result<paint_test::PaintTree> t = paint_test::parse_paint_tree(json);
  if (!t) {
    ADD_FAILURE() << t.error();
    // On failure an empty motion scene is put in, so that the pointer paint_scene takes from the
    // tree is not null.
    s.tree.scene = std::make_unique<motion::MotionScene>();
  } else {
    s.tree = std::move(*t);
  }
  s.text = inter_state();
  return s;
}

ElementRecord& element_at(ContentScene& s, const std::string& key_path) {
  for (ElementRecord& r : s.tree.elements) {
    if (r.key_path == key_path) return r;
  }
  ADD_FAILURE() << "no element " << key_path;
  return s.tree.elements.front();
}

void set_text(ContentScene& s, const std::string& key_path, TextContent t) {
  ElementRecord& r = element_at(s, key_path);
  r.text.mut() = std::move(t);
  // Read back from the record, as t has been moved from and e.style must point into the stored
  // content.
  const TextContent& c = *r.text.get();
  const TextExtras* x = c.extras.get();
  ElementText e;
  e.text = c.text;
  e.spans = c.spans;
  e.style = &c.base;
  if (x) {
    e.indents = x->indents;
    e.objects = x->objects;
  }
  e.direction_mode = c.direction_mode;
  e.rtl = c.rtl == 1;
  e.wrap = c.wrap_a != 0;
  e.secure = c.secure == 1;
  const float scale = s.tree.scale;
  // An element 100 wide with side insets of 10 at scale 2 gives (100 - 10 - 10) * 2 = 160.
  const float width = (r.rect[2] - r.insets()[0] - r.insets()[2]) * scale;
  const std::optional<float> max_width = c.wrap_a != 0 ? std::optional<float>(width) : std::nullopt;
  r.text_layout = paragraphs_layout(s.text, e, r.edit_state().has(), max_width, TextAlign::Start, nullptr, scale);
}

const std::vector<Instance>& paint_scene(ContentScene& s, double now, uint32_t pinned) {
  text_begin_frame(s.text, pinned);
  ContentPaint& cx = s.content;
  // Set on each frame because several of these point into s itself, and a pointer taken before the
  // scene was moved would go stale.
  cx.elements = s.tree.elements;
  cx.scene = s.tree.scene.get();
  cx.text = &s.text;
  cx.images = &s.images;
  cx.device_scale = s.tree.scale;
  cx.linear_blend = s.tree.srgb;
  cx.frame_time = now;
  cx.clock = now;
  content_paint_begin_frame(cx);
  PaintInputs in = paint_test::paint_inputs(s.tree);
  in.frame_time = now;
  in.content = &cx;
  paint_build(in, s.paint);
  return s.paint.stream.instances;
}

render::testing::Rendered draw_scene(gpu::GpuContext& ctx, ContentScene& s, const Vec4& clear) {
  using namespace render;
  const uint32_t w = uint32_t(s.tree.viewport_w * s.tree.scale), h = uint32_t(s.tree.viewport_h * s.tree.scale);
  // Made with the context of the first draw, so later draws of this scene must pass the same one.
  if (!s.renderer) {
    s.renderer = renderer_new(ctx, gpu::TextureFormat::Rgba8Unorm);
    s.renderer->linear_blend = false;
  }
  Renderer& r = *s.renderer;
  OffscreenTarget target = offscreen_target_new(ctx, w, h, gpu::TextureFormat::Rgba8Unorm);
  upload_image_atlas(r, ctx, s.images);
  renderer_prepare(r, ctx, s.text.glyphs, s.paint.stream.instances, w, h);
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "frame");
  const float c[4] = {clear.x, clear.y, clear.z, clear.w};
  render_frame_clear(r, enc, target.view, c);
  gpu_submit_frame(r, ctx, enc);
  Result<std::vector<uint8_t>> px = offscreen_read_pixels(ctx, target);
  EXPECT_TRUE(px.ok());
  // A failed read still gives a zeroed picture of the full size, so pixel probes stay in bounds.
  return render::testing::Rendered{px.ok() ? *px : std::vector<uint8_t>(size_t{w} * h * 4), w, h};
}

std::string save_picture(const render::testing::Rendered& img, const std::string& name) {
  const std::string path = std::string(TEST_BINARY_DIR) + "/" + name + ".png";
  EXPECT_TRUE(write_png(path, img.px, img.w, img.h));
  return path;
}

}  // namespace zarn::testing
