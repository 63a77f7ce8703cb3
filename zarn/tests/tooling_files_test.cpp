// The tools' own files: the trace header's bytes, the CPU-boot folder, and what happens when an
// output cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/parallelism.h"
#include "zarn/src/tooling/cpu_boot_files.h"
#include "zarn/src/tooling/frame_size.h"
#include "zarn/src/tool_core/trace_header.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::tooling_files_test {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own temporary folder. TearDown runs before the members are destroyed, which
// is why it can still restore the permissions that removing the folder needs.
class ToolFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    // A folder the test locked must open again to be removed.
    if (fs::exists(at("locked")))
      fs::permissions(at("locked"), fs::perms::owner_all, fs::perm_options::add);
  }
  // Joins as std::filesystem does: a trailing slash in rel is kept, which the "t.jsonl/" case
  // depends on, and an absolute rel would replace the temporary folder altogether.
  std::string at(const std::string& rel) const { return (tmp_.path / rel).string(); }
  testing::TempDir tmp_;
};

TEST(TraceHeader, Bytes) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* clock;
    float w, h;
    double hz;
    float scale;
    const char* line;
  };
  // The numbers are written as doubles: 520 keeps its ".0", and the float 0.1 shows the digits it
  // really holds, 0.10000000149011612. Infinity and NaN have no JSON form and become null. Only
  // the wall clock adds a "timestamp" entry.
  const Case cases[] = {
      {"virtual", 760, 520, 60, 2,
       R"({"clock":"virtual","height":520.0,"hz":60.0,"launch":"zarn","platform":"zarn","scale":2.0,"type":"header","units":"pt","width":760.0})"},
      {"wall", 400, 300.5f, 59.94, 1.25f,
       R"({"clock":"wall","height":300.5,"hz":59.94,"launch":"zarn","platform":"zarn","scale":1.25,"timestamp":"cpu-submit","type":"header","units":"pt","width":400.0})"},
      {"virtual", 0.1f, kInf, std::numeric_limits<double>::quiet_NaN(), 2,
       R"({"clock":"virtual","height":null,"hz":null,"launch":"zarn","platform":"zarn","scale":2.0,"type":"header","units":"pt","width":0.10000000149011612})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trace_header_line(c.clock, c.w, c.h, c.hz, c.scale), std::string(c.line) + "\n");
  // The sign of a negative zero survives, and infinity is null here as well.
  EXPECT_EQ(json_text(rect_json(1.5f, -0.0f, 0.1f, kInf)), "[1.5,-0.0,0.10000000149011612,null]");
}

TEST_F(ToolFiles, TheTraceFileMakesItsFoldersAndStartsWithTheHeader) {
  const std::string path = at("out/run/t.jsonl");
  {
    // Neither out nor run exists yet. The block ends the writer's life before the file is read
    // back.
    Result<TraceWriter> w = trace_jsonl_create(path, "virtual", 760, 520, 60, 2);
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w->path, path);
    EXPECT_FALSE(w->trace_all);
    EXPECT_TRUE(w->out.finish().ok());
  }
  EXPECT_EQ(read_file(path), trace_header_line("virtual", 760, 520, 60, 2));
  // An existing file is truncated: the first line is the new header.
  std::ofstream(path, std::ios::app) << std::string(20000, 'x');
  {
    // The file is now 20000 bytes longer than any header, so whatever was not truncated would show
    // in the comparison. finish() is not called this time: the header must be on disk once the
    // writer is gone all the same.
    Result<TraceWriter> w = trace_jsonl_create(path, "wall", 1, 1, 60, 1);
    ASSERT_TRUE(w.ok());
  }
  EXPECT_EQ(read_file(path), trace_header_line("wall", 1, 1, 60, 1));
}

