#include "zarn/src/runtime/interaction/marked_rows.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

namespace {

// A key path names something when one of its segments, split at "/" and "#", is not empty.
bool names_something(const std::string& key) {
  return std::any_of(key.begin(), key.end(), [](char c) { return c != '/' && c != '#'; });
}

}  // namespace

void marked_rows_take(VirtualLists& lists, TurnEffects& effects) {
  for (auto& [path, list] : lists) {
    std::optional<std::string> marked = std::exchange(list.marked_change, std::nullopt);
    if (!marked || !names_something(*marked)) continue;
    // Named under the list's own key, so that the reveal finds the row by the key path suffix
    // rule whether it is realised or parked; a list without a key of its own names the row alone.
    const size_t slash = path.rfind('/');
    const std::string_view list_key = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    RevealRequest r;
    r.key_path = list_key.empty() || list_key.front() == '#' ? *marked : std::string(list_key) + "/" + *marked;
    r.animate = true;
    effects.reveals.push_back(std::move(r));
  }
}

}  // namespace zarn
