/*
 * Carries a memoised subtree from the previous element table into the new one, so that it need not
 * be flattened again. An element is compared with the copy kept from its last run, and the
 * conditions it is placed under with the recorded ones. If all agree, its block of records is
 * moved or cloned to the end of the new table with its layout nodes, and a run and a capture are
 * logged. Detaching later uses those runs to put moved records back into the previous table, while
 * restoring uses runs and captures to make the memo store's positions refer to the new table.
 */
#include "zarn/src/runtime/commit/memo_reuse.h"

#include <bit>
#include <algorithm>
#include <charconv>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/key_path.h"

namespace zarn {

namespace {

// Flag bits that do not make two memoised elements differ.
constexpr uint16_t kIgnoredFlags = kElNeedsMeasure | kElFreshSubtree | kElSelectionContainer | kElExtendedMemo;

// Two absent parts match. If either is present, only sharing counts; the contents are not compared
// here.
template <class T>
bool same_part(const Cow<T>& a, const Cow<T>& b) {
  return (!a.has() && !b.has()) || a.shares_with(b);
}

// Compares bit patterns, so a NaN matches an identical NaN, while 0.0 and -0.0 differ.
bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool colors_match(const std::optional<Color>& a, const std::optional<Color>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->r == b->r && a->g == b->g && a->b == b->b && same_bits(a->a, b->a);
}

bool contexts_match(const ReuseContext& a, const ReuseContext& b) {
  if (a.growth_state != b.growth_state || a.parent_growth != b.parent_growth ||
      a.inherited_entering != b.inherited_entering || a.hidden != b.hidden || a.rtl != b.rtl ||
      a.direction_set != b.direction_set)
    return false;
  if (!(a.spring_duration == b.spring_duration) || !(a.spring_bounce == b.spring_bounce) ||
      !same_bits(a.scale, b.scale))
    return false;
  // The text pair counts only when both halves are present: a context with one half matches a
  // context with none.
  const bool pa = a.text_a && a.text_b;
  const bool pb = b.text_a && b.text_b;
  if (pa != pb) return false;
  if (pa && (*a.text_a != *b.text_a || *a.text_b != *b.text_b)) return false;
  return colors_match(a.foreground, b.foreground);
}

// The previous root's path names the element at this position: prefix "/" and the key, or
// "#" and the position.
bool path_matches(std::string_view path, const std::string& prefix, const El& e, uint64_t position) {
  std::string_view rest = path;
  if (!prefix.empty()) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path[prefix.size()] != '/')
      return false;
    rest = path.substr(prefix.size() + 1);
  }
  // Only a direct child of the prefix can match. With prefix "list" and position 3, a keyless
  // element matches "list/#3", but "list/#3/x" still has a slash in its rest and fails.
  if (rest.find('/') != std::string_view::npos) return false;
  if (e.key) return rest == *e.key;
  if (rest.size() < 2 || rest[0] != '#') return false;
  std::string_view digits = rest.substr(1);
  // from_chars takes no leading plus, so it is stripped by hand. A bare "#+" leaves no digits and
  // fails to parse.
  if (digits[0] == '+') digits.remove_prefix(1);
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return ec == std::errc() && end == digits.data() + digits.size() && v == position;
}

// An index past the owners table counts as unattached.
bool node_attached(const layout::LayoutStore& store, uint32_t node) {
  return node < store.owners.size() && store.owners[node] != layout::kNoIndex;
}

// Leaves the owner entry and the id table alone, so the caller must know that the node is
// unattached and must remap its id.
void free_node(layout::LayoutStore& store, uint32_t node) {
  store.nodes[node] = layout::LayoutNode{};
  store.parents[node] = layout::kNoIndex;
  store.free_list.push_back(node);
}

}  // namespace

// Cheap and conservative: a false answer only costs a new flatten. An element that already has
// children is never equal, and flags are compared by xor with the ignored bits masked out.
bool memo_element_equal(const El& e, const El& copy) {
  if (!e.children.empty()) return false;
  if (((e.flags ^ copy.flags) & ~kIgnoredFlags) != 0) return false;
  if (e.role != copy.role || e.tail_flags != copy.tail_flags) return false;
  if (!layout::layout_style_same(e.style, copy.style)) return false;
  const VisualBlock& a = e.visual;
  const VisualBlock& b = copy.visual;
  if (!(a.background == b.background) || !same_part(a.border, b.border) ||
      !same_part(a.decoration, b.decoration) || !(a.corner_radius == b.corner_radius) ||
      !(a.opacity == b.opacity))
    return false;
  if (!same_part(e.text, copy.text) || !same_part(e.handlers, copy.handlers)) return false;
  if (!(e.scale == copy.scale)) return false;
  // A copy with live bindings or edit state never counts as equal, even if both elements share the
  // same props.
  if (const ElProps* cp = copy.props.get(); cp && (!cp->live_bindings.empty() || cp->edit_state)) return false;
  return same_part(e.props, copy.props);
}

