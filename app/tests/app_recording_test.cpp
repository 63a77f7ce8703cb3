// Recordings of the program itself: a scripted run to video through ffmpeg, looked at through
// ffprobe and frames taken back out of it; an ffmpeg that stops early; the script's microphone
// recording into a WAV file, and a run without a microphone.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"

namespace vantorell::app_recording_test {
namespace {

using nlohmann::json;
using vantorell_test::run_program;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

// Hands back the output alone. A failing command shows up later, as JSON that does not parse or a
// picture that is not there.
std::string shell(const std::string& cmd) { return vantorell_test::run_shell(cmd).output; }

// The file name is fixed, so a second call in the same directory replaces the first script and
// must wait until the run that reads it has ended.
fs::path write_script(const TempDir& dir, const std::string& text) {
  const fs::path p = dir.path / "s.json";
  std::ofstream(p) << text;
  return p;
}

using vantorell_test::Picture;
using vantorell_test::read_png;

// Sum of the differences in red, green and blue, from 0 to 765; alpha is left out. The bytes are
// promoted to int before the subtraction, so nothing wraps.
int distance(const std::array<uint8_t, 4>& a, const std::array<uint8_t, 4>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The mark sets the length of the run: 0.5 s at 60 fps is frames 0 to 30, the 31 that the video
// test expects.
constexpr const char* kClickScript = R"({"events": [{"type": "click", "key": "connect-computer", "t": 0.1},
                                                    {"type": "mark", "name": "end", "t": 0.5}]})";

TEST(Recording, AScriptedRunBecomesAVideoOfItsFrames) {
  TempDir dir;
  const fs::path script = write_script(dir, kClickScript), tree = dir.path / "tree.json";
  // A relative name with a colon, which ffmpeg would otherwise take for a protocol.
  auto ran = run_program(
      {"--demo", "--scene", "unpaired", "--script", script.string(), "--video", "run:1.mp4", "--tree", tree.string()},
      "cd '" + dir.path.string() + "' && ");
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_NE(ran.output.find("zarn: wrote run:1.mp4 (31 frames at 60 fps)\n"), std::string::npos) << ran.output;
  const fs::path video = dir.path / "run:1.mp4";
  ASSERT_TRUE(fs::exists(video));

  // With -count_frames ffprobe decodes the stream and counts, so nb_read_frames is what can be
  // read back. It writes sizes as JSON numbers but counts, rates and durations as strings, hence
  // the mixed comparisons below.
  const json probe =
      json::parse(shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames,duration "
                        "-of json 'file:" +
                        video.string() + "'"));
  const json& s = probe["streams"][0];
  EXPECT_EQ(s["codec_name"], "h264");
  EXPECT_EQ(s["width"], 1520);
  EXPECT_EQ(s["height"], 1040);
  EXPECT_EQ(s["pix_fmt"], "yuv420p");
  EXPECT_EQ(s["r_frame_rate"], "60/1");
  EXPECT_EQ(s["nb_read_frames"], "31");
  EXPECT_NEAR(std::stod(s["duration"].get<std::string>()), 31.0 / 60, 1e-3);

  // Frames taken back out of the video show the click: the button's face changes after it.
  const fs::path first = dir.path / "first.png", last = dir.path / "last.png";
  // The filter's comma is escaped because ffmpeg splits a filter chain at commas. Frames count
  // from zero, so 30 below is the last of the 31.
  shell("ffmpeg -v error -y -i 'file:" + video.string() + "' -vf 'select=eq(n\\,0)' -frames:v 1 '" + first.string() +
        "'");
  shell("ffmpeg -v error -y -i 'file:" + video.string() + "' -vf 'select=eq(n\\,30)' -frames:v 1 '" + last.string() +
        "'");
  std::optional<Picture> a = read_png(first), b = read_png(last);
  ASSERT_TRUE(a && b);
  std::ifstream in(tree);
  const json doc = json::parse(in);
  std::optional<json> rect;
  for (const json& e : doc["elements"])
    if (e.value("key", "") == "connect-computer") rect = e["rect"];
  ASSERT_TRUE(rect);
  // The rect is x, y, width and height in points, and the video has two pixels to a point. A rect
  // of [100, 200, 80, 40] gives cx 280 and cy 440 - 12 = 428, a little above the middle.
  const uint32_t cx = uint32_t(((*rect)[0].get<double>() + (*rect)[2].get<double>() / 2) * 2),
                 cy = uint32_t(((*rect)[1].get<double>() + (*rect)[3].get<double>() / 2) * 2) - 12;
  // The two thresholds leave a gap between them: a still pixel may shift by less than 12 through
  // lossy coding, while the changed face must differ by more than 30.
  EXPECT_GT(distance(a->at(cx, cy), b->at(cx, cy)), 30) << "at " << cx << "," << cy;
  // Away from the card nothing moves (the encoder's error aside).
  EXPECT_LT(distance(a->at(20, 1020), b->at(20, 1020)), 12);
}

