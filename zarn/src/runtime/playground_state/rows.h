#pragma once
// The story list as rows: entries under their group headers, in list order, with the filter
// and the collapsed groups applied. Recomputed on every build; nothing is cached.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "zarn/src/runtime/playground_state/playground_state.h"

namespace zarn {

struct GroupRow {
  std::string_view path;     // the group's whole path
  uint32_t first_entry = 0;  // the first entry of the list inside the group
  uint32_t depth = 0;
};
struct EntryRow {
  uint32_t entry = 0;
  uint32_t depth = 0;  // one more than its innermost group's
};
using ListRow = std::variant<GroupRow, EntryRow>;

// Every word of the trimmed filter occurs in the entry's lower-cased name; an empty filter
// passes everything.
bool story_matches_filter(const PlaygroundState& s, uint32_t entry);
bool filter_active(const PlaygroundState& s);
// Never while a filter is active: filtering shows every match.
bool group_is_collapsed(const PlaygroundState& s, std::string_view group);
std::optional<std::string_view> group_parent(std::string_view group);
std::vector<ListRow> playground_list_rows(const PlaygroundState& s);
// The matching entries in the group or below it, hidden ones included.
uint32_t group_entry_count(const PlaygroundState& s, std::string_view group);
// The text after the last "/".
std::string_view display_name(std::string_view path);
// Every group of the listed entries, each once, in the order first met.
std::vector<std::string_view> playground_all_groups(const PlaygroundState& s);

}  // namespace zarn
