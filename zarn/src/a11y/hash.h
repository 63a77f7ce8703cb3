#pragma once
// A small deterministic 64-bit hash for fingerprints and stamps.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace zarn {

struct A11yHasher {
  uint64_t h = 0xcbf29ce484222325ull;

  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 0x100000001b3ull;
    }
  }
  void u64(uint64_t v) { bytes(&v, sizeof v); }
  void f64(double v) { bytes(&v, sizeof v); }
  void str(std::string_view s) {
    u64(s.size());
    bytes(s.data(), s.size());
  }
  void opt_str(const std::optional<std::string>& s) {
    u64(s.has_value());
    if (s) str(*s);
  }
  template <class T>
  void opt_num(const std::optional<T>& v) {
    u64(v.has_value());
    if (v) f64(double(*v));
  }
};

}  // namespace zarn
