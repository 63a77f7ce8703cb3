/*
 * Puts whole pieces of text into a field in place of the selection. Plain text is sanitized and
 * cut to what fits. HTML is first parsed into a second EditState, whose formatting is used only if
 * the field and the target line allow it and the text fits whole; otherwise edit_insert_command
 * takes over. The rich_ functions write text, blocks and marks without touching the history, so
 * their caller takes the snapshot before them and normalizes and records after.
 */
#include "zarn/src/edit/insertion.h"

#include <algorithm>
#include <vector>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/history.h"
#include "zarn/src/edit/html_paste.h"
#include "zarn/src/edit/marks.h"
#include "zarn/src/edit/text_steps.h"

namespace zarn {
namespace {

// Tells whether plain text would lose something. Line breaks alone do not count, nor do block
// kinds when the text is empty.
bool formatted(const EditState& doc) {
  if (!doc.marks.empty()) return true;
  return !doc.text.empty() && std::any_of(doc.blocks.begin(), doc.blocks.end(), [](const EditBlock& b) {
    return b.kind != EditBlockKind::Paragraph;
  });
}

// Offsets and line indices in `doc` start at 0, so bytes shift by `a` and lines by `line`: pasted
// at 10, a mark over 2 to 5 lands on 12 to 15.
void rich_multi_line(EditState& e, const EditState& doc, uint64_t a, uint64_t b) {
  // Deleted first, so that the line examined below is the one the text lands on. Selecting all of
  // a line's text therefore counts as pasting into an empty line.
  if (a < b) edit_replace_core(e, a, b, "", {}, kInheritBlock, 0, false);
  const uint64_t line = edit_line_index_at(e, a);
  const auto [s, en] = edit_line_range(e, line);
  const bool paragraph = edit_block_of_line(e, line).kind == EditBlockKind::Paragraph;
  const bool was_empty = s == en;
  edit_replace_core(e, a, a, doc.text.view(), {}, kInheritBlock, 0, false);
  const size_t doc_lines = doc.blocks.size();
  if (doc_lines == 1) {
    // A single pasted line brings its kind only to an empty paragraph; in existing text it stays
    // inline.
    if (paragraph && was_empty && doc.blocks[0].kind != EditBlockKind::Paragraph && line < e.blocks.size())
      e.blocks[line] = doc.blocks[0];
  } else {
    // The first line takes the pasted kind only at the start of a paragraph, while a list item,
    // quote or other block keeps its own. The lines after it take the pasted kinds.
    if (paragraph && (a == s || was_empty) && line < e.blocks.size()) e.blocks[line] = doc.blocks[0];
    for (size_t i = 1; i < doc_lines && line + i < e.blocks.size(); ++i) e.blocks[line + i] = doc.blocks[i];
  }
  for (uint32_t sb : doc.soft_breaks)
    if (sb != 0) e.soft_breaks.push_back(uint32_t(line + sb));
  for (const EditMark& m : doc.marks) e.marks.push_back({m.kind, m.start + a, m.end + a});
}

void rich_single_line(EditState& e, const EditState& doc, uint64_t a, uint64_t b) {
  const std::string_view t = doc.text.view();
  std::string flat;
  // Maps each byte offset in the document to its offset in `flat`, so marks can follow the text.
  // For "a\n\nb", flat is "a b" and offsets 0 to 4 map to 0, 1, 2, 2, 3.
  std::vector<uint64_t> at(t.size() + 1, 0);
  for (size_t i = 0; i < t.size();) {
    const size_t start = i;
    const char32_t c = utf8_next(t, i);
    for (size_t j = start; j < i; ++j) at[j] = flat.size();
    if (c == '\n') {
      if (!flat.empty() && flat.back() != ' ') flat.push_back(' ');
    } else if (!(c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)) {
      flat.append(t.substr(start, i - start));
    }
  }
  // One entry past the last byte, because a mark may end at the text's size.
  at[t.size()] = flat.size();
  edit_replace_core(e, a, b, flat, {}, kInheritBlock, 0, false);
  for (const EditMark& m : doc.marks) {
    const uint64_t s = at[std::min<uint64_t>(m.start, t.size())] + a;
    const uint64_t en = at[std::min<uint64_t>(m.end, t.size())] + a;
    if (s < en) e.marks.push_back({m.kind, s, en});
  }
}

}  // namespace

void edit_paste_text(EditState& e, std::string_view text) {
  const WipingString s = edit_sanitize_input(e.secure, edit_line_mode(e), text);
  if (s.empty()) return;
  const auto [a, b] = edit_selection_range(e);
  const std::string_view fits = edit_fit_inserted(e, a, b, s.view());
  if (fits.empty()) return;
  const bool breaks = fits.find_first_of("\r\n") != std::string_view::npos;
  edit_replace_range(e, a, b, fits, breaks ? EditGroup::LineBreak : EditGroup::Typing);
}

void edit_insert_command(EditState& e, std::string_view text) {
  // Same rule as for keys: a bare caret goes to the end, a selection grows to the whole text. The
  // anchor is set first because its test needs the old caret.
  if (edit_fixed_mask(e)) {
    const uint64_t n = e.text.size();
    e.anchor = e.anchor == e.caret ? n : 0;
    e.caret = n;
  }
  const WipingString s = edit_sanitize_input(e.secure, edit_line_mode(e), text);
  const auto [a, b] = edit_selection_range(e);
  // Unlike edit_paste_text, this goes ahead when nothing is left to insert, and so clears the
  // selection.
  edit_replace_range(e, a, b, edit_fit_inserted(e, a, b, s.view()), EditGroup::Discrete);
}

void edit_input_text(EditState& e, std::string_view html, std::string_view plain, bool allow_pills) {
  if (e.secure || trim_white_space(html).empty()) return edit_insert_command(e, plain);
  EditState doc = edit_paste_html(html);
  if (!allow_pills) std::erase_if(doc.marks, [](const EditMark& m) { return m.kind.tag == EditMarkTag::Pill; });
  // The document takes on the field's limits before normalizing, so that formatted() judges only
  // what the field accepts.
  doc.marks_restricted = e.marks_restricted;
  doc.allowed_marks = e.allowed_marks;
  doc.blocks_restricted = e.blocks_restricted;
  doc.allowed_blocks = e.allowed_blocks;
  edit_normalize(doc);
  // With a plain alternative the HTML must add formatting to be used; without one, a rich field is
  // enough.
  const bool rich = plain.empty() ? e.rich : formatted(doc) && e.rich;
  if (!rich) return edit_insert_command(e, plain.empty() ? doc.text.view() : plain);
  edit_normalize(e);
  const bool single = edit_line_mode(e) == kLineSingle;
  const auto [a, b] = edit_selection_range(e);
  if (!single && edit_block_of_line(e, edit_line_index_at(e, a)).kind == EditBlockKind::CodeBlock)
    return edit_insert_command(e, plain.empty() ? doc.text.view() : plain);
  // Formatting that does not fit whole comes in as plain text, cut to what fits.
  if (edit_fit_inserted(e, a, b, doc.text.view()).size() < doc.text.size())
    return edit_insert_command(e, plain.empty() ? doc.text.view() : plain);
  // The run is closed and the snapshot taken before any text changes, which keeps the paste apart
  // from earlier typing.
  edit_history_close_run(e);
  std::optional<EditSnapshot> before = edit_history_snapshot(e);
  if (single) {
    rich_single_line(e, doc, a, b);
    e.typing_marks.reset();
    marks_normalize(e);
  } else {
    rich_multi_line(e, doc, a, b);
    e.typing_marks.reset();
    edit_normalize(e);
  }
  edit_history_record(e, std::move(before), EditGroup::Discrete);
}

}  // namespace zarn
