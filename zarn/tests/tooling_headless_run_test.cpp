// Headless runs of a small application: the frames the options ask for are rendered on the
// virtual clock, read back and written; the scene, a posted update and the size decide what
// they show; the trace has one line per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "zarn/src/app/headless.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/tooling/frame_hook.h"
#include "zarn/src/tooling/cpu_frame.h"
#include "zarn/src/tooling/tree/tree_json.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/image_test_util.h"
#include "zarn/tests/tooling_picture_util.h"

namespace zarn::tooling_headless_run_test {
namespace {

namespace fs = std::filesystem;
using testing::pixel;
using testing::read_png;

// The colour goes into the view's document as text, so changing this string, by a scene or by a
// posted update, changes the picture.
struct Swatch {
  std::string colour = "#2060c0";
};

// A 100 × 80 point window: a rounded 40 × 30 swatch at (10, 20) and a line of text under it, on
// the window's background.
El swatch_view(Swatch& s, Cx&) {
  // Neither child is given a key, which the trace test below depends on. The root sets no
  // background, so pixels around the swatch show the window's own colour.
  const nlohmann::json doc = {
      {"style", {{"width", "100px"}, {"height", "80px"}}},
      {"children",
       {{{"style",
          {{"position", "absolute"},
           {"left", "10px"},
           {"top", "20px"},
           {"width", "40px"},
           {"height", "30px"},
           {"border-radius", "6px"},
           {"background-color", s.colour}}}},
        {{"style", {{"position", "absolute"}, {"left", "10px"}, {"top", "55px"}, {"width", "85px"},
                    {"color", "#f0f0f0"}, {"font-size", "11px"}}},
         {"text", "Swatch 42"}}}}};
  Result<TreeDocument> d = tree_document_from_json(doc, 100, 80);
  // A document that fails to parse is recorded here and replaced by an empty element, so the run
  // still ends and the pixel checks fail as well.
  EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error());
  return d.ok() ? std::move(d->root) : El{};
}

AppSpec<Swatch> swatch_spec() {
  AppSpec<Swatch> spec;
  spec.title = "Swatch";
  spec.window_size = {100, 80};
  spec.initial_state = [] { return Swatch{}; };
  spec.view = swatch_view;
  spec.scenes = {{"red", [](Swatch& s) { s.colour = "#d02020"; }}};
  return app_spec_build(std::move(spec));
}

// As a failed scan returns default options, the failure recorded here is the one to read first;
// what follows it ran without the requested options.
ToolingArgs args(const std::vector<std::string>& a) {
  ToolingScan s = scan_tooling_argv(a);
  EXPECT_TRUE(std::holds_alternative<ParsedTooling>(s)) << a.front();
  return std::holds_alternative<ParsedTooling>(s) ? std::get<ParsedTooling>(s).args : ToolingArgs{};
}

using Rgba = std::array<uint8_t, 4>;
// The first two repeat the swatch's hex colours, #2060c0 and #d02020, and must change together
// with them.
const Rgba kBlue{0x20, 0x60, 0xc0, 255}, kRed{0xd0, 0x20, 0x20, 255}, kBackground{28, 28, 30, 255};

TEST(HeadlessRun, FramesAreDumpedEveryKthFrameAtTheDeviceScale) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string out = (dir.path / "frames").string();
  AppSpec<Swatch> spec = swatch_spec();
  // Three frames are numbered 0, 1 and 2, and every second one is kept. The file names carry the
  // frame's number rather than a running count, hence 0000 and 0002.
  run_headless(spec, args({"--frames", "3", "--every", "2", "--out", out}), false);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
  // A directory is listed in no particular order.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"frame_0000.png", "frame_0002.png"}));
  for (const std::string& f : files) {
    std::optional<RgbaPicture> p = read_png(out + "/" + f);
    ASSERT_TRUE(p) << f;
    EXPECT_EQ(p->width, 200u) << "100 points at the default scale of 2";
    EXPECT_EQ(p->height, 160u);
    // Inside the swatch (device pixels 20..100 × 40..100, rounded by 12), near its corners, and
    // outside it.
    EXPECT_EQ(pixel(*p, 25, 45), kBlue) << f;
    // The corner's arc has its centre at (88, 88) and a radius of 12. This pixel's middle is about
    // 10.6 away, so it is fully covered and shows the plain colour.
    EXPECT_EQ(pixel(*p, 95, 95), kBlue) << f;
    // The swatch ends before column 100 and starts at row 40, so this and the next check look at
    // the pixels directly beside and above it.
    EXPECT_EQ(pixel(*p, 100, 70), kBackground) << f;
    EXPECT_EQ(pixel(*p, 60, 39), kBackground) << f;
    EXPECT_EQ(pixel(*p, 150, 150), kBackground) << f;
  }
}

