#pragma once
// BLAKE3 in its plain hashing mode with the default 32-byte output. Picture keys are hashed with
// it; no package carries it, so this is a small portable implementation of our own.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zarn {

using Blake3Hash = std::array<uint8_t, 32>;

// Incremental hashing: update any number of times, then finalize once (finalizing does not
// change the state, so more input may follow and finalize again).
class Blake3 {
 public:
  Blake3();
  void update(std::span<const uint8_t> bytes);
  Blake3Hash finalize() const;

 private:
  struct Chunk {
    std::array<uint32_t, 8> cv;
    uint64_t counter = 0;
    std::array<uint8_t, 64> block{};
    uint8_t block_len = 0;
    uint8_t blocks_compressed = 0;
  };
  void chunk_reset(uint64_t counter);
  size_t chunk_len() const;
  void chunk_update(std::span<const uint8_t> bytes);
  void push_chunk_cv(std::array<uint32_t, 8> cv, uint64_t total_chunks);

  Chunk chunk_;
  // Chaining values of completed subtrees, at most one per level of a 2^64-chunk tree.
  std::vector<std::array<uint32_t, 8>> stack_;
};

Blake3Hash blake3(std::span<const uint8_t> bytes);

}  // namespace zarn
