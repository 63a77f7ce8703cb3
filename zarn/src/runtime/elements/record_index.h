#pragma once
// A record's index in its table, or none: read as the optional index it replaces, in four
// bytes, since a table's indices are 32 bits. An index that does not fit stops the program.
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

#include "zarn-base/src/log.h"

namespace zarn {

class RecordIndex {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // The largest index it holds; the one above is none.
  static constexpr uint64_t kMax = kNone - 1;

  constexpr RecordIndex() = default;
  constexpr RecordIndex(std::nullopt_t) {}
  template <std::integral T>
  RecordIndex(T i) : v_(checked(i)) {}
  template <std::integral T>
  RecordIndex(const std::optional<T>& i) : v_(i ? checked(*i) : kNone) {}

  RecordIndex& operator=(std::nullopt_t) {
    v_ = kNone;
    return *this;
  }
  void reset() { v_ = kNone; }

  bool has_value() const { return v_ != kNone; }
  explicit operator bool() const { return has_value(); }
  uint64_t operator*() const { return v_; }
  uint64_t value() const {
    if (v_ == kNone) [[unlikely]]
      fatal("a record without a parent was asked for its parent");
    return v_;
  }
  uint64_t value_or(uint64_t d) const { return has_value() ? uint64_t(v_) : d; }
  operator std::optional<uint64_t>() const {
    return has_value() ? std::optional<uint64_t>(v_) : std::nullopt;
  }

  friend bool operator==(RecordIndex a, RecordIndex b) { return a.v_ == b.v_; }
  friend bool operator==(RecordIndex a, std::nullopt_t) { return !a.has_value(); }
  template <std::integral T>
  friend bool operator==(RecordIndex a, T i) {
    return a.has_value() && std::cmp_equal(a.v_, i);
  }
  template <std::integral T>
  friend bool operator==(RecordIndex a, const std::optional<T>& i) {
    return i ? a == *i : !a.has_value();
  }
  // As an optional's: none before every index.
  friend std::strong_ordering operator<=>(RecordIndex a, RecordIndex b) {
    return uint32_t(a.v_ + 1) <=> uint32_t(b.v_ + 1);
  }

 private:
  template <std::integral T>
  static uint32_t checked(T i) {
    if (std::cmp_less(i, 0) || std::cmp_greater(i, kMax)) [[unlikely]]
      fatal_index_out_of_bounds(kMax + 1, uint64_t(i));
    return uint32_t(i);
  }
  uint32_t v_ = kNone;
};

}  // namespace zarn