TEST(HeadlessRun, TheSnapshotShowsTheSceneAndWhatWasPostedBeforeTheFirstFrame) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  struct Case {
    std::vector<std::string> extra;
    bool post_blue;
    Rgba swatch;
    uint32_t w, h;
  };
  // The third case sets the order: the scene makes the swatch red, and the posted update is
  // applied after it and turns it blue again. The last case shrinks the window while the swatch
  // keeps its place and size.
  const Case cases[] = {
      {{}, false, kBlue, 200, 160},
      {{"--scene", "red"}, false, kRed, 200, 160},
      {{"--scene", "red", "--scale", "1"}, true, kBlue, 100, 80},
      {{"--size", "60x50", "--scale", "1", "--at", "0.1"}, false, kBlue, 60, 50},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string snap = (dir.path / ("snap" + std::to_string(n++) + ".png")).string();
    std::vector<std::string> a{"--snap", snap};
    a.insert(a.end(), c.extra.begin(), c.extra.end());
    AppSpec<Swatch> spec = swatch_spec();
    if (c.post_blue)
      app_update_post(*spec.queue, [](Swatch& s) {
        s.colour = "#2060c0";
        return true;
      });
    run_headless(spec, args(a), false);
    std::optional<RgbaPicture> p = read_png(snap);
    ASSERT_TRUE(p) << snap;
    EXPECT_EQ(p->width, c.w) << snap;
    EXPECT_EQ(p->height, c.h) << snap;
    // Pixels per point: 200 / 100 is 2 and 60 / 60 is 1. The test for a size looks only at the
    // first extra argument, so a case with --size has to put it there.
    const float s = float(c.w) / (c.extra.size() >= 4 && c.extra[0] == "--size" ? 60.0f : 100.0f);
    // The point (30, 35) is the swatch's middle, and (55, 35) lies 5 points to the right of its
    // edge.
    EXPECT_EQ(pixel(*p, uint32_t(30 * s), uint32_t(35 * s)), c.swatch) << snap;
    EXPECT_EQ(pixel(*p, uint32_t(55 * s), uint32_t(35 * s)), kBackground) << snap;
  }
}

// The snapshot a run wrote against the CPU painter's picture of the same frame: one step of 8
// bits on at most 1 % of the pixels (soft edges and glyph coverage round last bits apart).
TEST(HeadlessRun, TheSnapshotIsTheFrameTheCpuPainterPaints) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string snap = (dir.path / "snap.png").string();
  AppSpec<Swatch> spec = swatch_spec();
  run_headless(spec, args({"--snap", snap, "--scene", "red"}), false);
  std::optional<RgbaPicture> gpu = read_png(snap);
  ASSERT_TRUE(gpu);

  AppSpec<Swatch> again = swatch_spec();
  // The second picture is made without run_headless: the same scene at scale 2 and one turn at
  // time 0. That is the frame the snapshot shows, because a lone --snap without a script takes
  // frame 0.
  ToolingArgs red;
  red.scene = "red";
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(again, "main", red, true, 2);
  tool_frame_turn(*t, 0);
  cpu_boot::CpuPainter painter = cpu_boot::start_painting_pool(1);
  Result<FrameBytes> cpu = runtime_frame_cpu(*t->runtime, *t->text, tool_clear_colour(*t), 200, 160, painter);
  ASSERT_TRUE(cpu.ok()) << cpu.error();
  ASSERT_EQ(gpu->rgba.size(), cpu->size());
  size_t off_by_one = 0, differing = 0;
  // A pixel is judged by its worst channel, so one that is off in several channels still counts
  // once.
  for (size_t i = 0; i < cpu->size(); i += 4) {
    int worst = 0;
    for (size_t k = 0; k < 4; ++k) worst = std::max(worst, std::abs(int(gpu->rgba[i + k]) - int((*cpu)[i + k])));
    off_by_one += worst == 1;
    differing += worst > 1;
  }
  EXPECT_EQ(differing, 0u);
  // 200 × 160 is 32000 pixels, so at most 320 may be one step off.
  EXPECT_LE(off_by_one, cpu->size() / 4 / 100);
  // The text is there: bright pixels under the swatch.
  size_t bright = 0;
  // Looks at the text's area, which starts at 55 points, row 110. Its red channel is near 240
  // against 28 for the background. The swatch's own red, 208, would pass the test too, so the rows
  // must start below its end at row 100.
  for (uint32_t y = 110; y < 140; ++y)
    for (uint32_t x = 20; x < 190; ++x) bright += pixel(*gpu, x, y)[0] > 200;
  EXPECT_GT(bright, 50u);
}

