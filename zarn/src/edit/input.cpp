/*
 * Applies one key event to an EditState. edit_input builds a short-lived Edit around the state,
 * and run() settles the selection, closes the undo run for keys that neither type nor delete, and
 * hands the key to one handler. Handlers work from the selection or the caret's line and change
 * text through the edit_* helpers, while plain selection changes may set anchor and caret
 * directly. What the buffer cannot express (a submit, copied text, a key left to the owner)
 * collects in `out`, which run() hands back.
 */
#include "zarn/src/edit/input.h"

#include <algorithm>
#include <variant>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/edit/blocks.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/caret_motion.h"
#include "zarn/src/edit/history.h"
#include "zarn/src/edit/text_steps.h"
#include "zarn/src/text/paragraph_geometry.h"

namespace zarn {
namespace {

template <class K>
bool is(const Key& k) {
  return std::holds_alternative<K>(k);
}

// Lives for one key: it refers to the caller's state and event without owning them. `layout` may
// be null, so the motions check it before asking it for a step.
struct Edit {
  EditState& e;
  const KeyEvent& k;
  const ElementTextLayout* layout;
  EditInputResult out;

  const Modifiers& m() const { return k.modifiers; }
  bool primary() const { return k.modifiers.command; }
  // Control without the command modifier picks line and document motions.
  bool control_only() const { return k.modifiers.control && !k.modifiers.command; }
  // Command or Alt widens a step to a word. home_end reads command differently, as the edge of the
  // whole text.
  bool word() const { return primary() || k.modifiers.alt; }
  bool fixed_mask() const { return edit_fixed_mask(e); }
  uint64_t len() const { return e.text.size(); }

  void text(std::string_view s) {
    if (s.empty()) return;
    if ((m().control || primary()) && !m().alt) return;  // shortcuts are not text; AltGr types
    // Alt+Space on its own types nothing; with Control held as well it counts as AltGr and passes.
    if (s == " " && m().alt && !m().control && !primary() && !m().super) return;
    const uint8_t mode = edit_line_mode(e);
    const bool breaks_ok = e.secure ? mode == kLineMulti : mode != kLineSingle;
    bool acceptable = false;
    // One acceptable character is enough to go on, since the sanitizer then works through the
    // whole string.
    for (size_t i = 0; i < s.size() && !acceptable;) {
      const char32_t c = utf8_next(s, i);
      acceptable = printable(c) || (breaks_ok && (c == '\t' || c == '\n' || c == '\r'));
    }
    if (!acceptable) return;
    const WipingString clean = edit_sanitize_input(e.secure, mode, s);
    if (clean.empty()) return;
    const auto [a, b] = edit_selection_range(e);
    const std::string_view fits = edit_fit_inserted(e, a, b, clean.view());
    // Leaving here keeps the selection when there is no room; otherwise a full field would lose
    // the selected text and gain nothing.
    if (fits.empty()) return;
    const bool breaks = fits.find_first_of("\r\n") != std::string_view::npos;
    edit_replace_range(e, a, b, fits, breaks ? EditGroup::LineBreak : EditGroup::Typing);
  }

  void enter() {
    if (e.composition) return;
    const uint8_t mode = edit_line_mode(e);
    if (mode == kLineSingle || (e.secure && mode == kLineDefault)) {
      out.submit = true;
      return;
    }
    // A secure field that gets here is neither kLineSingle nor kLineDefault, so a plain Enter
    // breaks the line and submitting takes Control or command.
    if (e.secure) {
      if (m().control || primary()) {
        out.submit = true;
        return;
      }
      const auto [a, b] = edit_selection_range(e);
      if (edit_fit_inserted(e, a, b, "\n").empty()) return;
      edit_replace_range(e, a, b, "\n", EditGroup::LineBreak);
      return;
    }
    const auto [a, b] = edit_selection_range(e);
    const uint64_t line = edit_line_index_at(e, a);
    const EditBlock block = edit_block_of_line(e, line);
    const auto [s, en] = edit_line_range(e, line);
    // Shift is tested first and wins over Alt. Both keep the block's kind and level and differ
    // only in the last argument, so they act alike in a field that is not rich.
    if (m().shift) return edit_insert_newline(e, block.kind, block.level, e.rich);
    if (m().alt) return edit_insert_newline(e, block.kind, block.level, false);
    // The selection must be collapsed too: one that starts on an empty line is replaced by the
    // break instead of ending the block.
    const bool empty_line = a == b && s == en;
    switch (block.kind) {
      case EditBlockKind::Paragraph: out.submit = true; return;
      case EditBlockKind::Bullet:
      case EditBlockKind::Numbered:
        if (empty_line) return edit_set_block(e, EditBlockKind::Paragraph, 0);
        return edit_insert_newline(e, block.kind, block.level, false);
      case EditBlockKind::Quote:
        if (empty_line) return edit_set_block(e, EditBlockKind::Paragraph, 0);
        return edit_insert_newline(e, EditBlockKind::Quote, 0, false);
      case EditBlockKind::CodeBlock: {
        // Only the last line of a code run can end it. An empty line with more code below is a
        // blank line of the code, so Enter adds another.
        const bool last = line + 1 >= e.blocks.size() || e.blocks[line + 1].kind != EditBlockKind::CodeBlock;
        if (empty_line && last) return edit_set_block(e, EditBlockKind::Paragraph, 0);
        return edit_insert_newline(e, EditBlockKind::CodeBlock, 0, false);
      }
    }
  }

