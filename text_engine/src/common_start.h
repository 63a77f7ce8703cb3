#pragma once
// How many elements two arrays share at their start, compared a block at a time with memcmp:
// an edited text shares nearly all of itself with the text before, and an element-by-element
// walk over tens of thousands of characters is what an edit then spends most on.
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace text_engine {

// Elements are equal when their bytes are (plain records without padding).
template <class T>
size_t common_start(const T* a, const T* b, size_t n) {
  static_assert(std::is_trivially_copyable_v<T>);
  constexpr size_t kBlock = 256 / sizeof(T) > 0 ? 256 / sizeof(T) : 1;
  size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a + i, b + i, kBlock * sizeof(T)) == 0) i += kBlock;
  while (i < n && std::memcmp(a + i, b + i, sizeof(T)) == 0) ++i;
  return i;
}

}  // namespace text_engine
