// The scripted microphone's WAV files: the bytes a recording is written as, the signals, and the
// reader that turns PCM and float files of any channel count into mono samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "zarn/src/recorder/fake.h"
#include "zarn/src/recorder/wav.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::recorder_wav_test {
namespace {

using testing::TempDir;

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Reads a little-endian value on any host. There is no bounds check: the caller makes sure that at
// + 3 is inside b, which is why the tests assert the file size first or know it from the write
// before.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// The bytes are joined unsigned and only then turned signed, so 0x00, 0xC0 becomes 0xC000 and
// reads as -16384.
int16_t le16(const std::vector<uint8_t>& b, size_t at) { return int16_t(uint16_t(b[at] | b[at + 1] << 8)); }

// Appends the lowest `bytes` bytes of v, low byte first: put(b, 40, 4) gives 40, 0, 0, 0.
void put(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Copies exactly four characters and no terminator, so a shorter id needs its padding space, as in
// "fmt ".
void put(std::vector<uint8_t>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

// A file with a fmt chunk of the given fields (and the extensible sub-format when asked) and a
// data chunk of the given bytes; either chunk can be left out.
std::vector<uint8_t> wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, std::vector<uint8_t> data,
                         bool with_fmt = true, bool with_data = true, std::optional<uint16_t> sub_format = {}) {
  std::vector<uint8_t> b;
  put(b, "RIFF");
  // The RIFF size stays 0 in these files. The cases that must decode therefore also show that the
  // reader doesn't reject a file over this field.
  put(b, 0, 4);
  put(b, "WAVE");
  put(b, "LIST");  // a chunk the reader steps over, odd-sized with its pad byte
  // The size says 3 though four bytes follow, because RIFF leaves the pad byte out of the count. A
  // reader that skipped only 3 would look for the next chunk one byte early and miss it.
  put(b, 3, 4);
  b.insert(b.end(), {'a', 'b', 'c', 0});
  if (with_fmt) {
    put(b, "fmt ");
    // The extensible form adds 24 bytes to the plain 16: 2 for the extension's size, 2 for the
    // valid bits, 4 for the channel mask and 16 for the sub-format.
    put(b, sub_format ? 40 : 16, 4);
    // With a sub-format, `format` is not written at all; the real encoding stands only in the
    // sub-format's first two bytes.
    put(b, sub_format ? 0xFFFE : format, 2);
    put(b, channels, 2);
    put(b, rate, 4);
    put(b, rate * channels * bits / 8, 4);
    put(b, channels * bits / 8, 2);
    put(b, bits, 2);
    if (sub_format) {
      put(b, 22, 2);
      put(b, bits, 2);
      put(b, 0, 4);
      put(b, *sub_format, 2);
      // Fills the 16-byte sub-format up with zeros. The extensible case still has to decode, so
      // the reader may go only by the two bytes before these.
      b.insert(b.end(), 14, 0);
    }
  }
  if (with_data) {
    put(b, "data");
    put(b, data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

TEST(WavFiles, ARecordingIsA16BitMonoFileOfExactlyItsSamples) {
  TempDir dir;
  const std::string path = (dir.path / "r.wav").string();
  const OpenedSource tone{mic_source::Tone{1000, 0.5f}, 48000};
  // 1.5 s at 48000 samples a second, two bytes each, makes the 144000 data bytes expected below.
  // The last argument is the time the microphone is lost, here not at all.
  Result<Recording> r = write_recording_wav(path, tone, 1.5, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (Recording{path, 1.5}));
  const std::vector<uint8_t> b = file_bytes(path);
  ASSERT_EQ(b.size(), 44u + 144000u);
  const std::vector<uint8_t> header(b.begin(), b.begin() + 44);
  const uint8_t expected[44] = {'R', 'I', 'F', 'F', 0xA4, 0x32, 0x02, 0x00, 'W', 'A', 'V', 'E', 'f',  'm',  't',
                                ' ', 16,  0,   0,   0,   1,    0,    1,    0,    0x80, 0xBB, 0,   0,   0x00, 0x77,
                                1,   0,   2,   0,   16,  0,    'd',  'a',  't',  'a',  0x80, 0x32, 0x02, 0x00};
  EXPECT_EQ(header, std::vector<uint8_t>(std::begin(expected), std::end(expected)));
  // The RIFF size leaves out the 8 bytes of its own id and size: 44 + 144000 - 8 = 144036.
  EXPECT_EQ(le32(b, 4), 144036u);
  // 1 kHz at 48 kHz: a quarter period is 12 samples, so sample 12 is the crest.
  EXPECT_EQ(le16(b, 44), 0);
  EXPECT_EQ(le16(b, 44 + 2 * 12), 16384) << "0.5 × 32767 rounds half away from zero";
  // Sample 36 is three quarters of a period, the trough: -16383.5 rounds away from zero as the
  // crest does.
  EXPECT_EQ(le16(b, 44 + 2 * 36), -16384);

  // No time recorded: still a valid file, with no samples.
  ASSERT_TRUE(write_recording_wav(path, tone, 0, std::nullopt).ok());
  const std::vector<uint8_t> empty = file_bytes(path);
  ASSERT_EQ(empty.size(), 44u);
  EXPECT_EQ(le32(empty, 4), 36u);
  EXPECT_EQ(le32(empty, 40), 0u);
}

TEST(WavFiles, SamplesAreClampedAndLostAfterCapsTheLength) {
  // Input is limited to -1 to 1 and then scaled by 32767 on both sides, so full scale is symmetric
  // and -32768 does not come out.
  EXPECT_EQ(wav_sample_16(2.0f), 32767);
  EXPECT_EQ(wav_sample_16(-2.0f), -32767);
  EXPECT_EQ(wav_sample_16(-1.0f), -32767);
  EXPECT_EQ(wav_sample_16(0.00001526f), 1) << "just over half a step";

  TempDir dir;
  const std::string path = (dir.path / "lost.wav").string();
  // 3.7 s were asked for but the microphone is lost at 2.0 s, so 96000 samples are written and the
  // reported duration is the shortened one.
  Result<Recording> r = write_recording_wav(path, OpenedSource{mic_source::Voice{}, 48000}, 3.7, 2.0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->duration, 2.0);
  EXPECT_EQ(le32(file_bytes(path), 40), 96000u * 2);

  // 50000 s × 48000 × 2 bytes is 4.8 billion, more than the 32-bit size field can hold
  // (4294967295).
  EXPECT_EQ(write_recording_wav(path, OpenedSource{mic_source::Silence{}, 48000}, 50000, std::nullopt).error(),
            "the recording is too long for a WAV file");
  // Missing parent directories are not created; the write fails with the system's reason.
  const std::string bad = (dir.path / "no" / "such" / "dir.wav").string();
  EXPECT_EQ(write_recording_wav(bad, OpenedSource{}, 1, std::nullopt).error(),
            "couldn't write " + bad + ": No such file or directory (os error 2)");
}

TEST(WavFiles, TheSignalsAreFunctionsOfTheSampleIndex) {
  const OpenedSource voice{mic_source::Voice{}, 48000};
  EXPECT_EQ(scripted_sample(voice, 0), 0.0f);
  // At 0.8 s the swell is at its top, 0.3; 220 Hz is then at sin(2π × 176) = 0, so look just off it.
  const double t = 0.8 + 1.0 / 880;  // a quarter period later: the crest
  // The crest falls at sample 38454.5 and is rounded to a whole one, which the tolerance allows
  // for.
  EXPECT_NEAR(scripted_sample(voice, uint64_t(std::llround(t * 48000))), 0.3, 1e-3);
  EXPECT_EQ(scripted_sample(OpenedSource{mic_source::Silence{}, 48000}, 1234), 0.0f);
  // At 100 Hz a period is 480 samples, so sample 120 is the crest.
  EXPECT_NEAR(scripted_sample(OpenedSource{mic_source::Tone{100, 0.25f}, 48000}, 120), 0.25, 1e-6);

  // A short list loops: 480 samples recorded for one second repeat 100 times.
  auto list = std::make_shared<std::vector<float>>();
  for (int i = 0; i < 480; ++i) list->push_back(float(i) / 480);
  const OpenedSource samples{WavSamples{list, 48000}, 48000};
  TempDir dir;
  const std::string path = (dir.path / "loop.wav").string();
  ASSERT_TRUE(write_recording_wav(path, samples, 1.0, std::nullopt).ok());
  const std::vector<uint8_t> b = file_bytes(path);
  ASSERT_EQ(b.size(), 44u + 96000u);
  size_t differ = 0;
  // Mismatches are counted, so a broken loop gives one failure and not up to 48000.
  for (size_t i = 0; i < 48000; ++i) differ += le16(b, 44 + 2 * i) != wav_sample_16((*list)[i % 480]);
  EXPECT_EQ(differ, 0u);
  // An empty list has no length to loop over; it must read as silence and not divide by zero.
  EXPECT_EQ(scripted_sample(OpenedSource{WavSamples{std::make_shared<std::vector<float>>(), 8000}, 8000}, 7), 0.0f);
}

TEST(WavFiles, TheReaderDecodesEveryAcceptedEncodingToMonoSamples) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<float> samples;
    uint32_t rate;
  };
  // Copies the float's bits out and lists them low byte first, as the file stores them, whatever
  // the host's byte order.
  auto f32 = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return std::vector<uint8_t>{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  };
  std::vector<uint8_t> floats = f32(0.75f);
  const std::vector<uint8_t> minus = f32(-0.25f);
  floats.insert(floats.end(), minus.begin(), minus.end());
  // 8-bit samples are unsigned around 128, so 192 is (192 - 128) / 128 = 0.5 and 0 is -1. Wider
  // PCM is signed: 0x4000 / 32768 = 0.5, and the 24-bit 0xC00000 must have its sign extended to
  // give -0.5. Stereo frames are averaged, 0.5 and -0.5 to 0. In the last case the fifth byte
  // starts a frame that never completes and is dropped.
  const Case cases[] = {
      {"8-bit", wav(1, 1, 8000, 8, {128, 192, 0}), {0, 0.5f, -1}, 8000},
      {"16-bit", wav(1, 1, 44100, 16, {0x00, 0x40, 0x00, 0x80}), {0.5f, -1}, 44100},
      {"stereo halves cancel", wav(1, 2, 48000, 16, {0x00, 0x40, 0x00, 0xC0}), {0}, 48000},
      {"24-bit", wav(1, 1, 48000, 24, {0x00, 0x00, 0xC0, 0x00, 0x00, 0x40}), {-0.5f, 0.5f}, 48000},
      {"32-bit PCM", wav(1, 1, 48000, 32, {0, 0, 0, 0x40}), {0.5f}, 48000},
      {"32-bit float", wav(3, 1, 22050, 32, floats), {0.75f, -0.25f}, 22050},
      {"extensible float", wav(0, 1, 22050, 32, floats, true, true, 3), {0.75f, -0.25f}, 22050},
      {"a partial frame at the end", wav(1, 2, 48000, 16, {0x00, 0x40, 0x00, 0x40, 0x11}), {0.5f}, 48000},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.what) + ".wav", c.file);
    Result<WavSamples> r = read_wav_samples(path);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    // Exact comparison works because these sample values are sums of powers of two, which a float
    // holds without rounding.
    EXPECT_EQ(*r->samples, c.samples) << c.what;
    EXPECT_EQ(r->rate, c.rate) << c.what;
  }
}

TEST(WavFiles, TheReaderRefusesWhatItCannotRead) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string why;
  };
  // The cases separate a wrong container, a missing chunk, an encoding that isn't handled and a
  // fmt chunk with a zero in it. Depth and format count together: 64 bits is refused even under
  // the float format.
  const Case cases[] = {
      {"short", {'R', 'I', 'F', 'F'}, "not a WAV file"},
      {"avi", [] {
         std::vector<uint8_t> b = wav(1, 1, 8000, 8, {1});
         // Offset 8 holds the form type, after the id and the size, so this is still a RIFF file
         // but not a WAVE one.
         std::memcpy(b.data() + 8, "AVI ", 4);
         return b;
       }(), "not a WAV file"},
      {"no-data", wav(1, 1, 8000, 16, {}, true, false), "no fmt or data chunk"},
      {"no-fmt", wav(1, 1, 8000, 16, {1, 2}, false, true), "no fmt or data chunk"},
      {"12-bit", wav(1, 1, 8000, 12, {1, 2}), "unsupported WAV sample format (use PCM or 32-bit float)"},
      {"float64", wav(3, 1, 8000, 64, {1, 2}), "unsupported WAV sample format (use PCM or 32-bit float)"},
      {"no-channels", wav(1, 0, 8000, 16, {1, 2}), "invalid fmt chunk"},
      {"no-rate", wav(1, 1, 0, 16, {1, 2}), "invalid fmt chunk"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".wav", c.file);
    Result<WavSamples> r = read_wav_samples(path);
    ASSERT_FALSE(r.ok()) << c.name;
    // Complaints about the content start with the path; a file that can't be opened has its own
    // wording, checked after the loop.
    EXPECT_EQ(r.error(), path + ": " + c.why) << c.name;
  }
  const std::string missing = (dir.path / "missing.wav").string();
  EXPECT_EQ(read_wav_samples(missing).error(),
            "couldn't read " + missing + ": No such file or directory (os error 2)");
}