TEST(HeadlessRun, TheTraceHasItsHeaderAndOneLinePerFrameOnTheVirtualClock) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  // The folder "deep" does not exist; opening the trace has to make it.
  const std::string trace = (dir.path / "deep" / "t.jsonl").string();
  AppSpec<Swatch> spec = swatch_spec();
  run_headless(spec, args({"--trace", trace, "--frames", "3", "--fps", "30", "--scale", "1"}), false);
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // The header and three frames.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            R"({"clock":"virtual","height":80.0,"hz":30.0,"launch":"zarn","platform":"zarn","scale":1.0,)"
            R"("type":"header","units":"pt","width":100.0})");
  // The swatch's elements have no keys: without --trace-all only the frame's own keys appear.
  const char* times[] = {"0.0", "33.333", "66.667"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[1 + i].rfind(R"({"n":1,"quality":{"animating":)", 0), 0u) << lines[1 + i];
    // Times are in milliseconds with at most three decimals: frame 1 at 30 fps is 1000 / 30,
    // written 33.333. The closing brace in the pattern also checks that "t" is the last entry of
    // the line.
    EXPECT_NE(lines[1 + i].find(std::string(R"("t":)") + times[i] + "}"), std::string::npos) << lines[1 + i];
    EXPECT_EQ(lines[1 + i].find(R"("e":)"), std::string::npos) << lines[1 + i];
  }
  // The same path is used again, so the count of 3 below, a header and two frames, also shows that
  // the old lines are gone.
  run_headless(spec, args({"--trace", trace, "--frames", "2", "--scale", "1", "--trace-all"}), false);
  std::ifstream all(trace);
  lines.clear();
  for (std::string l; std::getline(all, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u);
  const nlohmann::json first = nlohmann::json::parse(lines[1]), second = nlohmann::json::parse(lines[2]);
  ASSERT_TRUE(first.contains("m") && first.contains("e")) << lines[1];
  // The two lists run in parallel, one entry in "m" for each in "e".
  EXPECT_EQ(first["m"].size(), first["e"].size());
  EXPECT_FALSE(second.contains("m") || second.contains("e")) << "an unchanged frame repeats nothing: " << lines[2];
}

TEST(HeadlessRun, FirstPixelsReadsFrameZeroBackWithoutOtherOutputs) {
  ZARN_NEED_GPU(ctx);
  AppSpec<Swatch> spec = swatch_spec();
  ::testing::internal::CaptureStdout();
  run_headless(spec, args({"--first-pixels", "--scale", "1"}), false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(out.rfind("zarn-first-pixels {", 0), 0u) << out;
  // Everything from the first brace to the end of the output is parsed, so nothing but white space
  // may follow the object.
  const nlohmann::json j = nlohmann::json::parse(out.substr(out.find('{')));
  // The rows are counted without padding: 100 × 4 is 400 bytes, where rows aligned to 256 would
  // take 512.
  EXPECT_EQ(j["pixel_bytes"], 100 * 80 * 4);
  // The total time includes the readback and so cannot be the smaller one.
  EXPECT_GE(j["headless_ms"].get<double>(), j["readback_ms"].get<double>());
}

TEST(HeadlessRun, ListScenesPrintsTheNamesAndRendersNothing) {
  AppSpec<Swatch> spec = swatch_spec();
  // This scene has no function to call, which is fine as long as listing reads only the names.
  // They appear in the order they were declared.
  spec.scenes.push_back({"green", {}});
  ::testing::internal::CaptureStdout();
  run_headless(spec, args({"--list-scenes", "--snap", "never.png"}), false);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "red\ngreen\n");
  // The path is relative to the working directory, so a file of that name left there by something
  // else would fail this check.
  EXPECT_FALSE(fs::exists("never.png"));
}

