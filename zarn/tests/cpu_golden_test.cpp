#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cpu_box_scene.h"
#include "cpu_scene.h"

namespace zarn::cpu_boot::cpu_golden_test {
namespace {

const std::string kData = std::string(TEST_SOURCE_DIR) + "/tests/data/cpu_raster/";

struct Probe {
  uint32_t x, y;
  uint8_t r, g, b, a;
};

struct Golden {
  const char* name;
  std::vector<Probe> probes;
};

// Pixel probes at known places; the golden picture covers the rest, within 1 per channel.
const Golden kGoldens[] = {
    {"kinds",
     {
         {50, 35, 51, 102, 204, 255},   // inside the bordered box
         {11, 35, 0, 0, 51, 255},       // its left border
         {3, 3, 255, 255, 255, 255},    // background
         {150, 35, 230, 128, 26, 255},  // the continuous-corner box
         {111, 11, 255, 255, 255, 255}, // outside its continuous corner
         {130, 81, 247, 0, 8, 255},     // near the top of the gradient box: t = 0.03
         {130, 128, 8, 0, 247, 255},    // near its bottom: t = 0.97
         {130, 170, 0, 128, 230, 255},  // the two triangles
         {50, 108, 255, 255, 255, 255}, // the inset shadow's lit middle
     }},
    {"clips",
     {
         {50, 25, 230, 77, 51, 255},   // inside the soft clip
         {5, 50, 26, 26, 26, 255},     // outside it
         {150, 25, 51, 179, 230, 255}, // inside the rounded clip
         {111, 11, 26, 26, 26, 255},   // cut by its rounded corner
     }},
    {"layers",
     {
         {50, 50, 127, 127, 255, 255},   // the group's overlap: blue once at half opacity
         {20, 20, 255, 127, 127, 255},   // red at half opacity
         {150, 50, 255, 255, 255, 255},  // inside the hole's clear radius
         {106, 6, 255, 255, 255, 255},   // cut by the rounded clip
     }},
};

TEST(CpuGolden, ScenesMatchTheirPictures) {
  const bool update = std::getenv("ZARN_UPDATE_GOLDENS") != nullptr;
  for (const Golden& g : kGoldens) {
    Result<Scene> scene = read_scene_file(kData + g.name + ".json");
    ASSERT_TRUE(scene.ok()) << scene.error();
    const std::vector<uint8_t> one = paint_scene(*scene, 1);
    const std::vector<uint8_t> six = paint_scene(*scene, 6);
    ASSERT_EQ(one, six) << g.name << ": 1 and 6 painting threads differ";
    const Image img = bgra_to_image(one, scene->width, scene->height);
    const std::string png = kData + g.name + ".png";
    if (update) {
      ASSERT_TRUE(write_png(png, img).ok());
    }
    Result<Image> want = read_png(png);
    ASSERT_TRUE(want.ok()) << want.error();
    ASSERT_EQ(want->width, img.width);
    ASSERT_EQ(want->height, img.height);
    uint64_t off = 0;
    for (size_t i = 0; i < img.rgba.size(); ++i) off += std::abs(int(img.rgba[i]) - int(want->rgba[i])) > 1;
    EXPECT_EQ(off, 0u) << g.name << ": channels off by more than 1";
    for (const Probe& p : g.probes) {
      const uint8_t* px = &img.rgba[(size_t{p.y} * img.width + p.x) * 4];
      const uint8_t want_px[4] = {p.r, p.g, p.b, p.a};
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(px[c], want_px[c], 1) << g.name << " at " << p.x << "," << p.y << " c" << c;
    }
  }
}

TEST(CpuGolden, ByteIdenticalWithOneAndSixThreads) {
  Scene s;
  s.width = 1520;
  s.height = 1040;
  s.clear = {0.95f, 0.95f, 0.95f, 1};
  s.instances = test::box_scene(test::box_specs(500, 760, 520), 2.0f);
  const std::vector<uint8_t> one = paint_scene(s, 1);
  EXPECT_EQ(one, paint_scene(s, 6));
  EXPECT_EQ(one, paint_scene(s, 3));
  if (std::getenv("ZARN_CPU_SCENE_PNG")) {
    ASSERT_TRUE(write_png(std::getenv("ZARN_CPU_SCENE_PNG"), bgra_to_image(one, s.width, s.height)).ok());
  }
}

TEST(CpuGolden, SceneErrors) {
  const char* bad[] = {
      "[]",
      R"({"width": 10})",
      R"({"width": -1, "height": 5})",
      R"({"width": 100000, "height": 5})",
      R"({"width": 10, "height": 5, "instances": [{"rect": [1, 2]}]})",
      R"({"width": 10, "height": 5, "instances": [{"kind": "box"}]})",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_scene_json(text).ok()) << text;
  Result<Scene> ok = parse_scene_json(R"({"width": 10, "height": 5, "instances": [{"kind": 5}]})");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->instances[0].clip, kUnboundedClip);
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_golden_test
