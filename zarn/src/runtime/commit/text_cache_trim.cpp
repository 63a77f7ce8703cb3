#include "zarn/src/runtime/commit/text_cache_trim.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

std::vector<uint8_t> cache_budget_drops(const std::vector<CacheAge>& entries) {
  std::vector<uint8_t> drop(entries.size(), 0);
  uint64_t total = 0;
  for (const CacheAge& e : entries)
    if (e.age >= 2) total += e.cost;
  if (total <= kTextCacheBudget) return drop;
  std::vector<CacheAge> old;
  for (const CacheAge& e : entries)
    if (e.age >= 2) old.push_back(e);
  std::sort(old.begin(), old.end(), [](const CacheAge& a, const CacheAge& b) { return a.age < b.age; });
  uint64_t sum = 0, younger = 0;
  uint32_t threshold = 0;
  uint32_t age_seen = old.front().age;
  for (const CacheAge& e : old) {
    if (e.age != age_seen) {
      younger = sum;
      age_seen = e.age;
    }
    sum += e.cost;
    if (sum > kTextCacheBudget) {
      threshold = e.age;
      break;
    }
  }
  uint64_t allowance = kTextCacheBudget - younger;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CacheAge& e = entries[i];
    if (e.age < 2 || e.age < threshold) continue;
    if (e.age == threshold && e.cost <= allowance) {
      allowance -= e.cost;
      continue;
    }
    drop[i] = 1;
  }
  return drop;
}

namespace {

// Runs the budget over one map; `age_of` and `cost_of` read an entry.
template <class Map, class Age, class Cost>
void budget_pass(Map& map, Age age_of, Cost cost_of) {
  // Most commits find the idle entries within budget: one pass, nothing gathered.
  uint64_t idle = 0;
  for (const auto& [key, e] : map)
    if (age_of(e) >= 2) idle += cost_of(e);
  if (idle <= kTextCacheBudget) return;
  std::vector<CacheAge> ages;
  ages.reserve(map.size());
  for (const auto& [key, e] : map) ages.push_back({age_of(e), cost_of(e)});
  const std::vector<uint8_t> drop = cache_budget_drops(ages);
  // By key: erasing from a dense map moves its entries, so positions stop matching `drop`.
  std::vector<uint64_t> gone;
  size_t i = 0;
  for (const auto& [key, e] : map)
    if (drop[i++]) gone.push_back(key);
  for (uint64_t key : gone) map.erase(key);
}

// Layouts, truncated layouts and paragraph sets of texts that an edit replaced go unless used now.
void sweep_edited(RuntimeBuildState& rt, TextState* text) {
  if (rt.edited_text_keys.empty()) return;
  std::erase_if(rt.truncation, [&](const auto& e) {
    return e.second.stamp != rt.frame_counter && rt.edited_text_keys.count(e.second.source_key);
  });
  if (text) {
    erase_if(text->layout_cache, [&](const auto& e) {
      return e.second.generation != text->generation && rt.edited_text_keys.count(e.second.content_key);
    });
    std::erase_if(text->paragraph_cache, [&](const auto& e) {
      return e.second.generation != text->generation && rt.edited_text_keys.count(e.second.content_key);
    });
  }
  rt.edited_text_keys.clear();
}

}  // namespace

uint32_t text_cache_sweep_stamp(const RuntimeBuildState& rt) { return rt.text ? rt.text->generation + 1 : 0; }

void text_cache_sweep(RuntimeBuildState& rt, uint32_t stamp, bool dropped) {
  TextState* text = rt.text;
  if (!text || !dropped || text->generation != stamp) return;
  GlyphCache& glyphs = text->glyphs.glyph_cache;
  if (glyphs.entries.empty()) return;
  std::unordered_set<const void*> kept;
  kept.reserve(text->layout_cache.size() + text->paragraph_cache.size() + rt.elements.size());
  auto keep_set = [&](const ParagraphsHandle& set) {
    if (set)
      for (const ParagraphEntry& p : set->entries) kept.insert(p.layout.identity());
  };
  for (const auto& [key, e] : text->layout_cache) kept.insert(e.layout.identity());
  for (const auto& [key, e] : text->paragraph_cache) keep_set(e.paragraphs);
  // An element shows the layout it holds though the caches let it go (a reused part of the
  // tree looks nothing up): its glyphs stay.
  for (const ElementRecord& r : rt.elements) {
    if (!r.text_layout) continue;
    if (const auto* one = std::get_if<TextLayout>(&*r.text_layout)) kept.insert(one->identity());
    else keep_set(std::get<ParagraphsHandle>(*r.text_layout));
  }
  (void)glyph_cache_keep_layouts(glyphs, kept);
}

bool text_cache_trim(RuntimeBuildState& rt) {
  TextState* text = rt.text;
  const size_t layouts_before = text ? text->layout_cache.size() : 0;
  const size_t before = text ? layouts_before + text->paragraph_cache.size() : 0;
  sweep_edited(rt, text);
  if (text) {
    const uint32_t g = text->generation;
    budget_pass(text->layout_cache, [g](const LayoutCacheEntry& e) { return g - e.generation; },
                [](const LayoutCacheEntry& e) { return e.cost; });
    budget_pass(text->paragraph_cache, [g](const ParagraphCacheEntry& e) { return g - e.generation; },
                [](const ParagraphCacheEntry& e) { return e.cost; });
    // The index is swept when layouts went, or when it holds more than there are layouts (a
    // relayout replaced one); its lookups check what they find, so a late sweep loses nothing.
    if (text->layout_cache.empty()) {
      text->content_index.clear();
    } else if (text->layout_cache.size() < layouts_before || text->content_index.size() > text->layout_cache.size()) {
      erase_if(text->content_index, [&](const auto& e) { return !text->layout_cache.count(e.second); });
    }
    budget_pass(text->live_tables.entries,
                [g](const text_engine::LiveTextCache::Entry& e) { return g - e.stamp; },
                [](const text_engine::LiveTextCache::Entry& e) { return e.cost; });
    text->generation += 1;
  }
  const uint32_t f = rt.frame_counter;
  budget_pass(rt.truncation, [f](const TruncationEntry& e) { return f - e.stamp; },
              [](const TruncationEntry& e) { return e.cost; });
  rt.frame_counter += 1;
  return text && text->layout_cache.size() + text->paragraph_cache.size() < before;
}

}  // namespace zarn
