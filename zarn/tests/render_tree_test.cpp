// Element trees written as JSON with CSS properties, read onto elements and rendered through
// the runtime by both rasterizers: the readers' mapping and errors, and the fixture trees
// against their golden pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/tooling/png_file.h"
#include "zarn/src/tooling/tree/tree_frame.h"
#include "zarn/src/tooling/tree/tree_json.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/tooling_picture_util.h"

namespace zarn::render_tree_test {
namespace {

Result<TreeDocument> parse(const std::string& text) {
  return tree_document_from_json(nlohmann::json::parse(text), 200, 100);
}

TEST(TreeJson, BadTreesAreErrorsNamingWhatIsWrong) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"j({"style": {"colour": "#ff0000"}})j", "unknown CSS property: colour"},
      {R"j({"style": {"text-shadow": "0 1px red"}})j", "unknown CSS property: text-shadow"},
      {R"j({"style": {"width": "12qq"}})j", "bad value for CSS property width: 12qq"},
      {R"j({"styles": {}})j", "unknown node field: \"styles\""},
      {R"j({"style": {"background-color": "#12345"}})j", "bad colour for background-color: #12345"},
      {R"j({"style": {"color": "rgb(1, 2)"}})j", "bad colour for color: rgb(1, 2)"},
      {R"j({"style": {"border": "1px dashed #000000"}})j", "border style dashed is not supported (solid only)"},
      {R"j({"style": {"border": "1px solid nothing"}})j", "bad value for border: 1px solid nothing"},
      {R"j({"style": {"box-shadow": "0 2px"}, "children": [{"style": {"box-shadow": "3px"}}]})j",
       "bad value for box-shadow: 3px"},
      {R"j({"style": {"box-shadow": "inset 0 1px 2px #000000"}})j",
       "inset box shadows are not supported: inset 0 1px 2px #000000"},
      {R"j({"style": {"font-size": "0px"}})j", "bad value for font-size: 0px"},
      {R"j({"style": {"font-weight": "heavy"}})j", "bad value for font-weight: heavy"},
      {R"j({"style": {"text-align": "justify"}})j", "bad value for text-align: justify"},
      {R"j({"style": {"opacity": "half"}})j", "bad value for opacity: half"},
      {R"j({"text": ["a"]})j", "\"text\" must be a string"},
      {R"j({"text": "a", "children": [{}]})j", "a node with text has no children"},
      {R"j({"children": {}})j", "\"children\" must be a list"},
      {R"j({"viewport": [10], "tree": {}})j", "\"viewport\" wants [width, height], two numbers of at least 0, not [10]"},
  };
  for (const Case& c : cases) {
    Result<TreeDocument> d = parse(c.json);
    ASSERT_FALSE(d) << c.json;
    EXPECT_EQ(d.error(), c.error) << c.json;
  }
}

TEST(TreeJson, PaintPropertiesLandOnTheElement) {
  Result<TreeDocument> d = parse(R"j({"viewport": [300, 120], "tree": {"style": {
      "width": "120px", "background-color": "#ff000080", "border": "solid 2px rgb(0, 0, 255)",
      "border-radius": "6px", "opacity": 0.5,
      "box-shadow": "1px 2px 3px 4px rgba(0, 0, 0, 0.5), 0 8px #00ff00"}}})j");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->viewport_w, 300);
  EXPECT_EQ(d->viewport_h, 120);
  const El& e = d->root;
  EXPECT_EQ(layout::style_dimension(e.style, layout::DimSlot::Width), layout::Dimension::length(120));
  EXPECT_FLOAT_EQ(e.visual.background.r, 1);
  EXPECT_FLOAT_EQ(e.visual.background.a, 128.0f / 255);
  ASSERT_TRUE(e.visual.border.get());
  EXPECT_EQ(e.visual.border.get()->width, 2);
  EXPECT_EQ(e.visual.border.get()->color, (Color{0, 0, 1, 1}));
  EXPECT_EQ(e.visual.corner_radius, 6);
  EXPECT_EQ(e.visual.opacity, 0.5f);
  const Decoration* deco = e.visual.decoration.get();
  ASSERT_TRUE(deco);
  EXPECT_EQ(deco->border_in_layout, 1);  // the border takes room, as in CSS
  ASSERT_EQ(deco->shadows.size(), 2u);
  const Shadow& s = deco->shadows[0];
  EXPECT_EQ((std::vector<float>{s.x, s.y, s.blur, s.spread, s.color.a}), (std::vector<float>{1, 2, 3, 4, 0.5f}));
  EXPECT_EQ((std::vector<float>{deco->shadows[1].y, deco->shadows[1].blur, deco->shadows[1].color.g}),
            (std::vector<float>{8, 0, 1}));
}

