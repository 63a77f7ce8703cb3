/*
 * Plays a microphone from a script: permission is settled first, then the source is opened, and
 * the finished recording is written from it. A sample depends only on the source and its index, so
 * the final file is computed from sample zero with nothing buffered along the way. Opening and
 * finishing share one writer, with a count of zero when opening.
 */
#include "zarn/src/recorder/fake.h"

#include <cmath>
#include <numbers>

#include "zarn-base/src/output_file.h"

namespace zarn {
namespace {

constexpr double kSwellSeconds = 1.6;
constexpr double kVoiceAngular = 1382.300767579509;  // 2π × 220 Hz
constexpr double kVoicePeak = 0.3;
constexpr uint64_t kMaxRiffSize = 4294967295;

// The file a recording goes to, header first; a failure reads "couldn't write <path>: <cause>".
Status write_wav_file(const std::string& path, const OpenedSource& source, uint64_t count) {
  Result<OutputFile> file = OutputFile::create(path);
  if (!file) return error("couldn't write " + file.error());
  file->write(wav_header(source.rate, uint32_t(count)));
  std::string chunk;
  chunk.reserve(kOutputBufferBytes);
  for (uint64_t i = 0; i < count; ++i) {
    const uint16_t v = uint16_t(wav_sample_16(scripted_sample(source, i)));
    chunk.push_back(char(v & 0xFF));
    chunk.push_back(char(v >> 8));
    if (chunk.size() >= kOutputBufferBytes) {
      file->write(chunk);
      chunk.clear();
    }
  }
  file->write(chunk);
  if (Status s = file->finish(); !s) return error("couldn't write " + s.error());
  return {};
}

}  // namespace

Status scripted_begin(ScriptedMicrophone& config) {
  // Ask is replaced by the scripted answer in the config itself, so the next call finds the
  // decision already made. An answer that is Ask again ends as denied.
  if (config.permission == MicPermission::Ask) config.permission = config.answer;
  switch (config.permission) {
    case MicPermission::Granted:
      return {};
    case MicPermission::Restricted:
      return error(std::string(kMicRestrictedText));
    case MicPermission::Denied:
    case MicPermission::Ask:
      return error(std::string(kMicDeniedText));
  }
  return {};
}

Result<OpenedSource> scripted_open(const ScriptedMicrophone& config, const std::string& path) {
  OpenedSource opened{config.source, kScriptedMicrophoneRate};
  if (const auto* file = std::get_if<mic_source::WavFile>(&config.source)) {
    Result<WavSamples> read = read_wav_samples(file->path);
    if (!read) return error(read.error());
    // The file's samples replace its path here, so sampling never goes back to the file, and the
    // rate below becomes the file's own.
    opened.source = *read;
  }
  if (const auto* samples = std::get_if<WavSamples>(&opened.source)) opened.rate = samples->rate;
  // A header with no samples is written now, so a path that can't be written fails at the start
  // and not after the recording.
  if (Status s = write_wav_file(path, opened, 0); !s) return error(s.error());
  return opened;
}

float scripted_sample(const OpenedSource& source, uint64_t i) {
  const double t = source.rate == 0 ? 0 : double(i) / double(source.rate);
  struct Signal {
    uint64_t i;
    double t;
    float operator()(const mic_source::Voice&) const {
      // The swell starts at 0, reaches 1 at 0.8 s and is back at 0 at 1.6 s.
      const double swell = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / kSwellSeconds);
      return float(kVoicePeak * swell * std::sin(kVoiceAngular * t));
    }
    float operator()(const mic_source::Silence&) const { return 0; }
    float operator()(const mic_source::Tone& tone) const {
      return float(std::sin(2 * std::numbers::pi * double(tone.frequency) * t) * double(tone.amplitude));
    }
    float operator()(const WavSamples& s) const {
      if (!s.samples || s.samples->empty()) return 0;
      // The samples loop: with four of them, index 6 reads sample 2.
      return (*s.samples)[i % s.samples->size()];
    }
    float operator()(const mic_source::WavFile&) const { return 0; }  // opened sources hold its samples
  };
  return std::visit(Signal{i, t}, source.source);
}

Result<Recording> write_recording_wav(const std::string& path, const OpenedSource& source, double elapsed,
                                      std::optional<double> lost_after) {
  // A source lost early cuts the length: 2 s elapsed but lost after 0.5 s at 16000 Hz gives 8000
  // samples.
  const double seconds = lost_after ? std::min(elapsed, *lost_after) : elapsed;
  const double n = std::max(std::round((seconds + 1e-9) * double(source.rate)), 0.0);
  // Each sample takes two bytes and the header adds 36 to the 32-bit RIFF size. Checking before
  // the cast also keeps the count within the 32 bits the writer narrows it to.
  if (2 * n + 36 > double(kMaxRiffSize)) return error("the recording is too long for a WAV file");
  const uint64_t count = uint64_t(n);
  if (Status s = write_wav_file(path, source, count); !s) return error(s.error());
  return Recording{path, source.rate == 0 ? 0 : double(count) / double(source.rate)};
}

std::optional<ScriptedMicrophone>& thread_scripted_microphone() {
  // Each thread has its own config, empty until set through the returned reference.
  thread_local std::optional<ScriptedMicrophone> config;
  return config;
}

}  // namespace zarn
