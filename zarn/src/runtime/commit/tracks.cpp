#include "zarn/src/runtime/element_motion/tracks.h"

#include <algorithm>
#include <cstring>

#include "zarn/src/runtime/commit/apply_pass.h"

namespace zarn {

std::vector<uint8_t> tracks_mark_hidden(std::span<const ElementRecord> table, std::span<const uint8_t> painted,
                                        std::span<const float> opacity, bool painted_since_commit,
                                        bool unseen_presence) {
  std::vector<uint8_t> hidden, drawn;
  tracks_mark_hidden_into(table, painted, opacity, painted_since_commit, unseen_presence, drawn, hidden);
  return hidden;
}

void tracks_mark_hidden_into(std::span<const ElementRecord> table, std::span<const uint8_t> painted,
                             std::span<const float> opacity, bool painted_since_commit, bool unseen_presence,
                             std::vector<uint8_t>& drawn, std::vector<uint8_t>& hidden) {
  hidden.clear();
  if (!unseen_presence || !painted_since_commit || table.empty() || painted.size() != table.size()) return;
  // Whether something of each subtree was drawn, children before parents.
  drawn.assign(painted.begin(), painted.end());
  for (size_t i = table.size(); i-- > 0;) {
    if (!drawn[i] || !table[i].parent) continue;
    commit_check_index(table.size(), *table[i].parent);
    drawn[*table[i].parent] = 1;
  }
  const bool opacities = opacity.size() == table.size();
  hidden.assign(table.size(), 0);
  // The record's parent is read last: most of a long table lies undrawn off the window, and its
  // answer is known from the two dense arrays without reading the record's line. The arrays are
  // held by pointer, as the bytes written could alias the vectors' own for all the compiler knows.
  const uint8_t* drawn_at = drawn.data();
  uint8_t* hidden_at = hidden.data();
  for (size_t i = 0; i < table.size(); ++i) {
    const bool faint = opacities && opacity[i] < kHiddenOpacity;
    hidden_at[i] = (!drawn_at[i] || faint || (table[i].parent && hidden_at[*table[i].parent])) ? 1 : 0;
  }
}

void mark_ancestors(std::span<const ElementRecord> table, std::span<uint8_t> marks) {
  const size_t n = std::min(table.size(), marks.size());
  for (size_t i = 0; i < n; ++i) {
    // Eight unmarked at once: in a long table most are.
    if (uint64_t eight; i % 8 == 0 && i + 8 <= n && (std::memcpy(&eight, &marks[i], 8), eight == 0)) {
      i += 7;
      continue;
    }
    if (!marks[i]) continue;
    for (std::optional<uint64_t> p = table[i].parent; p; p = table[*p].parent) {
      commit_check_index(table.size(), *p);
      if (marks[*p]) break;
      marks[*p] = 1;
    }
  }
}

}  // namespace zarn