  // A selection, or the whole loaded text of a fixed mask, goes first.
  bool delete_selection() {
    const auto [a, b] = edit_selection_range(e);
    if (a != b || (fixed_mask() && len() > 0 && !e.changed)) {
      edit_replace_range(e, a, b, "", EditGroup::Deletion);
      return true;
    }
    return false;
  }

  void backspace() {
    if (delete_selection()) return;
    const uint64_t p = e.caret;
    const uint64_t line = edit_line_index_at(e, p);
    const EditBlock block = edit_block_of_line(e, line);
    const auto [s, en] = edit_line_range(e, line);
    // soft_breaks holds the indices of lines that follow a soft break and must be ascending for
    // this search. At the start of such a line Backspace removes the break rather than changing
    // the block.
    const bool soft = std::binary_search(e.soft_breaks.begin(), e.soft_breaks.end(), uint32_t(line));
    const bool modified = word() || control_only();
    if (block.kind != EditBlockKind::Paragraph && p == s && !modified && !soft && !e.secure) {
      if (block.kind == EditBlockKind::Bullet || block.kind == EditBlockKind::Numbered) {
        // At an item's start each press lowers the level by one and then leaves the list: level 2
        // goes to 1, 0, paragraph. Enter on an empty item leaves at once, whatever the level.
        if (block.level == 0) return edit_set_block(e, EditBlockKind::Paragraph, 0);
        return edit_set_block(e, block.kind, uint8_t(block.level - 1));
      }
      // A quote or code line turns into a paragraph only when it is empty or the first line.
      // Otherwise control falls through and the break before the line is deleted, joining it to
      // the line above.
      if (s == en || line == 0) return edit_set_block(e, EditBlockKind::Paragraph, 0);
    }
    // Must come before the search below, where p - 1 would wrap around at 0.
    if (p == 0) return;
    const std::string_view t = e.text.view();
    if (control_only()) {
      // In "ab\ncd" with the caret at 5, nl is 2 and bytes 3 to 5 go. A masked field is cleared
      // back to the start of the text, whatever breaks it holds.
      const size_t nl = t.rfind('\n', p - 1);
      const uint64_t from = edit_masked(e) || nl == std::string_view::npos ? 0 : nl + 1;
      return edit_replace_range(e, from, p, "", EditGroup::DeletionStart);
    }
    if (word()) return edit_replace_range(e, edit_prev_word_start(e, p), p, "", EditGroup::DeletionStart);
    edit_replace_range(e, edit_backspace_start(t, p), p, "", EditGroup::Deletion);
  }

  void del() {
    if (delete_selection()) return;
    const uint64_t p = e.caret;
    if (p >= len()) return;
    if (word()) return edit_replace_range(e, p, edit_next_word_end(e, p), "", EditGroup::DeletionStart);
    edit_replace_range(e, p, edit_grapheme_next(e.text.view(), p), "", EditGroup::Deletion);
  }

  bool bare() const { return !m().shift && !m().control && !m().alt && !primary(); }

  void horizontal(bool rightward) {
    // Only an unmodified key may add a paragraph; with a modifier held, it stays a motion or
    // extends the selection.
    if (rightward && bare() && edit_at_block_end(e)) return edit_append_paragraph(e);
    uint64_t target;
    bool upstream = false;
    if (control_only()) {
      target = edit_line_edge(e, rightward);
    } else {
      // Steps go in display order; where the layout has none (no layout, a masked field, the
      // end of a line), a logical step in the paragraph's direction.
      CaretVisualStep step;
      if (layout && !edit_masked(e) && !e.composition)
        step = paragraphs_caret_visual_step(*layout, e.caret, e.upstream, rightward, word());
      if (step.moved) {
        // The layout shows the text as last laid out, so its offset is held within the present
        // length.
        target = std::min<uint64_t>(step.moved->first, len());
        upstream = step.moved->second;
      } else if (rightward != step.rtl) {
        target = word() ? edit_next_word_end(e, e.caret) : edit_grapheme_next(e.text.view(), e.caret);
      } else {
        target = word() ? edit_prev_word_start(e, e.caret) : edit_grapheme_prev(e.text.view(), e.caret);
      }
    }
    edit_move_caret(e, target, upstream, m().shift, rightward, layout);
  }

