/*
 * Turns the ordered entries into the rows the list shows, given the filter text and the collapsed
 * groups. A filter with text in it overrides collapsing, so matches inside folded groups appear.
 * Rows are computed afresh from the state on each call, and group names are views into the
 * entries' names.
 */
#include "zarn/src/runtime/playground_state/rows.h"

#include <algorithm>
#include <string>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/text/lower_case.h"

namespace zarn {
namespace {

std::vector<std::string> filter_words(std::string_view filter) {
  std::vector<std::string> words;
  const std::string lower = unicode_lower(trim_white_space(filter));
  std::string word;
  for (size_t i = 0; i < lower.size();) {
    const size_t start = i;
    const char32_t c = utf8_next(lower, i);
    if (is_white_space(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has unspecified contents, so it is cleared before the next word.
      word.clear();
    } else {
      // utf8_next has moved `i` past the character, so this copies all its bytes.
      word.append(lower, start, i - start);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool in_collapsed(const PlaygroundState& s, std::string_view group) {
  return std::find(s.collapsed_groups.begin(), s.collapsed_groups.end(), group) != s.collapsed_groups.end();
}

// The entry's group path: its name up to the last "/", or the root group.
std::string_view group_of(const PlaygroundState& s, uint32_t entry) {
  const std::string_view name = playground_entry_name(s, entry);
  const size_t last = name.rfind('/');
  if (last == std::string_view::npos) return entry < s.scenes.size() ? "Scenes" : "Pages";
  return name.substr(0, last);
}

// The slash test keeps "ab" out of "a", while "a/b" is within it.
bool within(std::string_view group, std::string_view outer) {
  return group == outer || (group.size() > outer.size() && group.substr(0, outer.size()) == outer &&
                            group[outer.size()] == '/');
}

// Ignores the filter, so the entry found may have no row of its own. 0 also stands for no match,
// but groups taken from listed entries do have one.
uint32_t first_entry_in(const PlaygroundState& s, std::string_view group) {
  for (uint32_t e : s.list_order)
    if (within(group_of(s, e), group)) return e;
  return 0;
}

}  // namespace

bool filter_active(const PlaygroundState& s) { return !trim_white_space(s.filter.text.view()).empty(); }

bool story_matches_filter(const PlaygroundState& s, uint32_t entry) {
  if (!filter_active(s)) return true;
  const std::string name = unicode_lower(playground_entry_name(s, entry));
  // The words may match in any order and anywhere in the full name, groups included: "but gal"
  // finds "Gallery/Button".
  for (const std::string& w : filter_words(s.filter.text.view()))
    if (name.find(w) == std::string::npos) return false;
  return true;
}

bool group_is_collapsed(const PlaygroundState& s, std::string_view group) {
  return !filter_active(s) && in_collapsed(s, group);
}

std::optional<std::string_view> group_parent(std::string_view group) {
  const size_t last = group.rfind('/');
  if (last == std::string_view::npos) return std::nullopt;
  return group.substr(0, last);
}

std::vector<ListRow> playground_list_rows(const PlaygroundState& s) {
  std::vector<ListRow> rows;
  std::vector<std::string_view> open;
  const bool filtering = filter_active(s);
  for (uint32_t e : s.list_order) {
    if (!story_matches_filter(s, e)) continue;
    const std::vector<std::string_view> p = playground_group_path(s, e);
    // Keeps the groups shared with the previous entry. After "a/b/x", the entry "a/c/y" shares "a"
    // and adds just the "a/c" row. A group whose entries aren't adjacent in `list_order` would get
    // its row again.
    size_t c = 0;
    while (c < open.size() && c < p.size() && open[c] == p[c]) ++c;
    open.resize(c);
    bool hidden = false;  // an ancestor of the group at this depth is collapsed
    for (size_t d = c; d < p.size(); ++d) {
      // Only outer groups are tested, so a collapsed group still shows its own row and can be
      // unfolded.
      if (!filtering)
        for (size_t a = 0; a < d && !hidden; ++a) hidden = in_collapsed(s, p[a]);
      if (!hidden) rows.push_back(GroupRow{p[d], first_entry_in(s, p[d]), uint32_t(d)});
      // Hidden groups are recorded too, so that `open` stays aligned by depth with the next
      // entry's path.
      open.push_back(p[d]);
    }
    // Unlike a group row, an entry is also hidden by its own innermost group.
    bool entry_hidden = false;
    if (!filtering)
      for (std::string_view g : p) entry_hidden = entry_hidden || in_collapsed(s, g);
    if (!entry_hidden) rows.push_back(EntryRow{e, uint32_t(p.size())});
  }
  return rows;
}

// Counts entries in nested groups as well, and folded ones too; only the filter lowers the number.
uint32_t group_entry_count(const PlaygroundState& s, std::string_view group) {
  uint32_t n = 0;
  for (uint32_t e : s.list_order)
    if (within(group_of(s, e), group) && story_matches_filter(s, e)) ++n;
  return n;
}

std::string_view display_name(std::string_view path) {
  const size_t last = path.rfind('/');
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

// Outer groups come before their inner ones, in list order, whatever the filter or folding hides.
std::vector<std::string_view> playground_all_groups(const PlaygroundState& s) {
  std::vector<std::string_view> out;
  for (uint32_t e : s.list_order)
    for (std::string_view g : playground_group_path(s, e))
      if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
  return out;
}

}  // namespace zarn
