#pragma once
// Frames of laid-out elements with text, pictures and icons painted by the paint build and its
// content painter, and drawn by the GPU renderer into a read-back target: the pictures the
// content tests look at and probe.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/paint/content.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/gpu_frame.h"
#include "zarn/tests/paint_tree.h"

namespace zarn::testing {

struct ContentScene {
  paint_test::PaintTree tree;
  TextState text;
  ImageAtlas images;
  ContentPaint content;
  PaintBuildState paint;
  // Made by the first draw and kept: its atlases hold what earlier frames uploaded.
  std::optional<render::Renderer> renderer;
};

// The tree of paint_tree.h, with the built-in Inter faces.
ContentScene content_scene(const std::string& json);

ElementRecord& element_at(ContentScene& s, const std::string& key_path);

// Gives the element its text and lays it out in its content box at the tree's scale.
void set_text(ContentScene& s, const std::string& key_path, TextContent t);

// One frame: the text frame start, then the paint build with the content painter.
// `pinned`: the atlas pages the frame's start holds in use, as a renderer still drawing them does.
const std::vector<Instance>& paint_scene(ContentScene& s, double now = 0, uint32_t pinned = 0);

// The frame drawn on the device (straight alpha read back, premultiplied clear in linear light),
// by the scene's renderer.
render::testing::Rendered draw_scene(gpu::GpuContext& ctx, ContentScene& s, const Vec4& clear);

// Writes the picture as TEST_BINARY_DIR/name.png and answers the path.
std::string save_picture(const render::testing::Rendered& img, const std::string& name);

}  // namespace zarn::testing