TEST(TreeJson, TextStylesInheritAndTheLeafsOwnWin) {
  Result<TreeDocument> d = parse(R"j({"style": {"color": "#ffffff", "font-size": "20px", "line-height": 1.5,
      "font-family": "'Fira Code', monospace", "text-align": "center"},
      "children": [
        {"text": "inherits"},
        {"style": {"font-size": "10px", "font-weight": "bold", "font-family": "monospace", "text-align": "right",
                   "line-height": "13px", "color": "rgba(0, 0, 0, 0.5)"}, "text": "own"},
        {"style": {"font-size": "10px"}, "text": "factor"}]})j");
  ASSERT_TRUE(d) << d.error();
  const std::vector<El>& kids = d->root.children;
  ASSERT_EQ(kids.size(), 3u);
  auto text_of = [](const El& box) -> const TextContent& {
    EXPECT_EQ(box.children.size(), 1u);
    return *box.children.at(0).text.get();
  };
  const TextContent& a = text_of(kids[0]);
  EXPECT_EQ(a.text, "inherits");
  EXPECT_EQ(a.color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(a.color_set, 1);
  EXPECT_EQ(a.base.size, 20);
  EXPECT_EQ(a.base.line_height, 30);  // the factor times the size
  EXPECT_EQ(a.base.family, (FontFamilyKind{FamilyKind::Named, "Fira Code"}));
  EXPECT_EQ(a.wrap_a, 1);
  const TextContent& b = text_of(kids[1]);
  EXPECT_EQ(b.base.size, 10);
  EXPECT_EQ(b.base.weight, 700);
  EXPECT_EQ(b.base.line_height, 13);
  EXPECT_EQ(b.base.family.kind, FamilyKind::Mono);
  EXPECT_EQ(b.color.a, 0.5f);
  // An inherited unitless line height follows the leaf's own font size.
  EXPECT_EQ(text_of(kids[2]).base.line_height, 15);
  EXPECT_EQ(TextAlign(a.align), TextAlign::Centre);
  EXPECT_EQ(TextAlign(b.align), TextAlign::Right);
}

std::string fixture(const std::string& name) { return std::string(TEST_SOURCE_DIR) + "/tests/data/render_tree/" + name; }

struct Fixture {
  const char* name;
  float scale;
};
// The card has a shadow and a rounded border, the buttons text centred in them and one at
// opacity 0.6, the list 50 rows of two text styles.
const Fixture kFixtures[] = {{"card", 1}, {"buttons", 2}, {"list", 1}};

// How two pictures of one frame differ: the largest channel difference and the pixels that
// differ at all, outside the rectangles left out (device pixels, x, y, w, h).
struct Difference {
  int worst = 0;
  size_t differing = 0;
  size_t compared = 0;
  std::string first;
};

Difference compare(const FrameBytes& a, const RgbaPicture& b, const std::vector<Vec4>& left_out) {
  Difference d;
  for (uint32_t y = 0; y < b.height; ++y) {
    for (uint32_t x = 0; x < b.width; ++x) {
      const bool out = std::any_of(left_out.begin(), left_out.end(), [&](const Vec4& r) {
        return x + 1 > r.x && x < r.x + r.z && y + 1 > r.y && y < r.y + r.w;
      });
      if (out) continue;
      ++d.compared;
      const size_t i = (size_t{y} * b.width + x) * 4;
      int worst = 0;
      for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(int(a[i + k]) - int(b.rgba[i + k])));
      if (worst == 0) continue;
      if (worst > d.worst && d.first.empty()) d.first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
      d.worst = std::max(d.worst, worst);
      ++d.differing;
    }
  }
  return d;
}

