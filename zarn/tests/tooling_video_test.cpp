// The video writer: the codec by extension, ffmpeg's command line, a short recording through the
// real ffmpeg probed with ffprobe, and stand-in ffmpegs that stop reading, fail or are missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "zarn-base/src/child_process.h"
#include "zarn/src/tooling/video_writer.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::tooling_video_test {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// PATH as the test sets it, put back afterwards.
struct PathAs {
  // The member initializer runs before the body, so old holds the earlier PATH by the time setenv
  // replaces it. The change applies to the whole process until the destructor runs.
  explicit PathAs(const std::string& value) : old(process_search_path()) { setenv("PATH", value.c_str(), 1); }
  ~PathAs() { setenv("PATH", old.c_str(), 1); }
  std::string old;
};

// An executable "ffmpeg" shell script in dir.
void stand_in_ffmpeg(const fs::path& dir, const std::string& body) {
  const fs::path p = dir / "ffmpeg";
  // The temporary stream is closed at the end of this statement, so the script is completely
  // written before it is made executable and run. A second call in the same folder replaces the
  // first script.
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  ::chmod(p.c_str(), 0755);
}

TEST(VideoWriter, TheExtensionPicksTheCodec) {
  struct Case {
    std::string path;
    std::optional<VideoCodec> codec;
  };
  // The cases cover upper and mixed case, a dot in a folder name ("dir.v/clip.mov"), several dots
  // in a file name, an extension that only the folder has ("dir.mp4/out"), and a stray byte after
  // the extension, which must not count as .mp4.
  const Case cases[] = {{"out.mp4", VideoCodec::H264},      {"OUT.MP4", VideoCodec::H264},
                        {"dir.v/clip.mov", VideoCodec::ProRes}, {"a.b.WebM", VideoCodec::Vp9},
                        {"out.mkv", std::nullopt},            {"out", std::nullopt},
                        {"dir.mp4/out", std::nullopt},        {"out.mp4\xff", std::nullopt}};
  for (const Case& c : cases) {
    Result<VideoCodec> r = video_codec_for(c.path);
    if (c.codec) {
      ASSERT_TRUE(r.ok()) << c.path;
      EXPECT_EQ(*r, *c.codec) << c.path;
    } else {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.error(), "--video " + c.path + ": use a .mp4, .mov or .webm file");
    }
  }
}

TEST(VideoWriter, FfmpegReadsRawRgbaAndWritesTheOutputByItsPath) {
  const std::vector<std::string> mp4 = ffmpeg_arguments("/tmp/o.mp4", VideoCodec::H264, 1520, 1040, 60);
  const std::vector<std::string> head{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                                      "-pix_fmt", "rgba", "-s", "1520x1040", "-r", "60", "-i", "-"};
  // 15 arguments describe the input, 16 the encoding and 1 the output, 32 in all. ProRes gives the
  // same total and VP9 has 20 in the middle, so 36.
  ASSERT_EQ(mp4.size(), 15u + 16u + 1u);
  EXPECT_EQ(std::vector<std::string>(mp4.begin(), mp4.begin() + 15), head);
  EXPECT_EQ(mp4[15], "-c:v");
  EXPECT_EQ(mp4[16], "libx264");
  EXPECT_EQ(mp4.back(), "/tmp/o.mp4");
  EXPECT_EQ(ffmpeg_arguments("o.mov", VideoCodec::ProRes, 2, 2, 30).size(), 15u + 16u + 1u);
  EXPECT_EQ(ffmpeg_arguments("o.webm", VideoCodec::Vp9, 2, 2, 30).size(), 15u + 20u + 1u);
  // Index 12 is the value that follows "-r". A fractional rate keeps its decimals and a whole one
  // is written without any.
  EXPECT_EQ(ffmpeg_arguments("o.mp4", VideoCodec::H264, 2, 2, 29.97)[12], "29.97");
  EXPECT_EQ(ffmpeg_arguments("o.mp4", VideoCodec::H264, 2, 2, 30)[12], "30");
  // Relative names get "./", so that neither an option nor a protocol is read from them.
  for (const std::string name : {"-clip.webm", "a:b.mp4", "o.mp4", "sub/o.mp4"})
    EXPECT_EQ(ffmpeg_arguments(name, VideoCodec::H264, 2, 2, 30).back(), "./" + name);
}

