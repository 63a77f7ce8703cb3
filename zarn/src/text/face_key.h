#pragma once
// Text caches key a face by (its font data's id, its index in the file), never by the bytes.
#include <cstdint>
#include <functional>
#include <utility>

namespace zarn {

using FaceKey = std::pair<uint64_t, uint32_t>;

struct FaceKeyHash {
  size_t operator()(const FaceKey& k) const { return std::hash<uint64_t>()(k.first * 0x9e3779b97f4a7c15ull ^ k.second); }
};

// Folds one more value into a hash of several fields.
inline uint64_t hash_mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 33);
}

}  // namespace zarn
