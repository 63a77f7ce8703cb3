#pragma once
// A map from 64-bit ids to 32-bit indices in one open-addressed array that keeps its capacity:
// a commit fills an index afresh for every table it builds, so emptying one only moves its stamp
// on and the next fill allocates nothing. Linear probing and no erase, so no tombstones. Not
// iterable: its order means nothing.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "zarn-base/src/counted_home.h"

namespace zarn {

class IdIndex {
 public:
  struct Entry {
    uint64_t first = 0;   // the id
    uint32_t second = 0;  // its index
    uint32_t stamp = 0;   // live while equal to the index's stamp
  };

  IdIndex() = default;
  // Entries in order: a later one for the same id replaces the earlier.
  IdIndex(std::initializer_list<std::pair<uint64_t, uint32_t>> entries);
  IdIndex(const IdIndex&) = default;
  IdIndex& operator=(const IdIndex&) = default;
  IdIndex(IdIndex&& o) noexcept
      : slots_(std::move(o.slots_)), size_(std::exchange(o.size_, 0)), stamp_(o.stamp_), shift_(o.shift_) {
    o.slots_.clear();
  }
  IdIndex& operator=(IdIndex&& o) noexcept {
    slots_ = std::move(o.slots_);
    o.slots_.clear();
    size_ = std::exchange(o.size_, 0);
    stamp_ = o.stamp_;
    shift_ = o.shift_;
    return *this;
  }

  const Entry* find(uint64_t id) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(id);; i = (i + 1) & mask) {
      const Entry& e = slots_[i];
      if (e.stamp != stamp_) return nullptr;
      if (e.first == id) return &e;
    }
  }
  Entry* find(uint64_t id) { return const_cast<Entry*>(static_cast<const IdIndex&>(*this).find(id)); }
  // What find answers for an id it does not hold.
  const Entry* end() const { return nullptr; }
  size_t count(uint64_t id) const { return find(id) ? 1 : 0; }
  // The index of an id that must be there.
  uint32_t at(uint64_t id) const;

  // The entry of `id`, made with index 0 when there is none.
  uint32_t& operator[](uint64_t id) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow(size_ + 1);
    return entry_of(slots_.data(), slots_.size() - 1, stamp_, home(id), id, size_).second;
  }
  // As `(*this)[id_of(i)] = i` for each i below `n` in order, with room made once: a table's
  // fill, its fields in registers rather than read again after each entry's stores. `id_of` is
  // called once for each i, in order; in a long fill up to kFillAhead calls ahead of the entry.
  template <class IdOf>
  void assign_each(uint32_t n, IdOf&& id_of) {
    reserve(n);
    Entry* const slots = slots_.data();
    const size_t mask = slots_.size() - 1;
    const uint32_t stamp = stamp_;
    const unsigned bits = 64 - shift_;
    size_t size = size_;
    uint32_t k = 0;
    if (n >= kLongFill) {
      // A long fill's array is out of the cache, and each run of ids starts at a slot of its
      // own: each id is read kFillAhead entries ahead and its slot asked for then.
      uint64_t ahead[kFillAhead];
      for (uint32_t j = 0; j < kFillAhead; ++j) {
        ahead[j] = id_of(j);
        __builtin_prefetch(slots + counted_home(ahead[j], bits), 1);
      }
      for (; k + kFillAhead < n; ++k) {
        const uint64_t id = ahead[k % kFillAhead];
        const uint64_t next = id_of(k + kFillAhead);
        ahead[k % kFillAhead] = next;
        __builtin_prefetch(slots + counted_home(next, bits), 1);
        entry_of(slots, mask, stamp, counted_home(id, bits), id, size).second = k;
      }
      for (; k < n; ++k) {
        const uint64_t id = ahead[k % kFillAhead];
        entry_of(slots, mask, stamp, counted_home(id, bits), id, size).second = k;
      }
    }
    for (; k < n; ++k) {
      const uint64_t id = id_of(k);
      entry_of(slots, mask, stamp, counted_home(id, bits), id, size).second = k;
    }
    size_ = size;
  }
  // From this many entries (an array of 128 KiB) a fill reads ahead, this many entries on: an
  // entry's few steps take far less time than a slot's fetch from memory.
  static constexpr uint32_t kLongFill = 4096;
  static constexpr uint32_t kFillAhead = 64;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Empties the index and keeps its array.
  void clear();
  // The same ids, each with the same index.
  bool operator==(const IdIndex& o) const;
  // Room for `n` entries without growing.
  void reserve(size_t n) {
    if (n * 4 > slots_.size() * 3) grow(n);
  }

 private:
  // The live entry of `id`, probed from `at`; made with index 0, and counted in `size`, when
  // there is none. The array's fields come as arguments, so that a fill keeps them in registers.
  [[gnu::always_inline]] static Entry& entry_of(Entry* slots, size_t mask, uint32_t stamp, size_t at, uint64_t id,
                                                size_t& size) {
    for (size_t i = at;; i = (i + 1) & mask) {
      Entry& e = slots[i];
      if (e.stamp != stamp) {
        e = Entry{id, 0, stamp};
        ++size;
        return e;
      }
      if (e.first == id) return e;
    }
  }
  size_t home(uint64_t id) const {
    // The ids are a commit's node ids, counted up as paths first come.
    return counted_home(id, 64 - shift_);
  }
  void grow(size_t n);

  std::vector<Entry> slots_;
  size_t size_ = 0;
  uint32_t stamp_ = 1;
  uint32_t shift_ = 64;
};

}  // namespace zarn
