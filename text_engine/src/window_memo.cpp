/*
 * Remembers segmenter results for short stretches in an open-addressed hash table over an array of
 * entries. A slot counts only while its high half equals the current generation, so restart
 * empties the table by raising one number. A caller tries find first and, on nullptr, hands its
 * own result to keep, which does not look for a duplicate.
 */
#include "text_engine/src/window_memo.h"

#include <algorithm>

namespace text_engine {

void WindowMemo::restart() {
  used_ = 0;
  if (++generation_ == 0) {
    // Wrapped: no slot may look current.
    std::fill(slots_.begin(), slots_.end(), 0);
    generation_ = 1;
  }
}

uint64_t WindowMemo::hash(const void* segmenter, std::span<const char16_t> units) const {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ uint64_t(reinterpret_cast<uintptr_t>(segmenter)) ^ units.size();
  for (char16_t u : units) h = (h ^ u) * 0x100000001b3ull;
  return h ^ (h >> 29);
}

// The pointer leads into entries_, so it holds only until the next keep, which may move or
// overwrite entries.
const std::vector<int32_t>* WindowMemo::find(const void* segmenter, std::span<const char16_t> units) {
  if (units.size() > kMaxUnits || slots_.empty() || used_ == 0) return nullptr;
  const uint64_t h = hash(segmenter, units);
  for (size_t i = h & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
    const uint64_t slot = slots_[i];
    if (uint32_t(slot >> 32) != generation_) return nullptr;
    const Entry& e = entries_[uint32_t(slot) - 1];
    if (e.hash == h && e.segmenter == segmenter && std::equal(units.begin(), units.end(), e.units.begin(), e.units.end()))
      return &e.breaks;
  }
}

void WindowMemo::keep(const void* segmenter, std::span<const char16_t> units, std::span<const int32_t> breaks) {
  // Stopping at 512 of 1024 slots leaves free ones, and a free slot is what ends both probe loops.
  if (units.size() > kMaxUnits || used_ >= kSlots / 2) return;
  if (slots_.empty()) slots_.assign(kSlots, 0);
  const uint64_t h = hash(segmenter, units);
  size_t i = h & (kSlots - 1);
  while (uint32_t(slots_[i] >> 32) == generation_) i = (i + 1) & (kSlots - 1);
  // Entries of earlier generations are written over, keeping their arrays' capacity.
  if (used_ == entries_.size()) entries_.emplace_back();
  Entry& e = entries_[used_];
  e.hash = h;
  e.segmenter = segmenter;
  e.units.assign(units.begin(), units.end());
  e.breaks.assign(breaks.begin(), breaks.end());
  slots_[i] = uint64_t(generation_) << 32 | uint32_t(++used_);
}

}  // namespace text_engine
