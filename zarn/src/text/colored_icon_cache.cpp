/*
 * Hashes the cache's keys and trims its entries once the pixel total passes the budget.
 */
#include "zarn/src/text/colored_icon_cache.h"

#include "zarn/src/text/face_key.h"

namespace zarn {

size_t ColoredIconKeyHash::operator()(const ColoredIconKey& k) const {
  return size_t(hash_mix(hash_mix(uint64_t(k.icon), k.size), std::hash<std::string>()(k.color_key)));
}

void colored_icon_trim(ColoredIconCache& cache) {
  if (cache.byte_total > kColoredIconBudget) {
    // Entries used this frame stay even if they alone exceed the budget, so the marks may only be
    // cleared after this.
    std::erase_if(cache.entries, [](const auto& e) { return !e.second.used; });
    cache.byte_total = 0;
    for (const auto& [key, entry] : cache.entries) {
      if (!entry.pixels) continue;
      const auto [w, h] = pixels_size(*entry.pixels);
      cache.byte_total += 4ull * w * h;
    }
  }
  for (auto& [key, entry] : cache.entries) entry.used = false;
}

}  // namespace zarn