TEST(HeadlessWait, OnlyAFiniteNonNegativeNumberOfSecondsWaits) {
  EXPECT_EQ(headless_wait_seconds("0.25"), 0.25);
  EXPECT_EQ(headless_wait_seconds("0"), 0.0);
  // "inf" and "nan" read as numbers in the standard conversions, so they have to be refused
  // separately. The check is for an empty result: a wait of 0 is a value and differs from no wait.
  for (const char* bad : {"-1", "inf", "nan", "soon", ""}) EXPECT_FALSE(headless_wait_seconds(bad)) << bad;
  EXPECT_FALSE(headless_wait_seconds(nullptr));
}

}  // namespace
}  // namespace zarn::tooling_headless_run_test

namespace zarn::tooling_headless_run_test {
namespace {

TEST(HeadlessRun, OnReadyRunsOnceAfterTheFirstFrameOnlyOnTheWallClock) {
  ZARN_NEED_GPU(ctx);
  for (const bool realtime : {true, false}) {
    AppSpec<Swatch> spec = swatch_spec();
    std::vector<std::string> keys;
    // The handler notes each call, so one "main" after three frames proves that it ran once. On
    // the virtual clock the list must stay empty.
    spec.on_ready = [&](Swatch&, const std::string& key) { keys.push_back(key); };
    std::vector<std::string> a{"--frames", "3", "--scale", "1"};
    if (realtime) a.push_back("--realtime");
    run_headless(spec, args(a), false);
    EXPECT_EQ(keys, realtime ? std::vector<std::string>{"main"} : std::vector<std::string>{});
  }
}

TEST(HeadlessRun, ChromeDrawsTheDeclaredTrafficLightsWithTheirReportAndSaysSoWhenThereAreNone) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string snap = (dir.path / "lights.png").string(), plain = (dir.path / "plain.png").string();
  AppSpec<Swatch> spec = swatch_spec();
  spec.traffic_light_position = std::array<float, 2>{20, 10};
  spec.traffic_lights_over_content = true;
  ::testing::internal::CaptureStderr();
  run_headless(spec, args({"--snap", snap, "--chrome"}), false);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The first light is reported as left, top, width and height in points, starting at the declared
  // position (20, 10).
  EXPECT_NE(said.find("zarn: chrome: traffic lights at [20.0, 10.0, 14.0, 14.0], "), std::string::npos) << said;
  std::optional<RgbaPicture> p = read_png(snap);
  ASSERT_TRUE(p);
  // The red button's centre, (20 + 7, 10 + 7) points at scale 2.
  EXPECT_EQ(pixel(*p, 54, 34), (Rgba{255, 95, 87, 255}));

