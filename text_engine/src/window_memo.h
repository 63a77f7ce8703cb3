#pragma once
// The breaks a segmenter found in the stretches of one text it was asked about, by the
// stretch's UTF-16 units: a text repeats its words, and a word between two settled breaks
// reads the same to the segmenter each time it comes.
#include <cstdint>
#include <span>
#include <vector>

namespace text_engine {

class WindowMemo {
 public:
  // Stretches longer than this are not kept.
  static constexpr uint32_t kMaxUnits = 64;
  // Forgets every stretch: called as a new text's analysis begins.
  void restart();
  // The breaks kept for `segmenter` over these units, or nullptr.
  const std::vector<int32_t>* find(const void* segmenter, std::span<const char16_t> units);
  // Keeps `breaks` for the stretch last passed to `find`, when it was short enough.
  void keep(const void* segmenter, std::span<const char16_t> units, std::span<const int32_t> breaks);
  // Scratch for the breaks of a stretch being read.
  std::vector<int32_t> found;

 private:
  struct Entry {
    uint64_t hash = 0;
    const void* segmenter = nullptr;
    std::vector<char16_t> units;
    std::vector<int32_t> breaks;
  };
  static constexpr size_t kSlots = 1024;  // a power of two; at most half of them filled
  uint64_t hash(const void* segmenter, std::span<const char16_t> units) const;
  // Each slot: the generation in the high half, the entry's index + 1 in the low half.
  std::vector<uint64_t> slots_;
  std::vector<Entry> entries_;
  size_t used_ = 0;  // entries of this generation
  uint32_t generation_ = 1;
};

}  // namespace text_engine