// The GPU renderer draws layer scopes as plain records, so group opacity shows only on the CPU:
// what a scope covers is left out of the GPU's comparison.
std::vector<Vec4> layer_scopes(const std::vector<Instance>& stream) {
  std::vector<Vec4> out;
  for (const Instance& i : stream)
    if (instance_kind(i) == InstanceKind::LayerBegin) out.push_back(i.rect);
  return out;
}

std::unique_ptr<TreeFrame> painted(const Fixture& f) {
  Result<TreeDocument> doc = tree_document_read(fixture(std::string(f.name) + ".json"), 800, 600);
  EXPECT_TRUE(doc) << doc.error();
  if (!doc) return nullptr;
  Result<std::unique_ptr<TreeFrame>> frame = tree_frame_new(std::move(*doc), f.scale);
  EXPECT_TRUE(frame) << frame.error();
  if (!frame) return nullptr;
  tree_frame_paint(**frame);
  return std::move(*frame);
}

// A golden picture: ZARN_UPDATE_GOLDENS=1 writes it from the CPU painter's frame.
RgbaPicture golden(const Fixture& f, const TreeFrame& frame, const FrameBytes& cpu) {
  const std::string path = fixture(std::string(f.name) + ".png");
  if (const char* u = std::getenv("ZARN_UPDATE_GOLDENS"); u && std::string(u) == "1") {
    EXPECT_TRUE(write_png_file(path, frame.width, frame.height, cpu));
  }
  std::optional<RgbaPicture> g = testing::read_png(path);
  EXPECT_TRUE(g) << "no golden picture " << path;
  return g ? *g : RgbaPicture{frame.width, frame.height, FrameBytes(size_t{frame.width} * frame.height * 4)};
}

// The CPU painter is exact from run to run: its frame matches the golden to within one step of
// 8 bits (left for libraries that round a last bit differently), on at most 0.1 % of the pixels.
TEST(TreeRender, TheCpuPainterDrawsTheGoldenPictures) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<TreeFrame> frame = painted(f);
    ASSERT_TRUE(frame);
    cpu_boot::CpuPainter painter = cpu_boot::start_painting_pool(2);
    Result<FrameBytes> cpu = tree_frame_cpu(*frame, painter);
    ASSERT_TRUE(cpu) << cpu.error();
    EXPECT_TRUE(write_png_file(std::string(TEST_BINARY_DIR) + "/tree_" + f.name + "_cpu.png", frame->width,
                               frame->height, *cpu));
    const RgbaPicture g = golden(f, *frame, *cpu);
    ASSERT_EQ(g.width, frame->width);
    ASSERT_EQ(g.height, frame->height);
    const Difference d = compare(*cpu, g, {});
    EXPECT_LE(d.worst, 1) << "first at " << d.first;
    EXPECT_LE(d.differing, d.compared / 1000);
  }
}

// The renderer on the device draws the same pictures: no channel more than one step of 8 bits
// from the golden, on at most 1 % of the pixels (soft edges of shadows and corners may round a
// last bit the other way on a device), outside layer scopes.
TEST(TreeRender, TheGpuRendererAgreesWithTheGoldenPictures) {
  ZARN_NEED_GPU(ctx);
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<TreeFrame> frame = painted(f);
    ASSERT_TRUE(frame);
    std::optional<render::Renderer> renderer;
    Result<FrameBytes> gpu = tree_frame_gpu(*frame, *ctx, renderer);
    ASSERT_TRUE(gpu) << gpu.error();
    EXPECT_TRUE(write_png_file(std::string(TEST_BINARY_DIR) + "/tree_" + f.name + "_gpu.png", frame->width,
                               frame->height, *gpu));
    std::optional<RgbaPicture> g = testing::read_png(fixture(std::string(f.name) + ".png"));
    ASSERT_TRUE(g);
    const Difference d = compare(*gpu, *g, layer_scopes(tree_frame_stream(*frame)));
    EXPECT_GT(d.compared, size_t{frame->width} * frame->height * 8 / 10);
    EXPECT_LE(d.worst, 1) << "first at " << d.first;
    EXPECT_LE(d.differing, d.compared / 100);
  }
}

