#pragma once
// A map from small keys to 32-bit indices held in one open-addressed array: the lookups a
// commit makes per node are cache misses in a node-based map. Linear probing; deletion shifts
// the following entries back, so there are no tombstones. Not iterable: its order means nothing.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zarn-base/src/counted_home.h"

namespace zarn {

template <class Key, class Hash>
class FlatIndex {
 public:
  const uint32_t* find(const Key& k) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = home(k);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == k) return &s.value;
    }
  }
  uint32_t* find(const Key& k) { return const_cast<uint32_t*>(static_cast<const FlatIndex&>(*this).find(k)); }
  bool contains(const Key& k) const { return find(k) != nullptr; }
  // Asks for the slot a lookup of `k` starts at without waiting for it. Inlined at once: g++
  // takes a function that only prefetches for a pure one and drops the calls to it.
  [[gnu::always_inline]] void prefetch(const Key& k) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(k)]);
  }

  // Inserts or replaces.
  void set(const Key& k, uint32_t v) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    for (size_t i = home(k);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = Slot{k, v, true};
        ++size_;
        return;
      }
      if (s.key == k) {
        s.value = v;
        return;
      }
    }
  }

  bool erase(const Key& k) {
    if (slots_.empty()) return false;
    size_t i = home(k);
    for (;; i = (i + 1) & mask()) {
      if (!slots_[i].used) return false;
      if (slots_[i].key == k) break;
    }
    // Each entry after the gap moves into it unless its home lies cyclically in (gap, entry].
    for (size_t j = (i + 1) & mask();; j = (j + 1) & mask()) {
      if (!slots_[j].used) break;
      const size_t h = home(slots_[j].key);
      const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i].used = false;
    --size_;
    return true;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    slots_.clear();
    size_ = 0;
  }

 private:
  struct Slot {
    Key key{};
    uint32_t value = 0;
    bool used = false;
  };

  size_t mask() const { return slots_.size() - 1; }
  size_t home(const Key& k) const {
    uint64_t h = uint64_t(Hash{}(k));
    const int bits = std::countr_zero(slots_.size());
    if constexpr (requires { Hash::kCounted; }) {
      // Keys counted up one by one, in runs of eight unless the hash names its own length.
      unsigned run_bits = 3;
      if constexpr (requires { Hash::kRunBits; }) run_bits = Hash::kRunBits;
      return counted_home(h, unsigned(bits), std::min(run_bits, unsigned(bits)));
    } else {
      // The top bits after a multiply, so hashes that differ only high or only low spread alike.
      h ^= h >> 32;
      h *= 0x9e3779b97f4a7c15ull;
      return size_t(h >> (64 - bits));
    }
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    size_ = 0;
    for (const Slot& s : old)
      if (s.used) set(s.key, s.value);
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace zarn
