#pragma once
// A layout a caller kept from an earlier lookup, stamped as a hit on it would stamp it. In line:
// the commit touches every text that keeps its layout, and the call saved and restored more
// registers than the touch reads.
#include "zarn/src/text/cache_hint.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

// Where its hint finds it in the cache; false when the cache holds it there no longer.
[[gnu::always_inline]] inline bool layout_cache_touch(TextState& state, TextCacheHint& hint, const TextLayout& layout) {
  if (hint.layout >= state.layout_cache.size()) return false;
  auto& [full_key, entry] = *(state.layout_cache.begin() + hint.layout);
  // One cached entry holds a layout: the one held is the entry for its key and text.
  if (entry.layout.identity() != layout.identity()) return false;
  entry.generation = state.generation;
  if (!state.content_index.holds_at(entry.content_key, hint.content))
    layout_cache_note_content(state, hint, entry.content_key, full_key);
  return true;
}

}  // namespace zarn
