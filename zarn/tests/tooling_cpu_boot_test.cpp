// The --cpu-boot run's pieces: the drift between a CPU and a GPU picture, the GPU half that
// writes gpu.png and prints the report, draw.bin's layout, the kind counts and the frame line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zarn/src/tooling/cpu_boot_run.h"

namespace zarn::tooling_cpu_boot_test {
namespace {

namespace fs = std::filesystem;
using cpu_boot::DriftImage;
using cpu_boot::DriftReport;

// Calls the pieces directly on small hand-made pictures and frames, so that results can be worked
// out by hand. drift_between compares two pictures given as bytes, and drift_line words the
// result. write_gpu_png_and_drift joins the halves of a run: it takes the CPU picture and report
// kept in `pending`, compares them with the GPU's bytes and clears `pending`, so one kept picture
// serves one call. The file and report tests pin byte offsets and JSON text.
struct Case {
  std::string name;
  // Edits the copy while it is still in B, G, R, A order: offset 0 of a pixel is blue, 1 green, 2
  // red and 3 alpha.
  std::function<void(std::vector<uint8_t>& bgra)> change;
  // In order: pixels compared, pixels that differ, pixels that differ by more than 2, and the
  // largest difference.
  DriftReport want;
};

TEST(CpuBootDrift, KnownDifferences) {
  // 3 × 2 pixels; the GPU picture is the CPU's with R and B swapped into R, G, B, A order.
  std::vector<uint8_t> cpu;
  // Pixel i is blue 10i, green 100 + i, red 200 - i; pixel 4 is 40, 104, 196. The small changes
  // below therefore never wrap around a byte.
  for (int i = 0; i < 6; ++i) cpu.insert(cpu.end(), {uint8_t(10 * i), uint8_t(100 + i), uint8_t(200 - i), 255});
  auto rgba_of = [](std::vector<uint8_t> b) {
    for (size_t i = 0; i + 3 < b.size(); i += 4) std::swap(b[i], b[i + 2]);
    return b;
  };
  // A difference of exactly 2 counts as differing but not as over two. Byte 4 * 4 + 1 is the green
  // of pixel 4, in the second row, so a wrong row step would show.
  const std::vector<Case> cases = {
      {"identical", [](auto&) {}, {6, 0, 0, 0}},
      {"one green off by 3", [](auto& b) { b[4 * 4 + 1] += 3; }, {6, 1, 1, 3}},
      {"one blue off by 2", [](auto& b) { b[0] += 2; }, {6, 1, 0, 2}},
      {"every pixel one level", [](auto& b) { for (size_t i = 0; i < b.size(); i += 4) b[i + 2] -= 1; }, {6, 6, 0, 1}},
      {"alpha counts", [](auto& b) { b[3] = 0; }, {6, 1, 1, 255}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> gpu_bgra = cpu;
    c.change(gpu_bgra);
    const std::vector<uint8_t> gpu = rgba_of(gpu_bgra);
    // 12 is the stride, 3 pixels of 4 bytes; the last flag tells that the bytes start with red.
    const DriftReport r = cpu_boot::drift_between(DriftImage{cpu, 12, 3, 2, false}, DriftImage{gpu, 12, 3, 2, true});
    EXPECT_EQ(r, c.want) << c.name;
  }
  // Pictures of other sizes compare what both have; rows follow each one's stride.
  std::vector<uint8_t> wide(4 * 5 * 2, 0);
  // A 3 × 2 and a 5 × 1 picture share 3 × 1 pixels. All three differ, since the CPU's alpha is 255
  // and the other's is 0.
  const DriftReport r = cpu_boot::drift_between(DriftImage{cpu, 12, 3, 2, false}, DriftImage{wide, 20, 5, 1, true});
  EXPECT_EQ(r.pixels, 3u);
  EXPECT_EQ(r.diff, 3u);
  EXPECT_EQ(cpu_boot::drift_line({6, 1, 1, 3}),
            "zarn: cpu boot drift: 1 of 6 px differ from the GPU's first frame, 1 by more than 2 (max 3)");
}

struct BootDir : ::testing::Test {
  // Process id and test name keep runs at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("zarn-cpu-boot-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(BootDir, TheGpuHalfWritesItsPictureAndPrintsTheReportOnce) {
  CpuBootState s = cpu_boot_state(cpu_boot_open(dir.string(), 1, 0x1002));
  CpuBootPending p;
  p.width = 2;
  p.height = 1;
  p.bgra = {1, 2, 3, 255, 10, 20, 30, 255};
  p.report = {{"k", 3}, {"threads", 1}};
  // Assigned as a copy, so `p` can be changed and set again further down.
  s.pending = p;
  const FrameBytes gpu = {3, 2, 1, 255, 30, 26, 10, 255};  // the second pixel's green 6 off

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(write_gpu_png_and_drift(s, gpu, 2, 1).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zarn: cpu boot drift: 1 of 2 px differ from the GPU's first frame, 1 by more than 2 (max 6)\n");
  // The drift is added to the kept report. nlohmann::json sorts object keys, which puts "drift"
  // before "k".
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "zarn-cpu-boot {\"drift\":{\"diff\":1,\"max\":6,\"over_two\":1,\"pixels\":2},\"k\":3,\"threads\":1}\n");
  EXPECT_TRUE(fs::is_regular_file(dir / "gpu.png"));
  EXPECT_FALSE(s.pending);

  // A second read-back finds nothing kept and does nothing.
  fs::remove(dir / "gpu.png");
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(write_gpu_png_and_drift(s, gpu, 2, 1).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(fs::exists(dir / "gpu.png"));

  // Another size: the picture is written and the line printed without "drift".
  p.report = {{"k", 4}};
  s.pending = p;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // 16 bytes are a 2 × 2 picture, while the kept one is 2 × 1.
  ASSERT_TRUE(write_gpu_png_and_drift(s, FrameBytes(16, 7), 2, 2).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "zarn-cpu-boot {\"k\":4}\n");
  EXPECT_TRUE(fs::is_regular_file(dir / "gpu.png"));

  // gpu.png that cannot be written names its path.
  fs::remove(dir / "gpu.png");
  // A directory with the file's name makes the write fail whatever the user's permissions are.
  fs::create_directories(dir / "gpu.png");
  s.pending = p;
  ::testing::internal::CaptureStdout();
  const Status failed = write_gpu_png_and_drift(s, gpu, 2, 1);
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("gpu.png"), std::string::npos) << failed.error();
}

TEST(CpuBootFiles, DrawBinOfAnEmptyFrameWithOnePage) {
  const std::vector<uint8_t> page(size_t{2048} * 2048, 9);
  const std::vector<std::span<const uint8_t>> pages = {page};
  cpu_boot::CpuFrame f;
  f.atlas_pages = pages;
  f.width = 7;
  f.height = 5;
  f.clear_colour = {0, 0, 0, 1};
  const std::string bin = draw_bin_bytes(f);
  // 36 bytes run up to and including the instance count at offset 32. Then come the page count,
  // the page's 2048 × 2048 bytes and the picture count.
  ASSERT_EQ(bin.size(), 36u + 4 + 4194304 + 4);
  EXPECT_EQ(bin.substr(0, 4), "ZCB1");
  EXPECT_EQ(uint8_t(bin[4]), 7);
  EXPECT_EQ(uint8_t(bin[8]), 5);
  // 1.0 as a little-endian float. The length is passed because the zero bytes would otherwise end
  // the string.
  EXPECT_EQ(bin.substr(24, 4), std::string("\x00\x00\x80\x3f", 4)) << "alpha 1.0";
  EXPECT_EQ(bin.substr(32, 4), std::string(4, '\0')) << "no instances";
  EXPECT_EQ(bin.substr(36, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(bin.substr(bin.size() - 4), std::string(4, '\0')) << "no pictures";

  // A picture: its row length, its rows and its bytes.
  const std::vector<uint8_t> px(2 * 4 * 3, 1);
  const std::vector<cpu_boot::CpuImage> images = {{px, 2, 0, 0, 0}};
  f.atlas_pages = {};
  f.images = images;
  const std::string one = draw_bin_bytes(f);
  // With no pages, both counts end at offset 44; the row length and row count take 8 bytes, then
  // 24 bytes of pixels follow. The 3 rows come from 24 / (2 * 4).
  ASSERT_EQ(one.size(), 36u + 4 + 4 + 8 + px.size());
  EXPECT_EQ(uint8_t(one[44]), 2);
  EXPECT_EQ(uint8_t(one[48]), 3);
}

TEST(CpuBootFiles, KindCountsAndTheFrameLine) {
  std::vector<Instance> s(5);
  s[0].params.y = 12.7f;
  s[1].params.y = 40;
  s[2].params.y = -3;
  s[3].params.y = NAN;
  s[4].params.y = 2;
  // The kind is params.y cut to a whole number and held to 0..15: 12.7 counts as 12, 40 as 15, and
  // both -3 and NaN as 0.
  const std::vector<uint64_t> k = kind_counts(s);
  EXPECT_EQ(k.size(), 16u);
  EXPECT_EQ(k[12], 1u);
  EXPECT_EQ(k[15], 1u);
  EXPECT_EQ(k[0], 2u);
  EXPECT_EQ(k[2], 1u);

  CpuBootState st;
  st.record.threads = 3;
  st.record.vendor = 4318;
  CpuBootFrameFacts facts;
  facts.k = 2;
  facts.update_ms = 1.5;
  cpu_boot::AtlasFillStats fill;
  fill.masks = 4;
  fill.texels = 99;
  const nlohmann::json refused =
      cpu_boot_frame_report(st, facts, 1234, 5, fill, cpu_boot::PaintOutcome{cpu_boot::NeedsGpu::LayerBlur});
  // A refused paint is reported by its reason under "needs_gpu". The update time turns from 1.5 ms
  // into 1500000 ns.
  EXPECT_EQ(refused.dump(),
            "{\"cpu_ns\":1234,\"fill\":{\"copy_ns\":0,\"cover_ns\":0,\"masks\":4,\"texels\":99},\"instances\":5,\"k\":2,"
            "\"needs_gpu\":\"LayerBlur\",\"threads\":3,\"update_ns\":1500000,\"vendor\":4318}");
  cpu_boot::PaintReport r;
  r.rects = {{0, 0, 64, 32}, {64, 32, 100, 40}};
  r.scrolled = cpu_boot::ScrolledRegion{0, 10, 100, 40, -8};
  r.tiles = 6;
  const nlohmann::json painted = cpu_boot_frame_report(st, facts, 1, 5, fill, cpu_boot::PaintOutcome{r});
  EXPECT_FALSE(painted.contains("needs_gpu"));
  // Rectangles are left, top, right, bottom, so the second is 100 - 64 = 36 wide and 40 - 32 = 8
  // high; the sum is 2048 + 288 = 2336.
  EXPECT_EQ(painted["paint"]["dirty_px"], 64 * 32 + 36 * 8);
  EXPECT_EQ(painted["paint"]["rects"].dump(), "[[0,0,64,32],[64,32,100,40]]");
  EXPECT_EQ(painted["paint"]["scrolled"].dump(), "[[0,10,100,40],-8]");
  EXPECT_EQ(painted["paint"]["tiles"], 6);
}

}  // namespace
}  // namespace zarn::tooling_cpu_boot_test
