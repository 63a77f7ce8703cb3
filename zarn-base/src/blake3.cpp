/*
 * Computes BLAKE3 hashes incrementally, in the plain unkeyed mode. Input fills 64-byte blocks,
 * blocks chain into 1024-byte chunks, and finished chunks merge into a binary tree whose pending
 * left subtrees wait on a stack. The last block and last chunk are held back until more input
 * arrives, because the final node needs its own flags. Finalizing folds the stack into the open
 * chunk and compresses the root.
 */
#include "zarn-base/src/blake3.h"

#include <algorithm>
#include <cstring>

namespace zarn {
namespace {

constexpr std::array<uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                         0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::array<uint8_t, 16> kPermutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
constexpr size_t kBlockLen = 64;
constexpr size_t kChunkLen = 1024;
// Separate bits, so one compression can carry several: a one-block message ends with start, end
// and root together.
constexpr uint32_t kChunkStart = 1;
constexpr uint32_t kChunkEnd = 2;
constexpr uint32_t kParent = 4;
constexpr uint32_t kRoot = 8;

using Words8 = std::array<uint32_t, 8>;
using Words16 = std::array<uint32_t, 16>;

uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void g(Words16& s, int a, int b, int c, int d, uint32_t mx, uint32_t my) {
  s[a] = s[a] + s[b] + mx;
  s[d] = rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + my;
  s[d] = rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = rotr(s[b] ^ s[c], 7);
}

void round_fn(Words16& s, const Words16& m) {
  g(s, 0, 4, 8, 12, m[0], m[1]);
  g(s, 1, 5, 9, 13, m[2], m[3]);
  g(s, 2, 6, 10, 14, m[4], m[5]);
  g(s, 3, 7, 11, 15, m[6], m[7]);
  g(s, 0, 5, 10, 15, m[8], m[9]);
  g(s, 1, 6, 11, 12, m[10], m[11]);
  g(s, 2, 7, 8, 13, m[12], m[13]);
  g(s, 3, 4, 9, 14, m[14], m[15]);
}

Words16 compress(const Words8& cv, const Words16& block, uint64_t counter, uint32_t block_len,
                 uint32_t flags) {
  Words16 s = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
               kIv[0], kIv[1], kIv[2], kIv[3], static_cast<uint32_t>(counter),
               static_cast<uint32_t>(counter >> 32), block_len, flags};
  Words16 m = block;
  for (int r = 0; r < 7; ++r) {
    round_fn(s, m);
    // The last round's message words need no reordering, as no round follows.
    if (r == 6) break;
    Words16 p;
    for (int i = 0; i < 16; ++i) p[i] = m[kPermutation[i]];
    m = p;
  }
  for (int i = 0; i < 8; ++i) {
    s[i] ^= s[i + 8];
    s[i + 8] ^= cv[i];
  }
  return s;
}

// Assembled byte by byte as little-endian, so the result doesn't depend on the host's byte order
// or on alignment.
Words16 block_words(const uint8_t* bytes) {
  Words16 w;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = bytes + 4 * i;
    w[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  return w;
}

Words8 first_eight(const Words16& w) {
  Words8 out;
  std::copy_n(w.begin(), 8, out.begin());
  return out;
}

// What a node gives before it is known whether it is the root.
struct Output {
  // Compression inputs kept unevaluated, so finalize can still add the root flag.
  Words8 cv;
  Words16 block;
  uint64_t counter;
  uint32_t block_len;
  uint32_t flags;
  Words8 chaining_value() const { return first_eight(compress(cv, block, counter, block_len, flags)); }
};

Output parent_output(const Words8& left, const Words8& right) {
  Words16 block;
  std::copy(left.begin(), left.end(), block.begin());
  std::copy(right.begin(), right.end(), block.begin() + 8);
  return Output{kIv, block, 0, kBlockLen, kParent};
}

}  // namespace

Blake3::Blake3() { chunk_reset(0); }

void Blake3::chunk_reset(uint64_t counter) {
  chunk_ = Chunk{};
  chunk_.cv = kIv;
  chunk_.counter = counter;
}

// Reaches 1024 with 15 blocks compressed and a full 64-byte block still waiting.
size_t Blake3::chunk_len() const { return kBlockLen * chunk_.blocks_compressed + chunk_.block_len; }

void Blake3::chunk_update(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    // A full block is compressed only once more input shows it is not the chunk's last.
    if (chunk_.block_len == kBlockLen) {
      const uint32_t start = chunk_.blocks_compressed == 0 ? kChunkStart : 0;
      chunk_.cv = first_eight(compress(chunk_.cv, block_words(chunk_.block.data()), chunk_.counter,
                                       kBlockLen, start));
      ++chunk_.blocks_compressed;
      // A short last block is hashed with all 64 bytes, so stale bytes left here would change the
      // result.
      chunk_.block.fill(0);
      chunk_.block_len = 0;
    }
    const size_t take = std::min(kBlockLen - chunk_.block_len, bytes.size());
    std::memcpy(chunk_.block.data() + chunk_.block_len, bytes.data(), take);
    chunk_.block_len = static_cast<uint8_t>(chunk_.block_len + take);
    bytes = bytes.subspan(take);
  }
}

