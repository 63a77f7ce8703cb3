/*
 * Keeps an edit buffer's undo and redo steps as pairs of before and after snapshots. A caller
 * takes a snapshot ahead of an edit and hands it to the recorder afterwards, which checks that it
 * continues the last step, joins it to an open run or pushes a new step, and then trims to the
 * budget. Undo and redo move an entry between the two lists and restore the state at its other
 * end, but only while the buffer's text still matches this end. Oversized steps hold a text diff
 * in place of full texts.
 */
#include "zarn/src/edit/history.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "zarn/src/edit/buffer.h"

namespace zarn {
namespace {

// The level counts for list blocks only, so two quotes that differ in level alone are equal and
// make no step.
bool blocks_equal(const std::vector<EditBlock>& a, const std::vector<EditBlock>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind) return false;
    const bool list = a[i].kind == EditBlockKind::Bullet || a[i].kind == EditBlockKind::Numbered;
    if (list && a[i].level != b[i].level) return false;
  }
  return true;
}

bool marks_equal(const std::vector<EditMark>& a, const std::vector<EditMark>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].start != b[i].start || a[i].end != b[i].end || !(a[i].kind == b[i].kind)) return false;
  return true;
}

bool structure_equal(const EditSnapshot& a, const EditSnapshot& b) {
  return marks_equal(a.marks, b.marks) && blocks_equal(a.blocks, b.blocks) && a.soft_breaks == b.soft_breaks;
}

// The pointer test answers without reading bytes when both share one text. It also makes two null
// texts equal, while null against a text differs.
bool same_text(const EditSnapshot& a, const EditSnapshot& b) {
  return a.text == b.text || (a.text && b.text && a.text->view() == b.text->view());
}

size_t text_hash(std::string_view t) { return std::hash<std::string_view>{}(t); }

// Must give the same number when an entry goes in and when it comes out, or the history's byte
// count drifts. A changed entry is therefore subtracted before the change and added again after
// it.
uint64_t entry_size(const EditHistoryEntry& e) {
  uint64_t n = edit_snapshot_size(e.before) + edit_snapshot_size(e.after);
  if (e.diff) n += e.diff->removed->size() + e.diff->added->size();
  return n;
}

bool after_is(const EditHistoryEntry& e, std::string_view t) {
  if (e.diff) return t.size() == e.diff->after_len && text_hash(t) == e.diff->after_hash;
  return e.after.text && e.after.text->view() == t;
}

bool before_is(const EditHistoryEntry& e, std::string_view t) {
  if (e.diff) return t.size() == e.diff->before_len && text_hash(t) == e.diff->before_hash;
  return e.before.text && e.before.text->view() == t;
}

// The entry's texts as its changed middle only.
void to_diff(EditHistoryEntry& e) {
  const std::string_view a = e.before.text->view(), b = e.after.text->view();
  size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  // The suffix may not reach into the prefix. For "aaa" to "aa" the prefix is 2 and leaves 0 bytes
  // of the new text, so the suffix is 0, removed is "a" and added is empty.
  size_t s = 0;
  while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s]) ++s;
  EditTextDiff d;
  d.prefix = p;
  d.removed = std::make_shared<const WipingString>(a.substr(p, a.size() - p - s));
  d.added = std::make_shared<const WipingString>(b.substr(p, b.size() - p - s));
  d.before_len = a.size();
  d.after_len = b.size();
  d.before_hash = text_hash(a);
  d.after_hash = text_hash(b);
  e.diff = std::move(d);
  // a and b are views into these texts, so they are let go only after the middles, lengths and
  // hashes are taken.
  e.before.text.reset();
  e.after.text.reset();
}

// The text at the other end of a diff entry, from the buffer's text at this end.
std::shared_ptr<const WipingString> rebuilt(std::string_view now, uint64_t prefix, const WipingString& drop,
                                            const WipingString& put) {
  // Needs `drop` to stand at `prefix` in `now`, which is why callers check the text first. With
  // now "abXd", prefix 2, drop "X" and put "c" the parts are "ab", "c" and "d".
  WipingString out;
  out.reserve(now.size() - drop.size() + put.size());
  out.append(now.substr(0, prefix));
  out.append(put.view());
  out.append(now.substr(prefix + drop.size()));
  return std::make_shared<const WipingString>(std::move(out));
}

void clear(EditHistory& h) {
  h.undo.clear();
  h.redo.clear();
  h.bytes = 0;
  h.group = 0;
}

