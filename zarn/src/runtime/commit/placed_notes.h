#pragma once
// What a full flatten's records hold for commit apply's first walk, noted as the flatten places
// each record and while the previous record it took its path from is in the cache: a walk over
// a long table long after would read both tables again from memory.
#include <cstdint>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct PlacedNotes {
  bool props = false;
  bool stacks = false;          // some record's props hold a virtual stack
  bool own_rates = false;       // some record with props runs at a rate other than 1
  bool landing_holds = false;   // some record's decoration holds its landing
  bool fresh_subtrees = false;  // some record appears with its subtree
  // Records that took the previous table's record at their own index, and so its id.
  uint64_t in_place = 0;
  uint64_t previous_len = 0;  // the previous table's length as the flatten saw it
};

inline void placed_notes_note(PlacedNotes& n, const ElementRecord& r) {
  if (const ElProps* p = r.semantics.get()) {
    n.props = true;
    n.stacks = n.stacks || p->virtual_stack;
    n.own_rates = n.own_rates || r.animation_rate() != 1.0f;
  }
  n.fresh_subtrees = n.fresh_subtrees || r.fresh_subtree != 0;
  n.landing_holds = n.landing_holds || record_holds_landing(r);
}

}  // namespace zarn
