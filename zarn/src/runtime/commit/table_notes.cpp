// Commit apply's first look at both tables: what some new record holds, the fresh subtrees, and
// the old table's ids against the new one's. A full flatten noted most of it while each record
// was in the cache; the walk reads what the flatten could not vouch for.
#include "zarn/src/runtime/commit/apply_pass.h"

namespace zarn {

namespace {

// The old table's notes, one record at a time, for what three phases ask of it: whether some
// old element is not in the new table, the secure fields that showed their text, and whether
// some record holds live bindings. Nothing the commit does before those phases changes the ids
// or what the old records hold.
struct OldNotes {
  std::span<const ElementRecord> old_table;
  std::span<const ElementRecord> table;
  const IdIndex& by_id;
  NodeSet& shown_secrets;
  // The old table's summary, while it stands, knows whether some record holds a field at all:
  // without one no record's second line is read.
  bool fields = true;
  bool props = false;
  bool removed = false;
  // Only a look-up moves the shift: until one, every old id matched at its own index.
  bool in_place = false;
  // The build's index holds the id of every new record, so an old id found on a new record as
  // far on as the last one was is alive without a lookup.
  uint64_t shift = 0;  // the last match's new index less its old one, wrapping

  explicit OldNotes(CommitPass& p)
      : old_table(p.old_table), table(p.table), by_id(p.by_id), shown_secrets(p.old_notes.shown_secrets) {
    shown_secrets.clear();
    fields = !summary_stands(p.cs) || p.cs.summary.has_edit_states != 0;
    removed = !old_table.empty() && by_id.empty();
    in_place = old_table.size() == table.size();
  }

  // Every previous record gave its id to the new record at its own index: no old id is missing,
  // and the tables hold the same ids as far as the old one runs. With no field to look for,
  // nothing is left for the walk.
  bool vouched_by(const PlacedNotes& n) const {
    return !fields && n.previous_len == old_table.size() && n.in_place == old_table.size();
  }

  void record(uint64_t i) {
    const ElementRecord& r = old_table[i];
    props = props || r.semantics.has();
    if (fields && record_shows_secret(r)) shown_secrets.insert(r.node_id);
    if (removed) return;
    const uint64_t id = r.node_id;
    if (i + shift < table.size() && table[i + shift].node_id == id) return;
    in_place = false;
    auto it = by_id.find(id);
    removed = it == by_id.end();
    if (!removed) shift = it->second - i;
  }

  void finish(CommitPass& p) const {
    p.old_notes.live_bindings = props;
    p.removed = removed;
    p.ids_in_place = in_place && !removed;
  }

  // Without the walk the summary, which stands (no field to look for), knows of live bindings.
  void finish_vouched(CommitPass& p) const {
    p.old_notes.live_bindings = p.cs.summary.has_live != 0;
    p.removed = false;
    p.ids_in_place = in_place;
  }
};

}  // namespace

// Children of a new element that appears with its subtree appear with it. The same walk notes
// whether some record runs at a rate of its own, holds props, a virtual stack or a landing hold,
// so that the later walks that look for those skip a long table holding none: nothing the
// commit does before them gives a record one. It takes the old table's notes along: the old
// record at an index is mostly checked against the new one there, read once for both.
void table_notes(CommitPass& p) {
  // Read once: the flag bytes written below could be the vector's own, for all the compiler knows.
  const size_t len = p.table.size();
  const size_t old_len = p.old_table.size();
  ElementRecord* const records = p.table.data();
  OldNotes old(p);
  const PlacedNotes* placed = p.build.placed ? &*p.build.placed : nullptr;
  const bool old_known = placed && old.vouched_by(*placed);
  const size_t old_walk = old_known ? 0 : old_len;
  // Without a fresh subtree nothing spreads, and the flatten's notes are the walk's.
  if (placed && !placed->fresh_subtrees) {
    p.notes = TableNotes{placed->props, placed->stacks, placed->landing_holds};
    p.own_rates = placed->own_rates;
    for (size_t i = 0; i < old_walk; ++i) old.record(i);
  } else {
    bool own_rates = false;
    TableNotes notes;
    // Without a decoration no record holds its landing.
    const bool decorated = p.build.decorated.value_or(true);
    for (size_t i = 0; i < len; ++i) {
      if (i < old_walk) old.record(i);
      ElementRecord& r = records[i];
      // A record's own rate comes from its props: without them it is 1, and its rare parts, which
      // hold the rate, are left unread.
      if (const ElProps* props = r.semantics.get()) {
        notes.props = true;
        notes.stacks = notes.stacks || props->virtual_stack;
        own_rates = own_rates || r.animation_rate() != 1.0f;
      }
      notes.landing_holds = notes.landing_holds || (decorated && record_holds_landing(r));
      if (!r.parent) continue;
      commit_check_index(len, *r.parent);
      const ElementRecord& parent = records[*r.parent];
      if (parent.fresh_subtree && !p.scene_index(parent.node_id)) r.fresh_subtree = 1;
    }
    for (size_t i = len; i < old_walk; ++i) old.record(i);
    p.own_rates = own_rates;
    p.notes = notes;
  }
  if (old_known) {
    old.finish_vouched(p);
  } else {
    old.finish(p);
  }
}

}  // namespace zarn