TEST(ScriptedMicrophone, PermissionsAnswerAsConfiguredAndAnAskKeepsItsAnswer) {
  // One microphone serves the whole test, since scripted_begin may write to it: an Ask is replaced
  // by its answer. That is why permission is set to Ask again before the last case.
  ScriptedMicrophone mic;
  EXPECT_TRUE(scripted_begin(mic).ok());
  mic.permission = MicPermission::Denied;
  EXPECT_EQ(scripted_begin(mic).error(), "microphone access is denied: allow it in Settings > Privacy > Microphone");
  mic.permission = MicPermission::Restricted;
  EXPECT_EQ(scripted_begin(mic).error(), "microphone access is restricted on this device");
  mic.permission = MicPermission::Ask;
  mic.answer = MicPermission::Granted;
  EXPECT_TRUE(scripted_begin(mic).ok());
  EXPECT_EQ(mic.permission, MicPermission::Granted) << "the answer stays for later starts";
  mic.permission = MicPermission::Ask;
  mic.answer = MicPermission::Ask;
  EXPECT_EQ(scripted_begin(mic).error(), std::string(kMicDeniedText)) << "an ask answered by an ask is a no";
}

TEST(ScriptedMicrophone, OpeningReadsAWavSourceAndCreatesAnEmptyRecording) {
  TempDir dir;
  // The samples are 0.5 and -0.5, so index 3 wraps to the second one. The opened rate has to come
  // from this file, not from the 48000 of the default source.
  const std::string in = dir.file("in.wav", wav(1, 1, 16000, 16, {0x00, 0x40, 0x00, 0xC0}));
  const std::string out = (dir.path / "out.wav").string();
  Result<OpenedSource> opened = scripted_open(ScriptedMicrophone{mic_source::WavFile{in}, std::nullopt}, out);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->rate, 16000u);
  EXPECT_EQ(scripted_sample(*opened, 3), -0.5f) << "the two samples loop";
  // Opening already leaves a bare header on disk, before any sample is written.
  EXPECT_EQ(file_bytes(out).size(), 44u);

  EXPECT_EQ(scripted_open(ScriptedMicrophone{}, out)->rate, 48000u);
  const std::string nowhere = (dir.path / "gone" / "out.wav").string();
  EXPECT_EQ(scripted_open(ScriptedMicrophone{}, nowhere).error(),
            "couldn't write " + nowhere + ": No such file or directory (os error 2)");
  // The output path is writable here, so the error must name the source file.
  EXPECT_EQ(scripted_open(ScriptedMicrophone{mic_source::WavFile{out + ".x"}, std::nullopt}, out).error(),
            "couldn't read " + out + ".x: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zarn::recorder_wav_test