TEST_F(ToolFiles, AnUnwritableOutputNamesThePathAndTheCause) {
  const std::string locked = at("locked");
  fs::create_directories(locked);
  // Without the write bit the folder can be listed and entered, but no file can be made in it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  std::ofstream(at("file")) << "x";
  // Root is not held back by permission bits, so the locked folder would refuse nothing and its
  // cases are left out.
  const bool root = ::geteuid() == 0;
  struct Case {
    std::string path;
    std::string message;
  };
  // The three causes are a folder where the file should be, a regular file used as a folder, and a
  // NUL inside the name. The length 8 is passed because a string made from the bare literal would
  // stop at the NUL and be just "t".
  std::vector<Case> cases = {
      {at("t.jsonl/"), at("t.jsonl/") + ": Is a directory (os error 21)"},
      {at("file/t.jsonl"), at("file/t.jsonl") + ": Not a directory (os error 20)"},
      {std::string("t\0.jsonl", 8),
       std::string("t\0.jsonl", 8) + ": file name contained an unexpected NUL byte"},
  };
  // This folder must exist before the loop runs, or the first case would not fail with "Is a
  // directory".
  fs::create_directories(at("t.jsonl"));
  if (!root)
    cases.push_back({locked + "/t.jsonl", locked + "/t.jsonl: Permission denied (os error 13)"});
  for (const Case& c : cases) {
    Result<TraceWriter> w = trace_jsonl_create(c.path, "virtual", 1, 1, 60, 2);
    ASSERT_FALSE(w.ok()) << c.path;
    EXPECT_EQ(w.error(), c.message);
  }
  // Where trace_jsonl_create returns the error, trace_jsonl_open prints it and exits with code 2.
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program, and
  // matches what the child wrote to stderr.
  EXPECT_EXIT(trace_jsonl_open(at("file/t.jsonl"), "virtual", 1, 1, 60, 2),
              ::testing::ExitedWithCode(2),
              "^zarn: .*file/t\\.jsonl: Not a directory \\(os error 20\\)\n$");
  EXPECT_EXIT(cpu_boot_open(at("file/boot"), 2, 0), ::testing::ExitedWithCode(2),
              "^zarn: .*file/boot: Not a directory \\(os error 20\\)\n$");
  if (!root) {
    // The folder itself is already there, so the failure comes one step later and the message
    // names the log inside it.
    EXPECT_EXIT(cpu_boot_open(locked, 2, 0), ::testing::ExitedWithCode(2),
                "^zarn: .*locked/frames\\.jsonl: Permission denied \\(os error 13\\)\n$");
  }
}

TEST_F(ToolFiles, CpuBootMakesItsFolderAnEmptyFrameLogAndThePool) {
  Result<CpuBootRecord> r = cpu_boot_create(at("out/boot"), 0, 0x10de);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->threads, 1u) << "0 threads means 1";
  EXPECT_EQ(r->vendor, 0x10deu);
  ASSERT_TRUE(r->painter.workers);
  // With one thread the pool holds no workers, which leaves the painting to the calling thread.
  EXPECT_EQ(r->painter.workers->worker_count(), 0u);
  EXPECT_TRUE(fs::is_regular_file(at("out/boot/frames.jsonl")));
  EXPECT_EQ(fs::file_size(at("out/boot/frames.jsonl")), 0u);
  EXPECT_EQ(cpu_boot_path(*r, "draw.bin"), at("out/boot/draw.bin"));

  // A second run truncates the log.
  r->frames->write("{\"k\":0}\n");
  // The writer is still open here, so its buffer has to be pushed out before the file is read. The
  // text goes in as given; the caller supplies the newline.
  ASSERT_TRUE(r->frames->finish().ok());
  EXPECT_EQ(read_file(at("out/boot/frames.jsonl")), "{\"k\":0}\n");
  // The log holds 8 bytes at this point, so a size of 0 afterwards proves the truncation. The
  // folder is given with a trailing slash this time, and the joined path below must not get a
  // second one.
  Result<CpuBootRecord> again = cpu_boot_create(at("out/boot/"), 2, 0);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(fs::file_size(at("out/boot/frames.jsonl")), 0u);
  EXPECT_EQ(cpu_boot_path(*again, "cpu.png"), at("out/boot/cpu.png"));
}

TEST(CpuBootThreads, CappedAtWhatTheProcessCanRun) {
  // The fallback of 6 has to agree with the one in cpu_boot_thread_count, or the capped cases
  // would differ on a machine that cannot tell its core count.
  const uint32_t cores = available_parallelism().value_or(6);
  EXPECT_EQ(cpu_boot_thread_count(0), 1u);
  EXPECT_EQ(cpu_boot_thread_count(1), 1u);
  EXPECT_EQ(cpu_boot_thread_count(1'000'000'000'000), cores);
  EXPECT_EQ(cpu_boot_thread_count(UINT64_MAX), cores);
  // On a single core even 2 is capped, hence the minimum.
  EXPECT_EQ(cpu_boot_thread_count(2), std::min(2u, cores));
}

