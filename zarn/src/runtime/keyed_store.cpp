/*
 * Forgetting a key first removes the matching paths from the id table, then sweeps the scroll maps
 * against the ids that remain. The order matters, because the surviving ids are collected from the
 * already reduced table.
 */
#include "zarn/src/runtime/keyed_store.h"

#include <unordered_set>
#include <utility>

#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

bool path_matches(std::string_view path, std::string_view key) {
  if (path.starts_with(key)) return true;
  for (size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1))
    if (path.substr(at + 1).starts_with(key)) return true;
  return false;
}

template <class Map>
void keep_only(Map& map, const std::unordered_set<uint64_t>& kept) {
  // Erasing invalidates the iterator, so the loop continues from the one that erase returns.
  for (auto it = map.begin(); it != map.end();) it = kept.count(it->first) ? std::next(it) : map.erase(it);
}

}  // namespace

bool keyed_state_forget(StableIds& ids, ScrollRuntime& scroll, std::string_view key) {
  const size_t removed = std::erase_if(ids.by_path, [&](const auto& e) { return path_matches(e.first, key); });
  if (removed == 0) return false;
  std::unordered_set<uint64_t> kept;
  kept.reserve(ids.by_path.size());
  for (const auto& e : ids.by_path) kept.insert(e.second);
  keep_only(scroll.states, kept);
  keep_only(scroll.stacks, kept);
  keep_only(scroll.row_heights, kept);
  keep_only(scroll.row_key_paths, kept);
  return true;
}

void runtime_forget_keys(Runtime& rt, TurnEffects& effects) {
  // The list is taken out and left empty, so a request is handled once. A frame is requested even
  // when nothing matched the key.
  for (const std::string& key : std::exchange(effects.forget_keys, {})) {
    (void)keyed_state_forget(rt.build.ids, rt.build.scroll, key);
    rt.rebuild_needed = true;
    rt.settle_needed = true;
  }
}

}  // namespace zarn
