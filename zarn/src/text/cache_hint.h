#pragma once
// Where a text's layout sat in the layout cache and its content in the content index the last
// time it was looked up: the next lookup tries those positions before hashing. A list's texts
// go in row order, so the cache's entries are read in order rather than at the index's spread
// slots. Only a hint: a position that no longer holds the key is looked up as usual.
#include <cstdint>

namespace zarn {

struct TextCacheHint {
  uint32_t layout = 0xFFFFFFFFu;
  uint32_t content = 0xFFFFFFFFu;
};

}  // namespace zarn
