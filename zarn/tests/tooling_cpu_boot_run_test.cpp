// --cpu-boot through a headless run of a small application: a click moves a list of rows
// inside its clip and the CPU painter moves their pixels; a click that only recolours a row
// repaints the tiles under it on the recolour path; the snapshot's CPU and GPU pictures agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "zarn/src/app/headless.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/tests/build_fixture.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/image_test_util.h"
#include "zarn/tests/turn_fixture.h"

namespace zarn::tooling_cpu_boot_run_test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Feed {
  float offset = 0;  // how far the list has scrolled, points
  bool tinted = false;
};

El feed_view(Feed& f, Cx&) {
  using test::keyed;
  using test::on;
  using test::sized;
  El down = on(keyed(el_fill(sized(60, 24), {0.2f, 0.2f, 0.2f, 1}), "down"), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) {
                 // The list scrolls by 20 points, as a wheel's step would.
                 float& offset = cx_state<Feed>(cx).offset;
                 offset += 20;
                 cx.effects.scroll_to_requests.push_back({"list", std::nullopt, offset, std::nullopt, 0});
               });
  El tint = on(keyed(el_fill(sized(60, 24), {0.3f, 0.2f, 0.2f, 1}), "tint"), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) { cx_state<Feed>(cx).tinted = true; });
  El bar = el_children(sized(256, 32), {std::move(down), std::move(tint)});
  bar.style.set_flex_direction(layout::FlexDirection::kRow);
  std::vector<El> rows;
  for (int i = 0; i < 16; ++i) {
    const Color c = f.tinted && i == 3 ? Color{0.9f, 0.3f, 0.1f, 1} : Color{0.1f, 0.04f * float(i), 0.5f, 1};
    El label = text_from_string("Row " + std::to_string(i) + " of the feed");
    El row = el_child(el_fill(sized(240, 28), c), std::move(label));
    rows.push_back(std::move(row));
    rows.push_back(sized(256, 6));
  }
  El list = test::viewport("list", 280, test::column(std::move(rows)));
  return test::keyed(test::column({std::move(bar), std::move(list)}), "feed");
}

AppSpec<Feed> feed_spec() {
  AppSpec<Feed> spec;
  spec.title = "Feed";
  spec.window_size = {256, 320};
  spec.initial_state = [] { return Feed{}; };
  spec.view = feed_view;
  return app_spec_build(std::move(spec));
}

ToolingArgs tool_args(const std::vector<std::string>& a) {
  ToolingScan s = scan_tooling_argv(a);
  EXPECT_TRUE(std::holds_alternative<ParsedTooling>(s));
  return std::holds_alternative<ParsedTooling>(s) ? std::get<ParsedTooling>(s).args : ToolingArgs{};
}

std::vector<json> lines_of(const fs::path& p) {
  std::vector<json> out;
  std::ifstream in(p);
  for (std::string l; std::getline(in, l);) out.push_back(json::parse(l));
  return out;
}

TEST(CpuBootRun, AMovedListMovesItsPixelsAndARecolourRepaintsOnlyItsTiles) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const fs::path boot = dir.path / "boot", script = dir.path / "s.json", snap = dir.path / "s.png";
  std::ofstream(script) << R"({"events": [
    {"type": "click", "key": "down", "t": 0.1},
    {"type": "click", "key": "tint", "t": 0.3},
    {"type": "click", "key": "down", "t": 0.5},
    {"type": "mark", "name": "end", "t": 0.7}
  ]})";
  AppSpec<Feed> spec = feed_spec();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  run_headless(spec,
               tool_args({"--script", script.string(), "--scale", "1", "--snap", snap.string(), "--cpu-boot",
                          boot.string(), "--cpu-boot-threads", "3"}),
               false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  const std::vector<json> frames = lines_of(boot / "frames.jsonl");
  ASSERT_GT(frames.size(), 42u) << "past the last click";
  int moves = 0, recolours = 0;
  std::string painted;  // the frames that painted anything, for a failure's message
  for (size_t k = 0; k < frames.size(); ++k) {
    const json& f = frames[k];
    if (f.contains("paint") && f["paint"]["dirty_tiles"] != 0)
      painted += std::to_string(k) + ": " + f["paint"]["dirty_tiles"].dump() + " tiles, " + f["instances"].dump() +
                 " instances, binned " + (f["paint"]["bin_ns"] == 0 ? "no" : "yes") + "\n";
    EXPECT_EQ(f["k"], k);
    ASSERT_TRUE(f.contains("paint")) << f.dump();
    EXPECT_FALSE(f.contains("kinds"));
    const json& p = f["paint"];
    if (k == 0) {
      EXPECT_EQ(p["dirty_tiles"], p["tiles"]) << "the first frame paints every tile";
    }
    if (!p["scrolled"].is_null()) {
      ++moves;
      EXPECT_EQ(p["scrolled"][1], -20) << p.dump();
      EXPECT_LT(p["dirty_tiles"].get<uint64_t>(), p["tiles"].get<uint64_t>() / 2) << p.dump();
    }
    if (p["bin_ns"] == 0 && p["dirty_tiles"].get<uint64_t>() > 0) {
      ++recolours;
      // Row 3 alone, 240 × 28 px: its tiles in one tile row or two.
      EXPECT_LE(p["dirty_tiles"].get<uint64_t>(), 8u) << p.dump();
    }
  }
  EXPECT_EQ(moves, 2) << "each click on down\n" << painted;
  // The row's colour eases to its new one over many frames, each on the recolour path.
  EXPECT_GE(recolours, 10) << "the click on tint\n" << painted;

  // The report of the snapshot frame: its kinds and the drift from the GPU's picture.
  const size_t at = out.find("zarn-cpu-boot ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find("zarn-cpu-boot ", at + 1), std::string::npos) << "one line";
  const json report = json::parse(out.substr(at + 14, out.find('\n', at) - at - 14));
  EXPECT_EQ(report["k"], frames.size() - 1) << "the snapshot is the last frame";
  ASSERT_TRUE(report.contains("kinds"));
  EXPECT_EQ(report["kinds"].size(), 16u);
  EXPECT_GT(report["kinds"][2].get<uint64_t>(), 100u) << "the rows' glyphs";
  ASSERT_TRUE(report.contains("drift"));
  EXPECT_EQ(report["drift"]["pixels"], 256 * 320);
  EXPECT_EQ(report["drift"]["over_two"], 0) << report.dump();
  EXPECT_NE(err.find("zarn: cpu boot drift: "), std::string::npos) << err;
  for (const char* name : {"draw.bin", "cpu.png", "gpu.png"}) EXPECT_TRUE(fs::is_regular_file(boot / name)) << name;
}

}  // namespace
}  // namespace zarn::tooling_cpu_boot_run_test
