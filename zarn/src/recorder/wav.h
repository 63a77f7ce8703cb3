#pragma once
// WAV files of the microphone recorder: what a recording is written as (16-bit mono PCM behind a
// 44-byte header) and the reader that turns a WAV file into mono samples for a scripted source.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"

namespace zarn {

inline constexpr uint32_t kWavHeaderBytes = 44;

struct WavSamples {
  std::shared_ptr<const std::vector<float>> samples;  // mono, shared by every recording of them
  uint32_t rate = 0;
};

// The header of a 16-bit mono file of `count` samples at `rate`.
std::string wav_header(uint32_t rate, uint32_t count);

// -1..1 to 16 bits: clamped, × 32767, rounded half away from zero.
int16_t wav_sample_16(float v);

// Mono samples of a PCM (8, 16, 24 or 32 bits) or 32-bit float file, each frame the mean of its
// channels. Failures are "couldn't read <path>: <cause>" or "<path>: <what is wrong>".
Result<WavSamples> read_wav_samples(const std::string& path);

}  // namespace zarn
