#pragma once
// Where an open-addressed index puts a key counted up one by one (a node id): each run of eight
// (2^run_bits) takes that many neighbouring slots from a start the top bits of a multiply spread
// over the array, so a walk in key order reads neighbouring slots and keys a run or more apart
// spread as single ones would. `bits` is the log2 of the array's length, at least run_bits.
#include <cstddef>
#include <cstdint>

namespace zarn {

inline size_t counted_home(uint64_t key, unsigned bits, unsigned run_bits = 3) {
  const size_t start = size_t(((key >> run_bits) * 0x9e3779b97f4a7c15ull) >> (64 - bits));
  return (start + size_t(key & ((uint64_t{1} << run_bits) - 1))) & ((size_t(1) << bits) - 1);
}

}  // namespace zarn
