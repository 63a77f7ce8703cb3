#pragma once
// SipHash with a 128-bit key (k0, k1): 1-3 rounds for the tooling's ids and frame hashes,
// 2-4 for the published reference values.
#include <cstdint>
#include <span>

namespace zarn {

uint64_t siphash13(uint64_t k0, uint64_t k1, std::span<const uint8_t> bytes);
uint64_t siphash24(uint64_t k0, uint64_t k1, std::span<const uint8_t> bytes);

}  // namespace zarn
