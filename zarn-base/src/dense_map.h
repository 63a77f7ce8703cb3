#pragma once
// A map from 64-bit keys to values held in one dense array, with a flat index from key to
// position: a sweep over every entry reads memory in order, and a lookup touches two places
// instead of a chain of nodes. Erasing moves the last entry into the gap, so an erase moves one
// entry and the order is that of insertion only until then.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "zarn-base/src/flat_index.h"

namespace zarn {

template <class V>
class DenseMap {
 public:
  using value_type = std::pair<uint64_t, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  iterator find(uint64_t k) {
    const uint32_t* at = index_.find(k);
    return at ? entries_.begin() + *at : entries_.end();
  }
  const_iterator find(uint64_t k) const {
    const uint32_t* at = index_.find(k);
    return at ? entries_.begin() + *at : entries_.end();
  }
  size_t count(uint64_t k) const { return index_.contains(k) ? 1 : 0; }

  // find, trying first the position `hint` names; the hint is left at the entry found.
  iterator find(uint64_t k, uint32_t& hint) {
    if (holds_at(k, hint)) return entries_.begin() + hint;
    const iterator it = find(k);
    if (it != end()) hint = uint32_t(it - entries_.begin());
    return it;
  }

  template <class... Args>
  std::pair<iterator, bool> try_emplace(uint64_t k, Args&&... args) {
    if (const uint32_t* at = index_.find(k)) return {entries_.begin() + *at, false};
    index_.set(k, uint32_t(entries_.size()));
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(k),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    return {entries_.end() - 1, true};
  }
  V& operator[](uint64_t k) { return try_emplace(k).first->second; }

  // try_emplace, trying first the position `hint` names; the hint is left at the entry.
  template <class... Args>
  std::pair<iterator, bool> try_emplace_near(uint64_t k, uint32_t& hint, Args&&... args) {
    if (holds_at(k, hint)) return {entries_.begin() + hint, false};
    auto r = try_emplace(k, std::forward<Args>(args)...);
    hint = uint32_t(r.first - entries_.begin());
    return r;
  }

  // Whether position `at` holds key `k`: a hint checked before any hashing.
  bool holds_at(uint64_t k, uint32_t at) const { return at < entries_.size() && entries_[at].first == k; }

  // Returns the position erased, which now holds the entry that was last (or is the end), so
  // that `it = m.erase(it)` still visits every entry once.
  iterator erase(iterator it) {
    const size_t at = size_t(it - entries_.begin());
    index_.erase(it->first);
    if (at + 1 != entries_.size()) {
      *it = std::move(entries_.back());
      index_.set(it->first, uint32_t(at));
    }
    entries_.pop_back();
    return entries_.begin() + at;
  }
  size_t erase(uint64_t k) {
    iterator it = find(k);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }

 private:
  std::vector<value_type> entries_;
  FlatIndex<uint64_t, std::hash<uint64_t>> index_;
};

template <class V, class Pred>
size_t erase_if(DenseMap<V>& m, Pred pred) {
  const size_t before = m.size();
  for (auto it = m.begin(); it != m.end();) it = pred(*it) ? m.erase(it) : it + 1;
  return before - m.size();
}

}  // namespace zarn