TEST(HeadlessFrameSize, ScaledRoundedAndBounded) {
  // std::get throws if the arguments do not parse, so a mistyped option fails the test instead of
  // running with defaults.
  auto args = [](std::vector<std::string> a) {
    ToolingScan s = scan_tooling_argv(a);
    return std::get<ParsedTooling>(s).args;
  };
  // The size used when --size is absent. It also appears in the refusal for --scale 100, although
  // no size was typed there.
  const std::pair<float, float> window = {760, 520};
  Result<FrameSize> standard = headless_frame_size(args({}), window);
  ASSERT_TRUE(standard.ok());
  EXPECT_EQ(*standard, (FrameSize{760, 520, 2, 1520, 1040}));
  // 100.25 × 2 is 200.5 and 0.75 × 2 is 1.5. The width is the telling one: rounding halves to even
  // would give 200, not 201.
  Result<FrameSize> halves =
      headless_frame_size(args({"--size", "100.25x0.75", "--scale", "2"}), window);
  ASSERT_TRUE(halves.ok());
  EXPECT_EQ(halves->width, 201u) << "200.5 rounds away from zero";
  EXPECT_EQ(halves->height, 2u);
  // 8192 × 2 is exactly the largest side, which is still allowed.
  EXPECT_EQ(headless_frame_size(args({"--size", "8192x8192"}), window)->width, 16384u);

  struct Case {
    std::vector<std::string> a;
    const char* message;
  };
  // Sides are judged after rounding: 0.2 × 2 is 0.4, which becomes 0 and is too small. 3e38 × 2
  // does not fit 32 bits, so the message shows the largest value that does, 4294967295.
  const Case refused[] = {
      {{"--size", "100000x100000"},
       "--size 100000x100000 at --scale 2 makes frames of 200000 × 200000 pixels; each side must "
       "be 1 to 16384"},
      {{"--size", "0.2x100"},
       "--size 0.2x100 at --scale 2 makes frames of 0 × 200 pixels; each side must be 1 to 16384"},
      {{"--scale", "100"},
       "--size 760x520 at --scale 100 makes frames of 76000 × 52000 pixels; each side must be 1 to "
       "16384"},
      {{"--size", "3e38x1"},
       "--size 300000000000000000000000000000000000000x1 at --scale 2 makes frames of "
       "4294967295 × 2 pixels; each side must be 1 to 16384"},
  };
  for (const Case& c : refused) {
    Result<FrameSize> f = headless_frame_size(args(c.a), window);
    ASSERT_FALSE(f.ok()) << ::testing::PrintToString(c.a);
    EXPECT_EQ(f.error(), c.message);
  }
}

// What the chosen device holds decides further: a side within its largest texture, and a
// readback (rows padded to 256 bytes) within its largest buffer.
TEST(HeadlessFrameSize, FramesTheDeviceCannotHoldAreRefused) {
  // At scale 1 the points equal the pixels, so each case states its frame size directly.
  auto frames = [](uint32_t w, uint32_t h) { return FrameSize{float(w), float(h), 1, w, h}; };
  gpu::Limits small;
  small.max_texture_dimension_2d = 4096;
  small.max_buffer_size = uint64_t{48} << 20;
  // Only the texture side is set; the buffer limit stays at the default of gpu::Limits, which the
  // message below shows as 268435456 bytes.
  gpu::Limits standard;
  standard.max_texture_dimension_2d = 16384;
  // Each pair sits on a limit and one step past it. A row of 8192 pixels is 32768 bytes, already a
  // multiple of 256, so 8192 rows take exactly 268435456 bytes and one more row is refused. For
  // the small device, 4096 × 4 × 3072 is 50331648, its whole 48 MiB. The 4097 × 1 frame needs
  // little memory and fails on its side alone.
  struct Case {
    FrameSize f;
    // The limits are held by reference, so both objects above must outlive the table.
    const gpu::Limits& limits;
    const char* message;  // none: it fits
  } cases[] = {
      {frames(8192, 8192), standard, nullptr},
      {frames(8192, 8193), standard,
       "--size 8192x8193 at --scale 1 makes frames of 8192 × 8193 pixels; their readback takes 268468224 bytes "
       "and this GPU takes at most 268435456 bytes a buffer"},
      {frames(16384, 1), standard, nullptr},
      {frames(4096, 3072), small, nullptr},
      {frames(4097, 1), small, "--size 4097x1 at --scale 1 makes frames of 4097 × 1 pixels; this GPU takes at most "
                               "4096 pixels a side"},
      {frames(4096, 3073), small,
       "--size 4096x3073 at --scale 1 makes frames of 4096 × 3073 pixels; their readback takes 50348032 bytes and "
       "this GPU takes at most 50331648 bytes a buffer"},
  };
  for (const Case& c : cases) {
    Status s = frame_size_fits_device(c.f, c.limits);
    // Success and "no message" both become an empty string, so one comparison covers fitting and
    // refused frames.
    EXPECT_EQ(s.ok() ? std::string() : s.error(), c.message ? c.message : "") << c.f.width << "x" << c.f.height;
  }
}

}  // namespace
}  // namespace zarn::tooling_files_test