// What the frame holds comes from the tree: the text was laid out, shaped and drawn, and a
// second paint of the same runtime draws the same stream.
TEST(TreeRender, AFrameCarriesTheTreesTextAndRepaintsTheSame) {
  std::unique_ptr<TreeFrame> frame = painted(kFixtures[2]);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 280u);
  EXPECT_EQ(frame->height, 1200u);
  const std::vector<Instance> first = tree_frame_stream(*frame);
  const size_t glyphs = size_t(std::count_if(first.begin(), first.end(), [](const Instance& i) {
    return instance_kind(i) == InstanceKind::Glyph;
  }));
  // "document-01.txt" and "12 KB" have 18 glyphs that draw (the space none); 50 rows of such.
  EXPECT_GT(glyphs, 50u * 16);
  tree_frame_paint(*frame);
  const std::vector<Instance>& second = tree_frame_stream(*frame);
  ASSERT_EQ(second.size(), first.size());
  EXPECT_EQ(0, std::memcmp(second.data(), first.data(), first.size() * sizeof(Instance)));
}

TEST(TreeRender, FramesNoTargetCanHoldAreRefused) {
  for (float scale : {0.0f, -1.0f, 1000.0f}) {
    Result<TreeDocument> d = parse(R"j({"viewport": [200, 100], "tree": {}})j");
    ASSERT_TRUE(d);
    Result<std::unique_ptr<TreeFrame>> f = tree_frame_new(std::move(*d), scale);
    EXPECT_FALSE(f) << scale;
  }
  Result<TreeDocument> empty = parse(R"j({"viewport": [0, 100], "tree": {}})j");
  ASSERT_TRUE(empty);
  Result<std::unique_ptr<TreeFrame>> f = tree_frame_new(std::move(*empty), 1);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), "a frame of 0x100 pixels cannot be rendered (each side 1 to 16384)");
}

// The tool: its options, its picture and its errors.
std::string run_tool(const std::string& args, int& status) {
  const std::string err = std::string(TEST_BINARY_DIR) + "/render_tree_stderr.txt";
  status = std::system((std::string(ZARN_RENDER_TREE) + " " + args + " 2>" + err).c_str());
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TreeRenderTool, WritesTheFrameAndRefusesBadInput) {
  const std::filesystem::path dir = std::filesystem::path(TEST_BINARY_DIR) / "render_tree_tool";
  std::filesystem::create_directories(dir);
  const std::string tree = (dir / "bare.json").string(), bad = (dir / "bad.json").string();
  std::ofstream(tree) << R"j({"style": {"width": "100%", "height": "100%", "background-color": "#336699"}})j";
  std::ofstream(bad) << R"j({"style": {"background-colour": "#336699"}})j";
  int status = 0;
  const std::string out = (dir / "bare.png").string();
  run_tool("--cpu --scale 2 --viewport 30x20 " + tree + " " + out, status);
  ASSERT_EQ(status, 0);
  std::optional<RgbaPicture> p = testing::read_png(out);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 60u);
  EXPECT_EQ(p->height, 40u);
  EXPECT_EQ(testing::pixel(*p, 30, 20), (std::array<uint8_t, 4>{0x33, 0x66, 0x99, 255}));

  EXPECT_NE(run_tool("--cpu " + bad + " " + out, status).find("zarn: unknown CSS property: background-colour"),
            std::string::npos);
  EXPECT_EQ(status, 1);
  EXPECT_NE(run_tool("--cpu " + (dir / "missing.json").string() + " " + out, status).find("zarn: cannot open"),
            std::string::npos);
  EXPECT_EQ(status, 1);
  for (const char* args : {"--fast a b", "--scale 0 a b", "--viewport 10 a b", "a", "a b c"}) {
    EXPECT_NE(run_tool(args, status).find("usage: zarn-render-tree"), std::string::npos) << args;
    EXPECT_EQ(status, 2) << args;
  }
}

}  // namespace
}  // namespace zarn::render_tree_test
