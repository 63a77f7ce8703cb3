/*
 * Looks a path up in two steps, path to stable id and id to table position, then checks the record
 * found.
 */
#include "zarn/src/runtime/commit/key_find.h"

#include <string>

#include "zarn/src/runtime/commit/build_state.h"

namespace zarn {

std::optional<uint32_t> key_index_find(const RuntimeBuildState& build, std::string_view key) {
  auto id = build.ids.by_path.find(std::string(key));
  if (id == build.ids.by_path.end()) return std::nullopt;
  auto at = build.id_index.find(id->second);
  if (at == build.id_index.end() || at->second >= build.elements.size()) return std::nullopt;
  // An index entry that now points at another element gives nothing.
  if (build.elements[at->second].key_path != key) return std::nullopt;
  return at->second;
}

}  // namespace zarn