  AppSpec<Swatch> none = swatch_spec();
  ::testing::internal::CaptureStderr();
  run_headless(none, args({"--snap", plain, "--chrome"}), false);
  const std::string told = ::testing::internal::GetCapturedStderr();
  const std::string notice = "zarn: chrome: the window declares no traffic lights; --chrome draws nothing\n";
  // This has to stop the test on failure, since the next check counts on from the position found.
  ASSERT_NE(told.find(notice), std::string::npos) << told;
  // Searching again from one character past the first match finds a repeat if there is one.
  EXPECT_EQ(told.find(notice, told.find(notice) + 1), std::string::npos) << "said once";
  EXPECT_EQ(told.find("traffic lights at"), std::string::npos) << told;
}

TEST(HeadlessRun, AFrameHookNamesItsNeedsDrawsEveryFrameAndReportsAtTheEnd) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string snap = (dir.path / "hook.png").string();
  AppSpec<Swatch> spec = swatch_spec();
  // The hook's functions share these counters by reference, so they must outlive the run.
  int asked = 0, drawn = 0;
  auto hook = std::make_shared<FrameHook>();
  hook->adapter_requirements = [&] {
    ++asked;
    return GpuRequirements{};
  };
  hook->draw = [&](FrameHookDraw& d) {
    ++drawn;
    // Inside the lambda a failed ASSERT leaves only this call, not the test; the frame is already
    // counted by then.
    ASSERT_NE(d.renderer, nullptr);
    // An empty glyph state and an empty list leave nothing to draw, so the clear below decides the
    // whole picture.
    GlyphState none;
    render::renderer_prepare(*d.renderer, d.ctx, none, {}, d.width, d.height);
    const float magenta[4] = {1, 0, 1, 1};
    render::render_frame_clear(*d.renderer, d.encoder, d.target, magenta);
  };
  // The hook asks for no further frames, yet all four are drawn because --frames wants them.
  hook->animating = [] { return false; };
  // The text is built when the report is asked for, so "4 frames" shows that this happens after
  // the last draw. The newline expected below is added by the run.
  hook->report = [&](const gpu::GpuContext&) { return std::optional<std::string>("hook: " + std::to_string(drawn) + " frames"); };
  spec.frame_hook = hook;
  ::testing::internal::CaptureStderr();
  run_headless(spec, args({"--snap", snap, "--frames", "4", "--scale", "1"}), false);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(drawn, 4);
  EXPECT_NE(said.find("hook: 4 frames\n"), std::string::npos) << said;
  std::optional<RgbaPicture> p = read_png(snap);
  ASSERT_TRUE(p);
  EXPECT_EQ(pixel(*p, 30, 35), (Rgba{255, 0, 255, 255})) << "the hook's frame, not the view's";
}

TEST(HeadlessRun, AnSrgbTargetShowsTheSameColours) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string snap = (dir.path / "srgb.png").string();
  AppSpec<Swatch> spec = swatch_spec();
  // The target now encodes colours itself. The visible result must stay the same, give or take one
  // step for the rounding on the way there and back.
  spec.linear_target = false;
  run_headless(spec, args({"--snap", snap, "--scale", "1"}), false);
  std::optional<RgbaPicture> p = read_png(snap);
  ASSERT_TRUE(p);
  // At scale 1 the points are pixels: the middle of the swatch and a spot just right of it.
  for (auto [at, want] : {std::pair{std::array<uint32_t, 2>{30, 35}, kBlue}, {{55, 35}, kBackground}}) {
    const Rgba got = pixel(*p, at[0], at[1]);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << at[0] << "," << at[1] << " channel " << c;
  }
}

TEST(HeadlessRun, ASizeRequestMovesTheWindowsFrameOverSeveralFrames) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const std::string script = (dir.path / "grow.json").string();
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // a run opens it.
  std::ofstream(script) << R"([{"type": "key", "name": "g", "t": 0}])";
  std::vector<double> heights;
  // Each time is a separate run from the start with a fresh application, and its tree shows the
  // window at that moment. The four runs together sample one movement, at frames 3, 6, 12 and 90.
  for (const char* at : {"0.05", "0.1", "0.2", "1.5"}) {
    AppSpec<Swatch> spec = swatch_spec();
    spec.key_filter = [](Swatch&, const Key&, TurnEffects& effects) {
      WindowGeometryRequest g;
      g.sized = true;
      // The requested width is the one the window already has, so only the height moves, from 80
      // to 40.
      g.width = 100;
      g.height = 40;
      g.animate = true;
      g.spring = SpringPair{0.3f, 0};
      effects.window_geometry = g;
      return true;
    };
    const std::string tree = (dir.path / (std::string(at) + ".json")).string();
    run_headless(spec, args({"--script", script, "--at", at, "--tree", tree, "--scale", "1"}), false);
    std::ifstream in(tree);
    const nlohmann::json doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["viewport"][0], 100.0);
    heights.push_back(doc["viewport"][1]);
  }
  // The heights must fall strictly from below 80 towards 40. A jump to the new size in one frame
  // would fail here, since the first samples would then be equal.
  EXPECT_LT(heights[0], 80.0);
  EXPECT_GT(heights[0], heights[1]);
  EXPECT_GT(heights[1], heights[2]);
  EXPECT_GT(heights[2], 40.0) << "still on its way after 0.2 s";
  // By 1.5 s the movement has to have settled on exactly the requested height, not merely close to
  // it.
  EXPECT_EQ(heights[3], 40.0);
}

}  // namespace
}  // namespace zarn::tooling_headless_run_test