  // `goal` is the horizontal position kept from the previous vertical motion. run() clears goal_x
  // before calling here, so it has to be stored again for a series of Up and Down to hold its
  // column.
  void vertical(bool down, std::optional<float> goal) {
    if (down && bare() && edit_at_block_end(e)) return edit_append_paragraph(e);
    const uint64_t edge = down ? len() : 0;
    uint64_t target = edge;
    std::optional<float> keep;
    if (!control_only() && !edit_masked(e) && layout && !e.composition) {
      if (auto r = paragraphs_caret_vertical(*layout, e.caret, down, goal.has_value(), goal.value_or(0))) {
        target = edit_snap(e.text.view(), r->first);
        keep = r->second;
        // A step that goes nowhere falls back to the start or end of the text, and the column is
        // dropped with it.
        if (target == e.caret) {
          target = edge;
          keep.reset();
        }
      }
    }
    if (m().shift) {
      e.caret = target;
      edit_normalize(e);
      e.typing_marks.reset();
    } else {
      edit_set_caret(e, target);
    }
    e.goal_x = keep;
  }

  void home_end(bool to_end) {
    const uint64_t target = primary() ? (to_end ? len() : 0) : edit_line_edge(e, to_end);
    edit_set_caret_extend(e, target, m().shift);
  }

  // The line where the selection starts decides for all of it: in code, Tab replaces the selection
  // with a tab character, elsewhere it indents.
  void tab() {
    if (m().control || m().alt || primary() || e.secure || edit_line_mode(e) == kLineSingle) return;
    const uint64_t line = edit_line_index_at(e, edit_selection_range(e).first);
    if (edit_block_of_line(e, line).kind == EditBlockKind::CodeBlock) {
      if (m().shift) {
        edit_outdent(e);
        return;
      }
      const auto [a, b] = edit_selection_range(e);
      return edit_replace_range(e, a, b, "\t", EditGroup::Typing);
    }
    if (m().shift) edit_outdent(e);
    else edit_indent(e);
  }

  void command(char32_t letter) {
    if (m().alt || m().super || (m().shift && letter != U'z')) return;
    switch (letter) {
      case U'a':
        e.anchor = 0;
        e.caret = len();
        e.typing_marks.reset();
        return;
      case U'b':
      case U'i':
      case U'u':
        if (std::optional<EditMarkKind> kind = edit_mark_for_command(e, k)) edit_toggle_mark(e, std::move(*kind));
        return;
      case U'c':
        if (!e.secure) out.copied = WipingString(edit_selected_slice(e));
        return;
      case U'x':
        if (e.secure) return;
        // The slice has to be copied before the replacement changes the text it is taken from.
        out.copied = WipingString(edit_selected_slice(e));
        return edit_replace_selection(e, "");
      case U'y': return edit_redo(e);
      case U'z': return m().shift ? edit_redo(e) : edit_undo(e);
      default: return;
    }
  }

  EditInputResult run() {
    // A modifier pressed alone must change nothing, or holding Shift between two arrow keys would
    // lose the goal column and close the undo run.
    if (is<key::Modifier>(k.key)) return {};
    const std::optional<float> goal = e.goal_x;
    e.goal_x.reset();
    edit_normalize(e);
    const Key& key = k.key;
    if (fixed_mask()) {
      // The caret of a fixed mask sits at the end, or everything is selected.
      if (e.anchor == e.caret) {
        e.anchor = e.caret = len();
      } else {
        e.anchor = 0;
        e.caret = len();
      }
      // Motions end here for a fixed mask: Shift selects everything, without it the caret goes to
      // the end.
      if (is<key::Left>(key) || is<key::Right>(key) || is<key::Up>(key) || is<key::Down>(key) ||
          is<key::Home>(key) || is<key::End>(key)) {
        e.anchor = m().shift ? 0 : len();
        e.caret = len();
        return {};
      }
    }
    // Typing and deletion leave the undo run open so that neighbouring edits can join. Other keys
    // close it, so text typed after a caret motion starts a new step.
    if (!is<key::Text>(key) && !is<key::Enter>(key) && !is<key::Backspace>(key) && !is<key::Delete>(key))
      edit_history_close_run(e);
    if (const auto* t = std::get_if<key::Text>(&key)) text(t->text.view());
    else if (is<key::Enter>(key)) enter();
    else if (is<key::Backspace>(key)) backspace();
    else if (is<key::Delete>(key)) del();
    else if (is<key::Left>(key)) horizontal(false);
    else if (is<key::Right>(key)) horizontal(true);
    else if (is<key::Up>(key)) vertical(false, goal);
    else if (is<key::Down>(key)) vertical(true, goal);
    else if (is<key::Home>(key)) home_end(false);
    else if (is<key::End>(key)) home_end(true);
    else if (is<key::Tab>(key)) tab();
    else if (is<key::Escape>(key)) out.pass_on = !e.composition;
    else if (const auto* c = std::get_if<key::Command>(&key)) command(c->character);
    // `out` is a member, so a plain return would not move it.
    return std::move(out);
  }
};

}  // namespace

EditInputResult edit_input(EditState& e, const KeyEvent& k, const ElementTextLayout* layout) {
  return Edit{e, k, layout, {}}.run();
}

}  // namespace zarn
