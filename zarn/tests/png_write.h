/*
 * Encodes an RGBA buffer as a PNG in memory, then writes it out in one call. The rows are wrapped
 * in a zlib stream of stored blocks, and that stream becomes the single IDAT chunk between IHDR
 * and IEND, each chunk closed by a checksum from png_crc.
 */
#pragma once
// A small PNG writer for tests that look at what they render (stored deflate blocks, no zlib).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zarn::testing {

// Returns the running CRC without the final inversion, which the caller applies.
inline uint32_t png_crc(const uint8_t* p, size_t n, uint32_t c = 0xffffffffu) {
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c;
}

// RGBA rows, top first.
inline bool write_png(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    // Each row starts with its filter type; 0 means the bytes are unfiltered.
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  for (size_t at = 0; at < raw.size() || raw.empty();) {
    // A stored block's length field has 16 bits. A 100 by 200 image gives 200 * 401 = 80200 bytes,
    // split into 65535 and 14665. Empty input still gets one final block of length 0.
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(n & 0xff);
    z.push_back(n >> 8);
    z.push_back(~n & 0xff);
    z.push_back((~n >> 8) & 0xff);
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  for (int s = 24; s >= 0; s -= 8) z.push_back((adler >> s) & 0xff);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back((v >> s) & 0xff);
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    be32(static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers only the type and the data.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(png_crc(out.data() + start, out.size() - start) ^ 0xffffffffu);
  };
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back((v >> s) & 0xff);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first so that the file is closed even after a short write, and a failed flush
  // also returns false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace zarn::testing
