#pragma once
// A small cache that keeps its most recently used entries: a linear scan of at most
// `capacity` entries, each stamped with a clock that rises on every hit and insertion.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace text_engine {

template <class K, class V>
class LruCache {
 public:
  explicit LruCache(size_t capacity = 16) : capacity_(capacity) {}

  template <class Build>
  V& get_or_insert(const K& key, Build&& build) {
    // The entry of the last lookup first: runs in a row often share it.
    if (last_ < entries_.size() && entries_[last_].key == key) {
      entries_[last_].stamp = ++clock_;
      return entries_[last_].value;
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.key == key) {
        e.stamp = ++clock_;
        last_ = i;
        return e.value;
      }
    }
    ++misses_;
    if (entries_.size() < capacity_) {
      entries_.push_back(Entry{build(), ++clock_, key});
      last_ = entries_.size() - 1;
      return entries_.back().value;
    }
    size_t oldest = 0;
    for (size_t i = 1; i < entries_.size(); ++i) {
      if (entries_[i].stamp < entries_[oldest].stamp) oldest = i;
    }
    entries_[oldest] = Entry{build(), ++clock_, key};
    last_ = oldest;
    return entries_[oldest].value;
  }

  size_t size() const { return entries_.size(); }
  // Values built so far (misses), for tests and benchmarks.
  uint64_t misses() const { return misses_; }
  bool contains(const K& key) const {
    for (const Entry& e : entries_) {
      if (e.key == key) return true;
    }
    return false;
  }

 private:
  struct Entry {
    V value;
    uint64_t stamp;
    K key;
  };
  std::vector<Entry> entries_;
  uint64_t clock_ = 0;
  uint64_t misses_ = 0;
  size_t last_ = 0;
  size_t capacity_;
};

}  // namespace text_engine