TEST(Recording, AnFfmpegThatStopsReadingEndsTheRunWithItsStatus) {
  TempDir dir;
  vantorell_test::write_script(dir.path / "bin" / "ffmpeg", "echo 'stand-in: no encoder' >&2\nexit 4");
  const fs::path script = write_script(dir, kClickScript);
  auto ran = run_program(
      {"--demo", "--scene", "unpaired", "--script", script.string(), "--video", (dir.path / "o.mp4").string()},
      "PATH='" + (dir.path / "bin").string() + "' ");
  EXPECT_EQ(ran.status, 2) << ran.output;
  EXPECT_NE(ran.output.find("stand-in: no encoder\n"), std::string::npos) << "ffmpeg's own line reaches us";
  EXPECT_NE(ran.output.find("zarn: ffmpeg stopped reading frames (Broken pipe (os error 32); exit status: 4); see "
                            "its message above\n"),
            std::string::npos)
      << ran.output;

  // Nothing creates this directory, so here the lookup of ffmpeg fails and no encoder is started
  // at all.
  auto missing = run_program({"--demo", "--script", script.string(), "--video", "o.mp4"},
                             "PATH='" + (dir.path / "nothing").string() + "' ");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.output.find("--video needs ffmpeg on PATH (Debian/Ubuntu: apt install ffmpeg)\n"),
            std::string::npos)
      << missing.output;
}

// Reads the data size from bytes 40 to 43 of a plain 44-byte WAV header, low byte first, and
// halves it for 16-bit mono samples. The bytes 80 32 02 00 in hex are 144000, so 72000 samples. A
// missing or shorter file gives 0.
uint32_t wav_samples(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  if (b.size() < 44) return 0;
  return (uint32_t(b[40]) | uint32_t(b[41]) << 8 | uint32_t(b[42]) << 16 | uint32_t(b[43]) << 24) / 2;
}

TEST(Recording, TheScriptsMicrophoneRecordsOnTheRunsClock) {
  TempDir dir;
  const fs::path wav = dir.path / "voice.wav", paused = dir.path / "paused.wav", tree = dir.path / "t.json";
  // The times are multiples of 0.1 s, so at 10 fps they fall on frames. The first recording lasts
  // 1.7 - 0.2 = 1.5 s, which at 48000 samples a second is 72000. The second runs from 1.8 to 1.9
  // and from 2.4 to 2.5, together 0.2 s or 9600 samples. The paths go into the JSON unescaped, so
  // they must hold no quote or backslash.
  const fs::path script = write_script(dir, R"({"microphone": {"source": "tone", "frequency": 440},
    "events": [{"type": "microphone", "path": ")" +
                                                wav.string() + R"(", "t": 0.2},
               {"type": "microphone-stop", "t": 1.7},
               {"type": "microphone", "path": ")" +
                                                paused.string() + R"(", "t": 1.8},
               {"type": "microphone-pause", "t": 1.9},
               {"type": "microphone-resume", "t": 2.4},
               {"type": "mark", "name": "end", "t": 2.5}]})");
  auto ran =
      run_program({"--demo", "--script", script.string(), "--fps", "10", "--at", "mark:end", "--tree", tree.string()});
  ASSERT_EQ(ran.status, 0) << ran.output;
  EXPECT_NE(ran.output.find("zarn: wrote " + wav.string() + " (1.5 s of audio)\n"), std::string::npos) << ran.output;
  EXPECT_EQ(wav_samples(wav), 72000u);
  // The one still going at the end is written then, without its paused half second.
  EXPECT_NE(ran.output.find("zarn: wrote " + paused.string() + " (0.2 s of audio)\n"), std::string::npos) << ran.output;
  EXPECT_EQ(wav_samples(paused), 9600u);
  // A full-scale 440 Hz tone from the start of the file: a crest a quarter period in.
  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  // Joins two bytes, the low one first, and reads them as signed. At 48000 samples a second a 440
  // Hz period is about 109.1 samples, so the crest lies near sample 27 and the trough near 82.
  auto sample = [&](size_t i) { return int16_t(uint16_t(b[44 + 2 * i] | b[45 + 2 * i] << 8)); };
  EXPECT_EQ(sample(0), 0);
  EXPECT_GT(sample(27), 32700);
  EXPECT_LT(sample(82), -32700);
}

TEST(Recording, WithoutAMicrophoneTheRunSaysSoAndGoesOn) {
  TempDir dir;
  const fs::path wav = dir.path / "none.wav", tree = dir.path / "t.json";
  const fs::path script = write_script(dir, R"({"events": [{"type": "microphone", "path": ")" + wav.string() +
                                                R"(", "t": 0.1}, {"type": "microphone-stop", "t": 0.3}]})");
  auto ran = run_program({"--demo", "--script", script.string(), "--tree", tree.string()});
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_NE(ran.output.find("zarn: microphone: recording isn't supported on this platform\n"), std::string::npos)
      << ran.output;
  // The message ends in "platform", so this searches what follows it: the stop event must not add
  // a second complaint. Without that word the search would find nothing, so it relies on the check
  // of the message above.
  EXPECT_EQ(ran.output.find("microphone", ran.output.find("platform")), std::string::npos) << "said once";
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_TRUE(fs::exists(tree));

  // The list of events is empty, so the source is refused even though nothing in the script would
  // record from it.
  const fs::path bad = write_script(dir, R"({"microphone": {"source": "radio"}, "events": []})");
  auto refused = run_program({"--demo", "--script", bad.string(), "--tree", tree.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.output.find("script: unknown microphone source radio; use voice, silence, tone or wav\n"),
            std::string::npos)
      << refused.output;
}

}  // namespace
}  // namespace vantorell::app_recording_test
