#pragma once
// After every commit the text caches drop what no element needs: entries of texts that an edit
// replaced, and, over a byte budget, the entries idle the longest. Entries used in this commit
// or the previous one are never counted or dropped. The glyphs prepared for a layout go with
// its last holder.
#include <cstdint>
#include <vector>

#include "zarn/src/runtime/commit/text_layout.h"

namespace zarn {

struct RuntimeBuildState;
struct TextState;

// Bytes each cache may keep in entries idle for two commits or more.
inline constexpr uint64_t kTextCacheBudget = 3145728;

// One entry of a cache as the budget sees it.
struct CacheAge {
  uint32_t age = 0;  // commits since its last use (wrapping)
  uint32_t cost = 0;
};

// Which entries a cache over budget drops, by the entries' positions in `entries`: the oldest
// go first; of the age where the budget runs out, entries stay in order while they fit.
std::vector<uint8_t> cache_budget_drops(const std::vector<CacheAge>& entries);

// The text caches of the text context and the build's truncation cache, then the next
// generation: the edited texts' entries go, each cache is kept within its budget. True when it
// let a layout or a paragraph set go.
bool text_cache_trim(RuntimeBuildState& rt);

// The generation a commit that opens now stamps its sweep with: the one its trim moves to.
uint32_t text_cache_sweep_stamp(const RuntimeBuildState& rt);

// The commit's sweep, once it applied: when its trim has reached `stamp` and let layouts go
// (`dropped`), the prepared glyphs of every layout that neither a cache nor an element holds
// any more go too. What the layouts themselves keep is the trim's budget alone.
void text_cache_sweep(RuntimeBuildState& rt, uint32_t stamp, bool dropped);

}  // namespace zarn