bool records(const EditState& e) { return !e.secure && e.history_mode == HistoryMode::Normal; }

}  // namespace

// An estimate with flat charges: 10 bytes of text, one mark and one block come to 10 + 48 + 2 =
// 60. A null text counts 0, which is how a diff entry gets small.
uint64_t edit_snapshot_size(const EditSnapshot& s) {
  return (s.text ? s.text->size() : 0) + 48 * s.marks.size() + 2 * s.blocks.size() + 4 * s.soft_breaks.size();
}

std::optional<EditSnapshot> edit_history_snapshot(const EditState& e) {
  if (!records(e)) return std::nullopt;
  EditSnapshot s;
  s.marks = e.marks;
  s.blocks = e.blocks;
  s.soft_breaks = e.soft_breaks;
  s.text = std::make_shared<const WipingString>(e.text);
  s.anchor = e.anchor;
  s.caret = e.caret;
  return s;
}

EditHistory& edit_history_mut(EditState& e) {
  if (!e.history) {
    e.history = std::make_shared<EditHistory>();
  } else if (e.history.use_count() > 1) {
    // The copy takes the byte count and the open run along with the entries; the other holders
    // keep the old object.
    e.history = std::make_shared<EditHistory>(*e.history);
  }
  return *e.history;
}

void edit_history_close_run(EditState& e) {
  // The group is tested first, so a shared history is not copied just to write the 0 it already
  // has.
  if (e.history && e.history->group != 0) edit_history_mut(e).group = 0;
}

void edit_history_record(EditState& e, std::optional<EditSnapshot> before, EditGroup group) {
  if (!before || !records(e)) return;
  std::optional<EditSnapshot> after = edit_history_snapshot(e);
  // Anchor and caret are not compared, so moving the selection alone makes no step.
  if (same_text(*before, *after) && structure_equal(*before, *after)) return;
  EditHistory& h = edit_history_mut(e);
  // With steps undone, the buffer stands at the before end of the top redo entry, otherwise at the
  // after end of the last undo entry.
  const std::string_view before_text = before->text->view();
  // A text changed without history no longer continues from the recorded steps.
  const bool continues = !h.redo.empty()    ? before_is(h.redo.back(), before_text)
                         : !h.undo.empty()  ? after_is(h.undo.back(), before_text)
                                            : true;
  if (!continues) {
    clear(h);
  } else {
    for (const EditHistoryEntry& r : h.redo) h.bytes -= entry_size(r);
    h.redo.clear();
  }
  // Read after the clear above, which sets the group to 0, so an edit after a broken chain never
  // joins.
  const uint8_t previous = h.group;
  bool try_join = false;
  switch (group) {
    case EditGroup::Discrete: h.group = 0; break;
    case EditGroup::DeletionStart: h.group = 2; break;
    case EditGroup::Deletion:
      h.group = 2;
      try_join = previous == 2;
      break;
    case EditGroup::Typing:
    case EditGroup::LineBreak:
      // Typing into an empty rich field closes the run behind it: the group is left at 0, so the
      // next typing finds previous at 0 and starts a new step.
      h.group = group == EditGroup::Typing && e.rich && before_text.empty() ? 0 : 1;
      // Typing also joins an open deletion run, so deleting and typing in its place can undo as
      // one step. A deletion after typing does not join, as it needs previous to be 2.
      try_join = previous != 0;
      break;
  }
  // A join needs a collapsed caret exactly where the run left it, over the same text and
  // structure. A diff entry has no full texts to extend, so it is never joined.
  if (try_join && before->anchor == before->caret && !h.undo.empty()) {
    EditHistoryEntry& last = h.undo.back();
    if (!last.diff && same_text(last.after, *before) && last.after.anchor == before->caret &&
        last.after.caret == before->caret && structure_equal(last.after, *before)) {
      h.bytes -= entry_size(last);
      last.after = std::move(*after);
      h.bytes += entry_size(last);
      if (entry_size(last) <= kHistoryMaxBytes) return;
      // The joined run outgrew the budget on its own: it keeps only what it changed.
      EditHistoryEntry big = std::move(last);
      h.undo.pop_back();
      h.bytes -= entry_size(big);
      // The whole run goes on below as one entry, from its first before to its newest after, and
      // becomes a diff there.
      before = std::move(big.before);
      after = std::move(big.after);
    }
  }
  EditHistoryEntry entry{std::move(*before), std::move(*after), std::nullopt};
  // A step bigger than the whole budget would push every older step out: it is kept as the
  // bytes it changed instead, and dropped alone when even those are too many.
  if (entry_size(entry) > kHistoryMaxBytes) {
    to_diff(entry);
    if (entry_size(entry) > kHistoryMaxBytes) {
      clear(h);
      return;
    }
  }
  h.bytes += entry_size(entry);
  h.undo.push_back(std::move(entry));
  // Redo is empty here and the entry just pushed fits the budget alone, so dropping old steps ends
  // with the new one still in place.
  while (h.undo.size() > kHistoryMaxSteps || h.bytes > kHistoryMaxBytes) {
    h.bytes -= entry_size(h.undo.front());
    h.undo.pop_front();
  }
}

