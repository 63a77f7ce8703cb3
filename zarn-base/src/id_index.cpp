/*
 * Rebuilds, empties and compares the id index. A slot counts only while its stamp equals stamp_,
 * and fresh slots carry 0, so clear and grow both leave stamp_ nonzero.
 */
#include "zarn-base/src/id_index.h"

#include <algorithm>
#include <bit>
#include <string>

#include "zarn-base/src/log.h"

namespace zarn {

IdIndex::IdIndex(std::initializer_list<std::pair<uint64_t, uint32_t>> entries) {
  for (const auto& [id, index] : entries) (*this)[id] = index;
}

uint32_t IdIndex::at(uint64_t id) const {
  const Entry* e = find(id);
  if (!e) fatal("internal error: id " + std::to_string(id) + " has no entry in the id index");
  return e->second;
}

// Ids are unique within an index, so with equal sizes one direction of lookup is enough.
bool IdIndex::operator==(const IdIndex& o) const {
  if (size_ != o.size_) return false;
  for (const Entry& e : slots_) {
    if (e.stamp != stamp_) continue;
    const Entry* other = o.find(e.first);
    if (!other || other->second != e.second) return false;
  }
  return true;
}

void IdIndex::clear() {
  if (size_ == 0) return;
  size_ = 0;
  if (++stamp_ != 0) return;
  // The stamp went round: no old entry may match it again.
  for (Entry& e : slots_) e.stamp = 0;
  stamp_ = 1;
}

// For n = 12 this gives 16 slots, for 13 it gives 32.
void IdIndex::grow(size_t n) {
  // At most three quarters full, so that a miss ends soon.
  const size_t want = std::bit_ceil(std::max<size_t>(16, (n * 4 + 2) / 3));
  std::vector<Entry> old = std::move(slots_);
  slots_.assign(want, Entry{});
  shift_ = uint32_t(64 - std::countr_zero(want));
  const uint32_t was = stamp_;
  stamp_ = 1;
  size_ = 0;
  // The new array has room for all of these, so operator[] does not grow again here.
  for (const Entry& e : old)
    if (e.stamp == was) (*this)[e.first] = e.second;
}

}  // namespace zarn
