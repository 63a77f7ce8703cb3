/*
 * Computes SipHash over a byte span: the key seeds four words, each 8-byte block is mixed in with
 * C rounds, and D rounds finish. The two public functions differ only in those round counts.
 */
#include "zarn-base/src/siphash.h"

#include <bit>

namespace zarn {

namespace {

struct SipState {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

template <int C, int D>
uint64_t siphash(uint64_t k0, uint64_t k1, std::span<const uint8_t> in) {
  SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
             k1 ^ 0x7465646279746573ull};
  auto compress = [&](uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < C; ++i) s.round();
    s.v0 ^= m;
  };
  size_t n = in.size();
  size_t whole = n - n % 8;
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m = 0;
    // Built little-endian by shifts, so the hash doesn't depend on the host's byte order.
    for (int b = 0; b < 8; ++b) m |= uint64_t(in[i + b]) << (8 * b);
    compress(m);
  }
  // This block is mixed in even for empty input. With 11 bytes, whole is 8, the 3 left over fill
  // the low 24 bits and the top byte holds 11.
  uint64_t last = uint64_t(n & 0xff) << 56;
  for (size_t b = 0; b < n % 8; ++b) last |= uint64_t(in[whole + b]) << (8 * b);
  compress(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < D; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

uint64_t siphash13(uint64_t k0, uint64_t k1, std::span<const uint8_t> bytes) { return siphash<1, 3>(k0, k1, bytes); }
uint64_t siphash24(uint64_t k0, uint64_t k1, std::span<const uint8_t> bytes) { return siphash<2, 4>(k0, k1, bytes); }

}  // namespace zarn