void edit_restore_snapshot(EditState& e, const EditSnapshot& s) {
  e.text = s.text ? s.text->view() : std::string_view();
  e.anchor = s.anchor;
  e.caret = s.caret;
  e.marks = s.marks;
  e.blocks = s.blocks;
  e.soft_breaks = s.soft_breaks;
  e.typing_marks.reset();
  e.composition.reset();
  edit_normalize(e);
}

void edit_undo(EditState& e) {
  if (!records(e)) return;
  edit_history_close_run(e);
  // An open composition takes up the whole undo: it is dropped and no step is used.
  if (e.composition) {
    e.composition.reset();
    return;
  }
  if (!e.history || e.history->undo.empty()) return;
  EditHistory& h = edit_history_mut(e);
  // h.bytes stays as it is, since the entry only changes lists; on a mismatch clear resets it.
  EditHistoryEntry entry = std::move(h.undo.back());
  h.undo.pop_back();
  const std::string_view now = e.text.view();
  if (!after_is(entry, now)) {
    clear(h);
    return;
  }
  EditSnapshot before = entry.before;
  // Undo drops what the edit added and puts back what it removed. `now` views the buffer's own
  // text, so the result is built before the restore overwrites it.
  if (entry.diff) before.text = rebuilt(now, entry.diff->prefix, *entry.diff->added, *entry.diff->removed);
  edit_restore_snapshot(e, before);
  h.redo.push_back(std::move(entry));
}

void edit_redo(EditState& e) {
  if (!records(e)) return;
  edit_history_close_run(e);
  if (e.composition) {
    e.composition.reset();
    return;
  }
  if (!e.history || e.history->redo.empty()) return;
  EditHistory& h = edit_history_mut(e);
  EditHistoryEntry entry = std::move(h.redo.back());
  h.redo.pop_back();
  const std::string_view now = e.text.view();
  if (!before_is(entry, now)) {
    clear(h);
    return;
  }
  EditSnapshot after = entry.after;
  if (entry.diff) after.text = rebuilt(now, entry.diff->prefix, *entry.diff->removed, *entry.diff->added);
  edit_restore_snapshot(e, after);
  h.undo.push_back(std::move(entry));
}

void edit_set_secure(EditState& e, bool on) {
  if (!on || e.secure) {
    e.secure = on ? 1 : 0;
    return;
  }
  auto wipe = [](const std::shared_ptr<const WipingString>& t) {
    // Shared snapshot texts are immutable for readers; a secret's must go from every holder.
    if (t) const_cast<WipingString&>(*t).clear();
  };
  auto wipe_entry = [&](const EditHistoryEntry& entry) {
    wipe(entry.before.text);
    wipe(entry.after.text);
    if (entry.diff) {
      wipe(entry.diff->removed);
      wipe(entry.diff->added);
    }
  };
  // Works on the shared object itself and not through edit_history_mut, whose private copy would
  // leave the steps in place for the buffers that share them.
  if (e.history) {
    for (const EditHistoryEntry& entry : e.history->undo) wipe_entry(entry);
    for (const EditHistoryEntry& entry : e.history->redo) wipe_entry(entry);
    e.history->undo.clear();
    e.history->redo.clear();
    e.history->bytes = 0;
    e.history->group = 0;
  }
  if (e.history_baseline) wipe(e.history_baseline->text);
  e.history_baseline.reset();
  e.history = std::make_shared<EditHistory>();
  // Normal is kept, so recording resumes once secure is turned off; until then records() refuses
  // on the flag alone.
  if (e.history_mode != HistoryMode::Normal) e.history_mode = HistoryMode::Suspended;
  e.secure = 1;
}

}  // namespace zarn
