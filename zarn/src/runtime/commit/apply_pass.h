#pragma once
// The working state of one commit apply, shared by its phases (not part of the runtime's
// interface): the two tables, the commit-wide flags and the per-commit results that later
// phases read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn-base/src/id_index.h"
#include "zarn-base/src/log.h"
#include "zarn/src/runtime/commit/apply.h"
#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/commit/commit_inputs.h"
#include "zarn/src/runtime/commit/commit_state.h"

namespace zarn {

struct LandingOffset {
  uint64_t element = 0;
  float dx = 0;
};

struct MatchedCandidate {
  uint64_t matched_id = 0;
  uint64_t element = 0;
  bool eligible = false;
};

// What some record of the new table holds, noted by the first walk over it.
struct TableNotes {
  bool props = false;
  bool stacks = false;  // a virtual stack
  bool landing_holds = false;
};

// What some record of the old table holds, noted by one walk over it before the phases that ask.
struct OldTableNotes {
  NodeSet shown_secrets;  // secure fields showing their text in plain
  bool live_bindings = false;  // some record may hold live bindings
};

struct CommitPass {
  RuntimeBuildState& rt;
  CommitState& cs;
  BuildOutput& build;
  const CommitInputs& in;
  motion::MotionScene& scene;
  std::vector<ElementRecord>& old_table;  // the runtime's table at entry
  std::vector<ElementRecord>& table;      // the build's table
  IdIndex& by_id;  // node id -> index in `table`

  bool first_commit = false;
  bool secret_hidden = false;
  bool commit_jump = false;
  bool commit_quiet = false;
  bool snap_commit = false;
  bool reuse_condition = false;  // the unchanged test may pass elements over
  bool rates_sampled = false;
  bool own_rates = false;  // some new record runs at a rate other than 1 (noted with the fresh subtrees)
  TableNotes notes;
  bool travel_cancelled = false;
  bool removed = false;  // some old element is not in the new table (set before the element pass)
  bool ids_in_place = false;  // the new table holds the old one's ids at the same indices, no more
  OldTableNotes old_notes;
  uint64_t live_count = 0;  // the new table's length before leaving elements are appended
  bool group_rests = false;  // the element pass marked some record's group for its rest level

  CommitScratch scratch;  // the runtime's buffers, lent for the commit
  std::vector<LandingOffset> landing;
  NodeSet hidden_set;
  std::vector<MatchedCandidate> matched;
  NodeSet settled_travel;

  CommitPass(RuntimeBuildState& r, CommitState& c, BuildOutput& b, const CommitInputs& i)
      : rt(r), cs(c), build(b), in(i), scene(c.scene), old_table(r.elements), table(b.elements), by_id(b.id_index) {}

  bool alive(uint64_t node) const { return by_id.count(node) != 0; }
  std::optional<uint32_t> scene_index(uint64_t node) const {
    return motion::scene_node_index(scene, motion::NodeId{node});
  }
  // The virtual list whose element has this key path, when the runtime has lists.
  VirtualListState* list_of(const std::string& key_path) {
    if (rt.lists.empty()) return nullptr;
    auto it = rt.lists.find(key_path);
    return it == rt.lists.end() ? nullptr : &it->second;
  }
  bool in_travel(uint64_t node) const {
    for (const TravelListEntry& t : cs.travel)
      if (t.node == node) return true;
    return false;
  }
  bool marked(uint64_t node) const {
    for (uint64_t m : cs.marked_nodes)
      if (m == node) return true;
    return false;
  }
};

// A broken invariant of the element tables: an index outside its table.
inline void commit_check_index(uint64_t len, uint64_t index) {
  if (index >= len) fatal_index_out_of_bounds(len, index);
}

// The list motion settings of an element, when it is a list element. Inline: the element pass
// asks it of every element's parent.
inline bool is_list_element(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p && (p->list_settings || p->virtual_stack);
}

// Whether the element's parent is a list element (its properties carry list settings or the
// motion settings of a virtual stack).
inline bool parent_is_list(std::span<const ElementRecord> table, const ElementRecord& r) {
  if (!r.parent) return false;
  commit_check_index(table.size(), *r.parent);
  return is_list_element(table[*r.parent]);
}

// The four numbers of two laid-out rectangles are equal (a NaN never is).
bool commit_rects_equal(const float* a, const float* b);
// The word reveal of the element's text has shown everything it has.
bool reveal_at_rest(const CommitPass& p, const ElementRecord& r);
// Some list of this commit has rows that slide from where they stood.
bool any_reorder_offsets(const CommitPass& p);

// Whether the element's scene node can keep its state untouched: the same node at the same
// rectangle, present, not flying, looping or revealing, and (when asked) not animating.
bool node_state_reusable(const CommitPass& p, const ElementRecord& now, const ElementRecord& old,
                         bool check_animating);

// A secure field showing its text in plain.
inline bool record_shows_secret(const ElementRecord& r) {
  const EditState* e = r.edit_state().get();
  return e && e->secure && e->reveal;
}

// Phases, in the order commit apply runs them.
void table_notes(CommitPass& p);
void secret_marks(CommitPass& p);
void landing_holds(CommitPass& p);
void removal_and_hidden_set(CommitPass& p);
void stack_rows_commit(CommitPass& p);
void rate_hand_off(CommitPass& p);
void memo_keep_pass(CommitPass& p);
void element_pass(CommitPass& p);
void flights_and_travel(CommitPass& p);
void exits_and_install(CommitPass& p);
void commit_finish(CommitPass& p);

}  // namespace zarn