// total_chunks counts the chunk being added and must not be zero, or the loop would pop an empty
// stack. With 4 (binary 100), the stack holds the subtree of chunks 0-1 and chunk 2: chunk 3 joins
// chunk 2, that pair joins 0-1, and one entry is pushed. The stack thus has one entry per set bit
// of the count.
void Blake3::push_chunk_cv(std::array<uint32_t, 8> cv, uint64_t total_chunks) {
  // Each trailing zero bit of the chunk count closes one complete subtree.
  while ((total_chunks & 1) == 0) {
    cv = parent_output(stack_.back(), cv).chaining_value();
    stack_.pop_back();
    total_chunks >>= 1;
  }
  stack_.push_back(cv);
}

void Blake3::update(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    // Closed only when more bytes follow: 1024 bytes stay in the open chunk, while byte 1025
    // pushes chunk 0 and starts chunk 1.
    if (chunk_len() == kChunkLen) {
      const Output out{chunk_.cv, block_words(chunk_.block.data()), chunk_.counter, chunk_.block_len,
                       (chunk_.blocks_compressed == 0 ? kChunkStart : 0) | kChunkEnd};
      const uint64_t total = chunk_.counter + 1;
      push_chunk_cv(out.chaining_value(), total);
      chunk_reset(total);
    }
    const size_t take = std::min(kChunkLen - chunk_len(), bytes.size());
    chunk_update(bytes.first(take));
    bytes = bytes.subspan(take);
  }
}

Blake3Hash Blake3::finalize() const {
  // Works on copies, so the hasher can take more input afterwards. With no input this is a zero
  // block of length 0.
  Output out{chunk_.cv, block_words(chunk_.block.data()), chunk_.counter, chunk_.block_len,
             (chunk_.blocks_compressed == 0 ? kChunkStart : 0) | kChunkEnd};
  // From the top down, smallest subtree first, each stacked value being the left child. With
  // chunks 0-1 and 2 stacked and 3 open, 2 joins 3, then 0-1 joins that pair.
  for (size_t i = stack_.size(); i-- > 0;) out = parent_output(stack_[i], out.chaining_value());
  // The root flag goes on this compression alone; a root is either a parent or chunk 0, so its
  // counter is 0.
  const Words16 words = compress(out.cv, out.block, 0, out.block_len, out.flags | kRoot);
  Blake3Hash hash;
  for (int i = 0; i < 8; ++i) {
    for (int b = 0; b < 4; ++b) hash[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  }
  return hash;
}

Blake3Hash blake3(std::span<const uint8_t> bytes) {
  Blake3 h;
  h.update(bytes);
  return h.finalize();
}

}  // namespace zarn