bool memo_is_root(const El& e) {
  return e.content && !e.has_flag(kElExtendedMemo) && e.content->marker == 1 && e.content->copy &&
         memo_element_equal(e, *e.content->copy);
}

// Collects what a subtree takes from its surroundings. The result is compared with the context
// stored in the memo record, so an input that affects flattening has to be both gathered here and
// compared in contexts_match. Without a valid parent, the parent's fields keep their defaults.
ReuseContext memo_reuse_context(std::span<const ElementRecord> table, std::optional<uint32_t> parent,
                                const FlattenArgs& args, const FlattenContext& cx) {
  ReuseContext c;
  c.spring_duration = args.spring_duration;
  c.spring_bounce = args.spring_bounce;
  c.scale = args.scale;
  c.foreground = cx.foreground;
  c.growth_state = args.growth;
  if (parent && *parent < table.size()) {
    const ElementRecord& p = table[*parent];
    if (const ElProps* s = p.semantics.get()) {
      c.text_a = s->text_pair_a;
      c.text_b = s->text_pair_b;
      c.parent_growth = s->growth ? 1 : 0;
    }
    c.inherited_entering = p.inherited_entering;
    c.hidden = p.hidden;
    c.rtl = p.rtl;
    c.direction_set = p.direction_set;
  }
  return c;
}

