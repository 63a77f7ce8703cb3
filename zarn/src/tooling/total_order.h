#pragma once
// IEEE 754 totalOrder of doubles, for the tools' sorts: −NaN < −inf < … < −0 < +0 < … < inf < NaN.
#include <bit>
#include <cstdint>

namespace zarn {

inline int64_t total_order_key(double v) {
  const int64_t bits = std::bit_cast<int64_t>(v);
  return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}

inline bool total_order_less(double a, double b) { return total_order_key(a) < total_order_key(b); }

}  // namespace zarn
