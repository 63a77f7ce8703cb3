#pragma once
// Where an open-addressed index puts a key counted up one by one (a node id): each run of eight
// takes eight neighbouring slots from a start the top bits of a multiply spread over the array,
// so a walk in key order reads neighbouring slots and keys eight or more apart spread as single
// ones would. `bits` is the log2 of the array's length, at least 3.
#include <cstddef>
#include <cstdint>

namespace zarn {

inline size_t counted_home(uint64_t key, unsigned bits) {
  const size_t start = size_t(((key >> 3) * 0x9e3779b97f4a7c15ull) >> (64 - bits));
  return (start + size_t(key & 7)) & ((size_t(1) << bits) - 1);
}

}  // namespace zarn
