/*
 * Settles, list by list, which row key stays retained for the focused key path. An element found
 * in the table is traced through its parents; otherwise the path's text is matched against the row
 * keys.
 */
#include "zarn/src/runtime/commit/focused_row.h"

#include <optional>
#include <string_view>

#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/commit/key_find.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/records/focus_state.h"

namespace zarn {
namespace {

void note_row(const RuntimeBuildState& build, VirtualListState& s, const std::string& list_key, const std::string& focused) {
  const std::vector<ElementRecord>& elements = build.elements;
  if (std::optional<uint32_t> e = key_index_find(build, focused)) {
    for (std::optional<uint64_t> i = *e; i && *i < elements.size(); i = elements[*i].parent) {
      const std::optional<uint64_t>& p = elements[*i].parent;
      if (p && *p < elements.size() && elements[*p].key_path == list_key) {
        s.retained_row_key = elements[*i].key();
        return;
      }
    }
    // No ancestor directly under this list was found, so the key retained earlier stays.
    return;
  }
  // The caller has checked that the path is longer than the list key plus a separator:
  // "a/list/r7/btn" under "a/list" leaves "r7/btn".
  const std::string_view rest = std::string_view(focused).substr(list_key.size() + 1);
  // Tested before the scan, so the retained row wins over an earlier row that matches too.
  if (s.retained_row_key && key_path_at_or_under(rest, *s.retained_row_key)) return;
  for (const std::string& k : s.row_keys) {
    if (key_path_at_or_under(rest, k)) {
      s.retained_row_key = k;
      return;
    }
  }
  s.retained_row_key.reset();
}

}  // namespace

void virtual_focused_rows(RuntimeBuildState& build, const FocusState& focus) {
  const std::string* focused = focused_key(focus);
  for (auto& [key, s] : build.lists) {
    if (focused && focused->size() > key.size() + 1 && key_path_at_or_under(*focused, key)) {
      note_row(build, s, key, *focused);
    } else {
      s.retained_row_key.reset();
    }
  }
}

}  // namespace zarn