// Returns the layout node of the re-attached root, or nothing when the element has to be
// flattened. Every refusal comes before the first write to the store, the id tables or the new
// table, so the caller can fall back with nothing to undo. A new check belongs above the point
// where ids are handed out.
std::optional<uint32_t> memo_reuse_try(const El& e, std::optional<uint32_t> parent,
                                       const std::string& prefix, uint64_t position,
                                       const FlattenArgs& args, layout::LayoutStore& store,
                                       std::vector<ElementRecord>& table, FlattenContext& cx) {
  // 1-2. A memo root with a record of its previous run.
  if (!e.content || e.has_flag(kElExtendedMemo) || e.content->marker != 1 || cx.memo->subtree.empty())
    return std::nullopt;
  auto found = cx.memo->subtree.find(e.content->memo_key);
  if (found == cx.memo->subtree.end()) return std::nullopt;
  const MemoRecord& rec = found->second;
  std::span<ElementRecord> prev = cx.previous;
  // The middle test catches wraparound: start 5 with a count of 2^64 - 2 sums to 3, which is below
  // 5 and would otherwise pass the size test.
  if (rec.count == 0 || rec.start + rec.count < rec.start || rec.start + rec.count > prev.size())
    return std::nullopt;

  // 3. Its records are still where the record says.
  const ElementRecord& root = prev[rec.start];
  if (root.placeholder || root.key_path.empty() || root.node_id != rec.first_id ||
      prev[rec.start + rec.count - 1].node_id != rec.last_id)
    return std::nullopt;

  // 4-6. Flattened under the same conditions, with the same key.
  if (!contexts_match(memo_reuse_context(table, parent, args, cx), rec.context)) return std::nullopt;
  const std::shared_ptr<Transitions> inherited =
      parent && *parent < table.size() ? table[*parent].transitions() : nullptr;
  // Compared by pointer, so an equal but separately built set of transitions also refuses the
  // reuse.
  if (inherited != rec.inherited) return std::nullopt;
  if (root.key() != e.key) return std::nullopt;

  // 7. Unchanged.
  if (!e.content->copy || !memo_element_equal(e, *e.content->copy)) return std::nullopt;

  // 8. Every layout node of the run is free to take.
  for (uint64_t i = rec.start; i < rec.start + rec.count; ++i) {
    const ElementRecord& r = prev[i];
    if (r.placeholder || r.key_path.empty()) return std::nullopt;
    // The id must still lead to the very node the record names. A dirty node is refused along with
    // an attached one.
    auto id = store.ids.find(r.node_id);
    if (id == store.ids.end() || id->second != r.layout_node) return std::nullopt;
    if (node_attached(store, r.layout_node) || store.nodes[r.layout_node].dirty()) return std::nullopt;
  }

  // 9-10. At another place the run takes the key paths (and ids) of its new place.
  const bool same_path = path_matches(root.key_path, prefix, e, position);
  std::vector<std::string> new_paths;
  std::vector<uint64_t> new_ids;
  if (!same_path) {
    const std::string new_root = join_key_path(prefix, e.key, position);
    new_paths.reserve(rec.count);
    for (uint64_t i = rec.start; i < rec.start + rec.count; ++i) {
      std::string p = new_root;
      // Swaps the root's part of the path and keeps the tail: with the root going from "a/x" to
      // "b/x", "a/x/t" becomes "b/x/t". If the new path already belongs to an attached node, the
      // whole run is refused.
      p.append(prev[i].key_path, root.key_path.size(), std::string::npos);
      if (auto it = cx.ids->by_path.find(p); it != cx.ids->by_path.end()) {
        auto node = store.ids.find(it->second);
        if (node != store.ids.end() && node_attached(store, node->second)) return std::nullopt;
      }
      new_paths.push_back(std::move(p));
    }
    new_ids.reserve(rec.count);
    for (uint64_t k = 0; k < rec.count; ++k) {
      // A path seen before keeps its id, and the counter advances only for a new path.
      auto [it, added] = cx.ids->by_path.try_emplace(new_paths[k], cx.ids->next);
      if (added) ++cx.ids->next;
      new_ids.push_back(it->second);
    }
    for (uint64_t k = 0; k < rec.count; ++k) {
      const ElementRecord& r = prev[rec.start + k];
      const uint32_t node = r.layout_node;
      layout::layout_store_drop_id(store, r.node_id);
      if (auto old = store.ids.find(new_ids[k]); old != store.ids.end() && old->second != node) {
        // The node of the element that used to live at the new path has nobody left.
        if (!node_attached(store, old->second)) free_node(store, old->second);
      }
      layout::layout_store_set_id(store, new_ids[k], node);
    }
  }

  // 11. Place the run.
  const uint64_t new_start = table.size();
  // A run under new paths is always cloned, so the previous table keeps its old paths and ids.
  const bool move = cx.donation && same_path;
  // Signed, because a run can land earlier than before: from 20 to 12 the shift is -8, and a
  // parent at 21 becomes 13. The root is the exception and takes the parent passed in.
  const int64_t shift = int64_t(new_start) - int64_t(rec.start);
  for (uint64_t k = 0; k < rec.count; ++k) {
    ElementRecord& src = prev[rec.start + k];
    layout::layout_store_reuse_node(store, src.layout_node, uint32_t(new_start + k));
    if (move) {
      table.push_back(std::move(src));
      leave_group_placeholder(src);
    } else {
      table.push_back(element_record_clone(src));
    }
    ElementRecord& r = table.back();
    // Reused records skip the flattening, so the build's lists of fields, decorations and boxes
    // are filled from them here.
    if (cx.fields && r.edit_state()) cx.fields->push_back(uint32_t(table.size() - 1));
    if (r.visual.decoration.has()) cx.decorated = true;
    record_clear_per_build(r);
    table_boxes_note(cx.boxes, r);
    if (k == 0) {
      r.parent = parent ? std::optional<uint64_t>(*parent) : std::nullopt;
      r.fresh_subtree = e.has_flag(kElFreshSubtree);
    } else {
      if (r.parent) r.parent = uint64_t(int64_t(*r.parent) + shift);
      r.fresh_subtree = 0;
    }
    if (!same_path) {
      r.key_path = std::move(new_paths[k]);
      r.node_id = new_ids[k];
    }
    // Comes after the new path and id are set, so that the notes and placed ids describe the
    // record's new place.
    placed_notes_note(cx.notes, r);
    if (cx.placed_ids) cx.placed_ids->push_back(r.node_id);
  }
  // At its old place under its old paths the run holds the previous ids at their own indices.
  if (same_path && new_start == rec.start) cx.notes.in_place += rec.count;

  // 12. What the next commit re-bases.
  cx.memo->captures.push_back({rec.memo_key, new_start, rec.count, rec.inherited, rec.context});
  // The two flags steer later steps: detaching touches only moved runs, and restoring rereads the
  // end ids only where the paths changed.
  cx.memo->runs.push_back({new_start, rec.start, rec.count, uint8_t(same_path), uint8_t(move)});
  return table[new_start].layout_node;
}

