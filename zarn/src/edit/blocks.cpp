/*
 * Puts marks on ranges of text and block kinds on lines, with undo. A command that changes the
 * text, its marks or its lines takes a snapshot first, makes the change and then hands the
 * snapshot to edit_history_record. With a collapsed caret the mark commands only set the typing
 * marks, meant for what is typed next at that spot, and record no step. Ranges are half-open byte
 * offsets, and `e.blocks` is indexed by line number.
 */
#include "zarn/src/edit/blocks.h"

#include <algorithm>

#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/history.h"
#include "zarn/src/edit/marks.h"
#include "zarn/src/edit/text_steps.h"

namespace zarn {
namespace {

bool list_kind(EditBlockKind k) { return k == EditBlockKind::Bullet || k == EditBlockKind::Numbered; }

// The kind's value is its bit in the mask: with allowed_blocks 0b101 the kinds valued 0 and 2
// pass. Without the restriction the mask is ignored.
bool block_allowed(const EditState& e, EditBlockKind k) {
  return !e.blocks_restricted || (e.allowed_blocks >> uint8_t(k) & 1) != 0;
}

bool structural(const EditState& e) { return !e.secure && edit_line_mode(e) != kLineSingle; }

bool caret_on_code_line(const EditState& e) {
  return edit_block_of_line(e, edit_line_index_at(e, edit_selection_range(e).first)).kind == EditBlockKind::CodeBlock;
}

// Anchor and caret are kept with the marks, so that a reader can tell when either has moved since.
// An empty list is not the same as none: it asks for unmarked text.
void set_typing(EditState& e, std::vector<EditMarkKind> kinds) {
  e.typing_marks = std::move(kinds);
  e.typing_anchor = e.anchor;
  e.typing_caret = e.caret;
}

// Changes the typing marks at a collapsed caret: `replace` puts the kind in place of one of its
// tag, else such an entry is removed (a link with a new target is replaced all the same).
void typing_toggle(EditState& e, EditMarkKind kind, bool replace) {
  if (kind.tag == EditMarkTag::Pill || caret_on_code_line(e)) return;
  std::vector<EditMarkKind> kinds = edit_active_marks(e);
  // Matched by tag alone: over a link to A, toggling a link to B swaps the target, and one with an
  // empty value removes the link.
  auto it = std::find_if(kinds.begin(), kinds.end(), [&](const EditMarkKind& k) { return k.tag == kind.tag; });
  if (it == kinds.end()) {
    kinds.push_back(std::move(kind));
  } else if (replace || (kind.tag == EditMarkTag::Link && !kind.value.empty() && it->value != kind.value)) {
    *it = std::move(kind);
  } else {
    kinds.erase(it);
  }
  set_typing(e, std::move(kinds));
}

// Goes before any change to the marks. Closing the run keeps this step apart from the typing
// before it.
void mark_step_begin(EditState& e, std::optional<EditSnapshot>& before) {
  edit_history_close_run(e);
  before = edit_history_snapshot(e);
}

void mark_step_end(EditState& e, std::optional<EditSnapshot> before) {
  e.typing_marks.reset();
  marks_normalize(e);
  edit_history_record(e, std::move(before), EditGroup::Discrete);
}

}  // namespace

std::optional<EditMarkKind> edit_mark_for_command(const EditState& e, const KeyEvent& k) {
  const auto* c = std::get_if<key::Command>(&k.key);
  const Modifiers& m = k.modifiers;
  if (!c || m.alt || m.super || m.shift || !e.rich || e.secure) return std::nullopt;
  EditMarkTag tag;
  if (c->character == U'b') tag = EditMarkTag::Bold;
  else if (c->character == U'i') tag = EditMarkTag::Italic;
  else if (c->character == U'u') tag = EditMarkTag::Underline;
  else return std::nullopt;
  if (!mark_allowed(e, tag)) return std::nullopt;
  return EditMarkKind{tag, {}};
}

void edit_toggle_mark(EditState& e, EditMarkKind kind) {
  if (e.secure || !mark_allowed(e, kind.tag)) return;
  edit_normalize(e);
  const auto [a, b] = edit_selection_range(e);
  if (a == b) return typing_toggle(e, std::move(kind), false);
  // One mark has to span the whole selection: for 2 to 6, Bold over 0 to 6 counts and is taken
  // off, while Bold over 3 to 6 does not, and Bold is applied. A link given without a value
  // matches a link to any target.
  const bool present = std::any_of(e.marks.begin(), e.marks.end(), [&](const EditMark& m) {
    if (m.kind.tag != kind.tag || m.start > a || m.end < b) return false;
    if (kind.tag == EditMarkTag::Link) return kind.value.empty() || m.kind.value == kind.value;
    if (kind.tag == EditMarkTag::Pill) return m.kind.value == kind.value;
    return true;
  });
  if (present) return edit_remove_mark(e, kind.tag);
  edit_apply_mark(e, std::move(kind));
}

void edit_apply_mark(EditState& e, EditMarkKind kind) {
  if (e.secure || !mark_allowed(e, kind.tag)) return;
  edit_normalize(e);
  const auto [a, b] = edit_selection_range(e);
  if (a == b) return typing_toggle(e, std::move(kind), true);
  std::optional<EditSnapshot> before;
  mark_step_begin(e, before);
  // A pill that shares text with the new range goes entirely. One that only touches it stays, such
  // as 0 to 3 beside 3 to 5.
  if (kind.tag == EditMarkTag::Pill)
    std::erase_if(e.marks, [&, a = a, b = b](const EditMark& m) {
      return m.kind.tag == EditMarkTag::Pill && m.start < b && a < m.end;
    });
  e.marks.push_back({std::move(kind), a, b});
  mark_step_end(e, std::move(before));
}

void edit_remove_mark(EditState& e, EditMarkTag tag) {
  if (e.secure) return;
  const auto [a, b] = edit_selection_range(e);
  if (a == b) {
    std::vector<EditMarkKind> kinds = edit_active_marks(e);
    std::erase_if(kinds, [&](const EditMarkKind& k) { return k.tag == tag; });
    return set_typing(e, std::move(kinds));
  }
  std::optional<EditSnapshot> before;
  mark_step_begin(e, before);
  std::vector<EditMark> out;
  for (EditMark& m : e.marks) {
    if (m.kind.tag != tag || !(a < m.end && m.start < b)) {
      out.push_back(std::move(m));
      continue;
    }
    // A pill is not kept in part: it goes whole even when the selection covers only some of it.
    if (tag == EditMarkTag::Pill) continue;
    // What sticks out on either side survives: taking 3 to 6 out of Bold 0 to 10 leaves 0 to 3 and
    // 6 to 10.
    if (m.start < a) out.push_back({m.kind, m.start, a});
    if (m.end > b) out.push_back({m.kind, b, m.end});
  }
  e.marks = std::move(out);
  mark_step_end(e, std::move(before));
}

std::pair<uint64_t, uint64_t> edit_selected_range(const EditState& e) {
  const auto [a, b] = edit_selection_range(e);
  const std::string_view t = e.text.view();
  const uint64_t first = edit_count_newlines(t, a);
  uint64_t last = edit_count_newlines(t, b);
  if (b > a && t[b - 1] == '\n') --last;
  return {first, std::max(first, last)};
}

void edit_set_block(EditState& e, EditBlockKind kind, uint8_t level) {
  if (!structural(e) || !block_allowed(e, kind)) return;
  edit_normalize(e);
  edit_history_close_run(e);
  std::optional<EditSnapshot> before = edit_history_snapshot(e);
  const auto [first, last] = edit_selected_range(e);
  // A list line's level is capped at 3, so 5 becomes 3; other kinds take the level as given.
  const uint8_t capped = list_kind(kind) ? std::min<uint8_t>(level, 3) : level;
  for (uint64_t l = first; l <= last && l < e.blocks.size(); ++l) e.blocks[l] = EditBlock{kind, capped};
  if (kind == EditBlockKind::CodeBlock) e.typing_marks.reset();
  marks_normalize(e);
  edit_history_record(e, std::move(before), EditGroup::Discrete);
}

static bool indent_by(EditState& e, int step) {
  if (!structural(e)) return false;
  edit_normalize(e);
  const auto [first, last] = edit_selected_range(e);
  bool any = false;
  for (uint64_t l = first; l <= last && l < e.blocks.size(); ++l) any |= list_kind(e.blocks[l].kind);
  // Without a list line the history is left untouched, and the caller learns that nothing was
  // done.
  if (!any) return false;
  edit_history_close_run(e);
  std::optional<EditSnapshot> before = edit_history_snapshot(e);
  for (uint64_t l = first; l <= last && l < e.blocks.size(); ++l) {
    EditBlock& b = e.blocks[l];
    // Reckoned in int, so 0 - 1 gives -1 and is clamped to 0 instead of wrapping to 255.
    if (list_kind(b.kind)) b.level = uint8_t(std::clamp(int(b.level) + step, 0, 3));
  }
  edit_history_record(e, std::move(before), EditGroup::Discrete);
  return true;
}

bool edit_indent(EditState& e) { return indent_by(e, 1); }
bool edit_outdent(EditState& e) { return indent_by(e, -1); }

void edit_insert_newline(EditState& e, EditBlockKind kind, uint8_t level, bool soft) {
  if (!structural(e)) return;
  edit_normalize(e);
  std::optional<EditSnapshot> before = edit_history_snapshot(e);
  const auto [a, b] = edit_selection_range(e);
  if (edit_fit_inserted(e, a, b, "\n").empty()) return;
  std::vector<EditMarkKind> typing;
  // Typing marks count only if neither end of the selection moved since they were set; otherwise
  // the newline takes the marks found at `a`.
  if (e.typing_marks && e.typing_anchor == e.anchor && e.typing_caret == e.caret) typing = *e.typing_marks;
  else typing = edit_marks_at(e, a);
  edit_replace_core(e, a, b, "\n", typing, uint8_t(kind), level, soft);
  edit_history_record(e, std::move(before), EditGroup::LineBreak);
}

// True only for a bare caret at the very end of the text, with no composition going on, when the
// last line is a quote or code.
bool edit_at_block_end(const EditState& e) {
  if (e.secure || edit_line_mode(e) == kLineSingle || e.composition) return false;
  const uint64_t n = e.text.size();
  if (e.anchor != n || e.caret != n || e.blocks.empty()) return false;
  const EditBlockKind k = e.blocks.back().kind;
  return k == EditBlockKind::Quote || k == EditBlockKind::CodeBlock;
}

// Appends at the end of the text wherever the caret is. It does not ask `structural`, which leaves
// that check to the caller.
void edit_append_paragraph(EditState& e) {
  edit_normalize(e);
  edit_history_close_run(e);
  std::optional<EditSnapshot> before = edit_history_snapshot(e);
  e.typing_marks.reset();
  const uint64_t n = e.text.size();
  if (edit_fit_inserted(e, n, n, "\n").empty()) return;
  edit_replace_core(e, n, n, "\n", {}, uint8_t(EditBlockKind::Paragraph), 0, false);
  edit_history_record(e, std::move(before), EditGroup::Discrete);
}

}  // namespace zarn
