#pragma once
// The scripted microphone: what stands in for a microphone in tooling runs and tests, since this
// platform has no microphone backend. It answers the permission prompt as configured, produces a
// known signal (a function of the sample index, so nothing is buffered while recording), can go
// away after a set time, and writes the recorded stretch as a 16-bit mono WAV file at the end.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/recorder/wav.h"

namespace zarn {

inline constexpr uint32_t kScriptedMicrophoneRate = 48000;

namespace mic_source {
struct Voice {};  // 220 Hz under a swell that comes and goes every 1.6 s
struct Silence {};
struct Tone {
  float frequency = 440;  // Hz
  float amplitude = 1;
};
struct WavFile {  // read when recording opens
  std::string path;
};
}  // namespace mic_source
// Samples loop: sample i is samples[i mod count].
using MicSource = std::variant<mic_source::Voice, mic_source::Silence, mic_source::Tone, WavSamples, mic_source::WavFile>;

enum class MicPermission : uint8_t { Granted, Denied, Ask, Restricted };

struct ScriptedMicrophone {
  MicSource source = mic_source::Voice{};
  std::optional<double> lost_after;  // seconds of recording after which the microphone goes away
  MicPermission permission = MicPermission::Granted;
  MicPermission answer = MicPermission::Granted;  // what an ask turns into
};

// What a recording works from: never a WavFile, which opening has read.
struct OpenedSource {
  MicSource source;
  uint32_t rate = kScriptedMicrophoneRate;
};

// A finished recording.
struct Recording {
  std::string path;
  double duration = 0;  // seconds
  bool operator==(const Recording&) const = default;
};

inline constexpr std::string_view kMicDeniedText =
    "microphone access is denied: allow it in Settings > Privacy > Microphone";
inline constexpr std::string_view kMicRestrictedText = "microphone access is restricted on this device";
inline constexpr std::string_view kMicWentAwayText = "the microphone went away";

// The permission prompt: an ask turns into the configured answer, which the configuration keeps.
Status scripted_begin(ScriptedMicrophone& config);

// Reads a WavFile source and creates the output as a WAV without samples, so that a path that
// cannot be written fails at the start.
Result<OpenedSource> scripted_open(const ScriptedMicrophone& config, const std::string& path);

// The signal at sample i, about -1..1.
float scripted_sample(const OpenedSource& source, uint64_t i);

// Writes the elapsed time (capped at lost_after) as the recording.
Result<Recording> write_recording_wav(const std::string& path, const OpenedSource& source, double elapsed,
                                      std::optional<double> lost_after);

// The thread's scripted microphone, for every recorder without one of its own; none: no
// microphone at all.
std::optional<ScriptedMicrophone>& thread_scripted_microphone();

}  // namespace zarn