// Gives the previous table back what the new one took from it: first the key paths of the listed
// pairs, then the records of moved runs.
void memo_reuse_detach(std::span<ElementRecord> previous, std::span<ElementRecord> table,
                       std::span<const ElementRun> runs,
                       std::span<const std::pair<uint32_t, uint32_t>> key_path_pairs) {
  for (auto [p, n] : key_path_pairs) {
    if (p >= previous.size() || n >= table.size()) continue;
    previous[p].key_path = std::move(table[n].key_path);
    table[n].key_path.clear();
  }
  for (const ElementRun& run : runs) {
    if (!run.moved) continue;
    for (uint64_t i = 0; i < run.length; ++i) {
      if (run.new_start + i >= table.size() || run.old_start + i >= previous.size()) break;
      ElementRecord& n = table[run.new_start + i];
      ElementRecord& p = previous[run.old_start + i];
      // The record was changed for its new place, so the values of its old place are copied from
      // the previous slot before the swap. Swapping first would lose them to the new table.
      n.parent = p.parent;
      std::copy(std::begin(p.abs_rect), std::end(p.abs_rect), std::begin(n.abs_rect));
      n.scale_active = p.scale_active;
      n.group_opacity_returning = p.group_opacity_returning;
      n.text_layout = std::nullopt;
      n.set_truncation(std::nullopt);
      std::swap(n, p);
    }
  }
}

// Without captures the runs are dropped and the memo records stay as they are; only the committed
// length changes.
void memo_reuse_restore(MemoStore& store, std::span<const ElementRecord> table,
                        std::vector<MemoCapture>* captures, std::vector<ElementRun>& runs) {
  store.committed_len = table.size();
  if (!captures) {
    runs.clear();
    store.runs = std::move(runs);
    return;
  }
  // Runs by old start, for a binary search per record.
  std::vector<const ElementRun*> by_old;
  by_old.reserve(runs.size());
  for (const ElementRun& r : runs) by_old.push_back(&r);
  std::stable_sort(by_old.begin(), by_old.end(),
                   [](const ElementRun* a, const ElementRun* b) { return a->old_start < b->old_start; });
  for (auto it = store.subtree.begin(); it != store.subtree.end();) {
    MemoRecord& m = it->second;
    const ElementRun* run = nullptr;
    auto after = std::upper_bound(by_old.begin(), by_old.end(), m.start,
                                  [](uint64_t start, const ElementRun* r) { return start < r->old_start; });
    // Runs do not overlap in the old table, so only the last one starting at or before can hold it.
    if (after != by_old.begin()) {
      const ElementRun* r = *std::prev(after);
      // A record nested inside a run moves with it. For a run of length 8 from 10 to 40, a record
      // at 12 with count 3 ends at 15, within 18, and its start becomes 12 + 40 - 10 = 42.
      if (m.start + m.count <= r->old_start + r->length) run = r;
    }
    if (!run) {
      // A record that no run carried over has no place in the new table, and it stays forgotten
      // unless a capture below adds it again.
      it = store.subtree.erase(it);
      continue;
    }
    m.start = m.start + run->new_start - run->old_start;
    if (!run->same_key_path && m.start + m.count <= table.size() && m.count > 0) {
      m.first_id = table[m.start].node_id;
      m.last_id = table[m.start + m.count - 1].node_id;
    }
    ++it;
  }
  for (MemoCapture& c : *captures) {
    if (c.count == 0 || c.new_start + c.count > table.size()) continue;
    // Runs after the re-basing, so a capture replaces an older record with the same key. The end
    // ids are read from the final table.
    store.subtree[c.memo_key] = MemoRecord{c.memo_key,
                                           c.new_start,
                                           c.count,
                                           table[c.new_start].node_id,
                                           table[c.new_start + c.count - 1].node_id,
                                           std::move(c.inherited),
                                           c.context};
  }
  runs.clear();
  captures->clear();
  // The emptied vectors go back to the store with their buffers, so their capacity can be used
  // again.
  store.runs = std::move(runs);
  store.captures = std::move(*captures);
}

}  // namespace zarn
