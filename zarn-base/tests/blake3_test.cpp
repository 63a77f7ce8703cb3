/*
 * Checks the BLAKE3 code in two stages: the one-shot blake3() is compared with published digests,
 * then serves as the reference for the incremental Blake3 object. Inputs are built by pattern(),
 * so they are the same on each run, and hex() turns a digest into the text form the table uses.
 * The incremental tests show only agreement with the one-shot hash; that the digests are right
 * rests on the table.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zarn-base/src/blake3.h"

namespace zarn::blake3_test {
namespace {

std::string hex(const Blake3Hash& h) {
  std::string s;
  // Two hex digits and the terminating NUL that snprintf writes; with less room the second digit
  // would be cut off.
  char buf[3];
  for (uint8_t b : h) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    s += buf;
  }
  return s;
}

// The published vectors' input: byte i is i mod 251.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // 251 does not divide the 1024-byte chunk size, so neighbouring chunks differ: byte 0 is 0 but
  // byte 1024 is 20. Chunks hashed in the wrong order therefore change the digest.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i % 251);
  return v;
}

struct Vector {
  // Number of pattern() bytes to hash; the expected digest beside it is lowercase hex, as hex()
  // writes it.
  size_t len;
  const char* hash;
};

// The first 32 bytes of the hash column of the official BLAKE3 test vectors.
constexpr Vector kVectors[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {5120, "9cadc15fed8b5d854562b26a9536d9707cadeda9b143978f319ab34230535833"},
    {5121, "628bd2cb2004694adaab7bbd778a25df25c47b9d4155a55f8fbd79f2fe154cff"},
    {6144, "3e2e5b74e048f3add6d21faab3f83aa44d3b2278afb83b80b3c35164ebeca205"},
    {6145, "f1323a8631446cc50536a9f705ee5cb619424d46887f3c376c695b70e0f0507f"},
    {7168, "61da957ec2499a95d6b8023e2b0e604ec7f6b50e80a9678b89d2628e99ada77a"},
    {7169, "a003fc7a51754a9b3c7fae0367ab3d782dccf28855a03d435f8cfe74605e7817"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
};

TEST(Blake3, PublishedVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(hex(blake3(pattern(v.len))), v.hash) << "input length " << v.len;
  }
}

// Feeding the input in pieces of every awkward size gives the one-shot hash: chunk and block
// boundaries must not depend on how the bytes arrive.
TEST(Blake3, IncrementalMatchesOneShot) {
  // 10257 bytes, the largest length below; each case is a prefix of this buffer, so a longer case
  // needs a larger buffer.
  const std::vector<uint8_t> input = pattern(10 * 1024 + 17);
  for (size_t len : {0u, 63u, 64u, 65u, 1024u, 1025u, 2047u, 3073u, 8192u, 10257u}) {
    const std::span<const uint8_t> whole(input.data(), len);
    const Blake3Hash once = blake3(whole);
    for (size_t piece : {1u, 7u, 64u, 100u, 1023u, 1024u, 4097u}) {
      Blake3 h;
      // The last piece is cut to what remains: 1025 bytes in pieces of 100 are ten full updates
      // and one of 25. For length 0 update is never called, which checks a fresh hasher.
      for (size_t at = 0; at < len; at += piece) h.update(whole.subspan(at, std::min(piece, len - at)));
      EXPECT_EQ(h.finalize(), once) << "length " << len << " in pieces of " << piece;
    }
  }
}

TEST(Blake3, FinalizeLeavesTheStateOpen) {
  const std::vector<uint8_t> input = pattern(3000);
  Blake3 h;
  h.update(std::span(input).first(1500));
  // 1500 bytes end inside the second chunk and inside a block, so finalize has to work on
  // unfinished data without closing it; otherwise the digest of all 3000 bytes would differ.
  EXPECT_EQ(h.finalize(), blake3(std::span(input).first(1500)));
  h.update(std::span(input).subspan(1500));
  EXPECT_EQ(h.finalize(), blake3(input));
}

}  // namespace
}  // namespace zarn::blake3_test