TEST(VideoWriter, AShortRecordingHasTheSizeRateAndFramesThatWereSent) {
  ignore_broken_pipes();
  const std::optional<fs::path> ffprobe = find_program("ffprobe", process_search_path());
  ASSERT_TRUE(ffprobe) << "ffmpeg is one of the packages the scripts install";
  TempDir dir;
  // The folders "made" and "here" do not exist yet, so the recording also depends on the writer
  // creating nested folders.
  const std::string out = (dir.path / "made" / "here" / "v.mp4").string();
  {
    FrameRecorder r(33, 20);  // odd: padded to an even width
    ASSERT_TRUE(spawn_video_writer(r, out, 10).ok());
    // Each frame is 33 x 20 x 4 = 2640 bytes of one value: 0, 50, 100, 150, then 200. The size
    // sent is the unpadded one.
    for (uint8_t i = 0; i < 5; ++i)
      ASSERT_TRUE(send_frame_to_video_writer(r, FrameBytes(size_t(33) * 20 * 4, uint8_t(i * 50))).ok());
    // Joining comes before the probe because the file is complete only once ffmpeg has seen the
    // end of its input and exited.
    Result<std::optional<std::string>> joined = join_frame_writers(r);
    ASSERT_TRUE(joined.ok()) << joined.error();
    EXPECT_EQ(*joined, std::optional<std::string>(out));
  }
  // With -count_frames ffprobe decodes the stream, so nb_read_frames is the number of frames
  // really in the file and not a figure from its header.
  std::optional<std::string> probe =
      run_for_output(ChildCommand{*ffprobe,
                                  {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                   "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames,duration,"
                                   "color_space",
                                   "-of", "json", out},
                                  std::nullopt},
                     ChildLimits{std::chrono::seconds(60)});
  ASSERT_TRUE(probe);
  const nlohmann::json s = nlohmann::json::parse(*probe)["streams"][0];
  EXPECT_EQ(s["codec_name"], "h264");
  // The width of 33 became 34, while the height of 20 was already even and stays.
  EXPECT_EQ(s["width"], 34);
  EXPECT_EQ(s["height"], 20);
  EXPECT_EQ(s["pix_fmt"], "yuv420p");
  EXPECT_EQ(s["color_space"], "bt709");
  EXPECT_EQ(s["r_frame_rate"], "10/1");
  EXPECT_EQ(s["nb_read_frames"], "5");
  // ffprobe prints the duration as a string, hence the conversion. Five frames at 10 per second
  // last 0.5 seconds.
  EXPECT_DOUBLE_EQ(std::stod(s["duration"].get<std::string>()), 0.5);
}

TEST(VideoWriter, AnFfmpegThatStopsEarlyIsReportedWithItsExitStatus) {
  // Writing to a pipe whose reader has gone raises SIGPIPE, which by default ends the process.
  // This test provokes just that and needs the write to return an error instead.
  ignore_broken_pipes();
  TempDir dir;
  // The script exits with 3 without reading its input, and its message goes to stderr, where the
  // error text below points the user.
  stand_in_ffmpeg(dir.path, "echo 'ffmpeg: no such encoder' >&2\nexit 3");
  PathAs path(dir.path.string());
  FrameRecorder r(128, 128);  // a frame is 64 KiB, a pipe's worth: a write waits for the reader
  ASSERT_TRUE(spawn_video_writer(r, "out.mp4", 60).ok());
  Status sent;
  // Early sends may succeed before the exit is noticed, so the loop sends until one fails, with
  // 1000 as a bound that keeps the test from running forever.
  for (int i = 0; i < 1000 && sent.ok(); ++i) sent = send_frame_to_video_writer(r, FrameBytes(size_t(128) * 128 * 4));
  ASSERT_FALSE(sent.ok()) << "the writer stopped, so a send fails";
  EXPECT_EQ(sent.error(),
            "ffmpeg stopped reading frames (Broken pipe (os error 32); exit status: 3); see its message above");
  // The failed send has already collected the exit status, so this join has nothing left to
  // report: it succeeds and names no output file.
  Result<std::optional<std::string>> joined = join_frame_writers(r);
  ASSERT_TRUE(joined.ok()) << "joined once, by the failed send";
  EXPECT_EQ(*joined, std::nullopt);
}

TEST(VideoWriter, ARunWithoutFramesStillEndsFfmpegsInputAndTakesItsStatus) {
  TempDir dir;
  PathAs path(dir.path.string());
  const fs::path was = fs::current_path();
  fs::current_path(dir.path);  // relative outputs land in the test's folder
  // cat reads until end of input and then exits with 0. As no frame is sent, the join has to close
  // the pipe itself, or it would wait forever.
  stand_in_ffmpeg(dir.path, "exec /bin/cat > /dev/null");
  {
    FrameRecorder r(2, 2);
    ASSERT_TRUE(spawn_video_writer(r, "sub/ok.webm", 30).ok());
    Result<std::optional<std::string>> joined = join_frame_writers(r);
    ASSERT_TRUE(joined.ok()) << joined.error();
    // The path comes back as the caller gave it, without the "./" that ffmpeg's arguments carry.
    EXPECT_EQ(*joined, std::optional<std::string>("sub/ok.webm"));
  }
  EXPECT_TRUE(fs::is_directory(dir.path / "sub")) << "the output's folder is made before ffmpeg starts";

  stand_in_ffmpeg(dir.path, "/bin/cat > /dev/null; exit 1");
  FrameRecorder r(2, 2);
  ASSERT_TRUE(spawn_video_writer(r, "bad.mov", 30).ok());
  // One 2 x 2 frame is 2 x 2 x 4 = 16 bytes.
  ASSERT_TRUE(send_frame_to_video_writer(r, FrameBytes(16)).ok());
  Result<std::optional<std::string>> joined = join_frame_writers(r);
  ASSERT_FALSE(joined.ok());
  EXPECT_EQ(joined.error(), "ffmpeg failed writing bad.mov (exit status: 1)");
  fs::current_path(was);
}

TEST(VideoWriter, WithoutFfmpegOnThePathTheRunIsToldWhatToInstall) {
  TempDir dir;
  // The folder is empty, so no ffmpeg can be found even on a machine that has one installed.
  PathAs path(dir.path.string());
  FrameRecorder r(2, 2);
  Status s = spawn_video_writer(r, "out.mp4", 60);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "--video needs ffmpeg on PATH (Debian/Ubuntu: apt install ffmpeg)");
  // With ffmpeg still missing, the error is about the extension, so the path is checked before the
  // program is looked for.
  EXPECT_EQ(spawn_video_writer(r, "out.mkv", 60).error(), "--video out.mkv: use a .mp4, .mov or .webm file");
  // Neither failed start leaves a writer behind in the recorder.
  EXPECT_FALSE(r.video);
}

}  // namespace
}  // namespace zarn::tooling_video_test
