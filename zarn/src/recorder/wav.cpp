/*
 * Reads WAV files into mono float samples and supplies the parts of a 16-bit mono WAV: its header
 * and single samples. Reading goes from the outside in: the RIFF and WAVE marks, then the chunks,
 * then the format fields, and decode runs once these have settled the width of a sample. The byte
 * helpers do no bounds checks of their own, so their callers establish the length first.
 */
#include "zarn/src/recorder/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <variant>

#include "zarn-base/src/file_read.h"

namespace zarn {
namespace {

// The largest file a RIFF size can describe, and its own 8 bytes.
constexpr uint64_t kMaxWavFileBytes = (uint64_t{1} << 32) + 8;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

void put16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

uint16_t get16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

uint32_t get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

bool id_is(std::span<const uint8_t> b, size_t at, const char* id) { return std::memcmp(b.data() + at, id, 4) == 0; }

struct Chunks {
  // Both are views into the file's bytes and hold no copy, so the byte vector must outlive them.
  std::optional<std::span<const uint8_t>> fmt;
  std::optional<std::span<const uint8_t>> data;
};

// The last "fmt " (of at least 16 bytes) and the last "data" chunk; bodies are cut at the end
// of the file, odd sizes are followed by a pad byte.
Chunks find_chunks(std::span<const uint8_t> b) {
  Chunks c;
  size_t at = 12;
  // at stays within the file, since the caller has checked for 12 bytes and the loop ends before a
  // jump past the end; otherwise this unsigned difference would wrap.
  while (b.size() - at >= 8) {
    const uint32_t size = get32(b, at + 4);
    const size_t body = at + 8;
    const size_t len = size_t(std::min<uint64_t>(size, b.size() - body));
    const std::span<const uint8_t> chunk = b.subspan(body, len);
    if (id_is(b, at, "fmt ") && len >= 16) c.fmt = chunk;
    if (id_is(b, at, "data")) c.data = chunk;
    // Added in 64 bits, so a size near 4 GiB cannot wrap round to an earlier chunk and loop for
    // ever.
    const uint64_t next = uint64_t(body) + size + (size % 2);
    if (next >= b.size()) break;
    at = size_t(next);
  }
  return c;
}

float decode(std::span<const uint8_t> b, size_t at, uint16_t bits, bool is_float) {
  switch (bits) {
    case 8:
      return float(int(b[at]) - 128) * (1.0f / 128);
    case 16:
      return float(int16_t(get16(b, at))) * (1.0f / 32768);
    case 24: {
      int32_t v = int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16);
      // Extends the sign from 24 bits: 0xFFFFFF is 16777215, and less 16777216 that gives -1.
      if (v & 0x800000) v -= 0x1000000;
      return float(v) * (1.0f / 8388608);
    }
    default: {
      const uint32_t raw = get32(b, at);
      if (is_float) {
        float f;
        std::memcpy(&f, &raw, 4);
        return f;
      }
      return float(int32_t(raw)) * (1.0f / 2147483648.0f);
    }
  }
}

}  // namespace

std::string wav_header(uint32_t rate, uint32_t count) {
  const uint32_t data = count * 2;
  std::string h;
  h.reserve(kWavHeaderBytes);
  h += "RIFF";
  // The RIFF size leaves out the first 8 bytes of the file: 48000 samples are 96000 bytes of data,
  // so 96036 is written.
  put32(h, 36 + data);
  h += "WAVEfmt ";
  put32(h, 16);
  put16(h, kFormatPcm);
  put16(h, 1);
  put32(h, rate);
  put32(h, rate * 2);
  put16(h, 2);
  put16(h, 16);
  h += "data";
  put32(h, data);
  return h;
}

int16_t wav_sample_16(float v) {
  // One factor serves both signs, so -1 becomes -32767 and full scale is symmetric.
  const double s = std::round(double(std::clamp(v, -1.0f, 1.0f)) * 32767.0);
  return int16_t(std::clamp(s, -32768.0, 32767.0));
}

Result<WavSamples> read_wav_samples(const std::string& path) {
  FileRead read = read_regular_file(path, kMaxWavFileBytes);
  if (const std::string* e = std::get_if<std::string>(&read)) return error("couldn't read " + path + ": " + *e);
  if (std::holds_alternative<FileTooLarge>(read)) return error("couldn't read " + path + ": file too large");
  const std::vector<uint8_t>& bytes = std::get<std::vector<uint8_t>>(read);
  const std::span<const uint8_t> b(bytes);
  auto fail = [&](std::string_view what) { return error(path + ": " + std::string(what)); };
  if (b.size() < 12 || !id_is(b, 0, "RIFF") || !id_is(b, 8, "WAVE")) return fail("not a WAV file");
  const Chunks c = find_chunks(b);
  if (!c.fmt || !c.data) return fail("no fmt or data chunk");
  const std::span<const uint8_t> fmt = *c.fmt;
  uint16_t format = get16(fmt, 0);
  // The extensible form keeps the real format code in the first two bytes of its subformat, at
  // offset 24.
  if (format == kFormatExtensible && fmt.size() >= 26) format = get16(fmt, 24);
  const uint16_t channels = get16(fmt, 2);
  const uint32_t rate = get32(fmt, 4);
  const uint16_t bits = get16(fmt, 14);
  if (channels == 0 || rate == 0 || bits < 8) return fail("invalid fmt chunk");
  const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool is_float = format == kFormatFloat && bits == 32;
  if (!pcm && !is_float) return fail("unsupported WAV sample format (use PCM or 32-bit float)");

  const size_t width = bits / 8;
  const size_t frame = width * channels;
  // The checks above leave frame above zero. A cut frame at the end is dropped: 10 bytes of 16-bit
  // stereo give 2 frames.
  const size_t frames = c.data->size() / frame;
  auto samples = std::make_shared<std::vector<float>>();
  samples->reserve(frames);
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0;
    // Channels are averaged, not just added, so a loud stereo file stays within -1..1.
    for (size_t ch = 0; ch < channels; ++ch) sum += decode(*c.data, f * frame + ch * width, bits, is_float);
    samples->push_back(sum / float(channels));
  }
  return WavSamples{std::move(samples), rate};
}

}  // namespace zarn
