/*
 * Turns every text change into a consistent buffer. For a plain field, edit_replace_range settles
 * the range and the marks the new text takes, edit_replace_core splices text, blocks, soft breaks
 * and marks, and the snapshot taken beforehand goes to the history. The core ends in
 * edit_normalize, which restores the form the other functions count on: one block per line, sorted
 * soft breaks and selection ends on boundaries. A secure field is rebuilt whole through
 * edit_set_text and keeps no structure. The replace functions call neither edit_sanitize_input nor
 * edit_fit_inserted, so their callers decide on both.
 */
#include "zarn/src/edit/buffer.h"

#include <algorithm>

#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/edit/marks.h"
#include "zarn/src/edit/text_steps.h"

namespace zarn {
namespace {

// Bidi embeddings, overrides and isolates: pasted into a plain field they reorder what follows.
bool bidi_control(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// The bounds check matters because a secure field has no blocks at all; a line without an entry
// counts as not code.
bool code_line(const EditState& e, uint64_t line) {
  return line < e.blocks.size() && e.blocks[line].kind == EditBlockKind::CodeBlock;
}

// True also when there are no blocks. It decides whether edit_replace_core may just adjust the
// number of blocks.
bool plain_structure(const EditState& e) {
  return e.marks.empty() && e.soft_breaks.empty() &&
         std::all_of(e.blocks.begin(), e.blocks.end(),
                     [](const EditBlock& b) { return b.kind == EditBlockKind::Paragraph; });
}

}  // namespace

uint8_t edit_line_mode(const EditState& e) {
  if (e.line_mode != kLineDefault) return e.line_mode;
  return e.single_line ? kLineSingle : kLineDefault;
}

bool edit_masked(const EditState& e) { return e.secure && !e.reveal; }

// Either condition is enough: a field whose line mode was never set gets here only through
// mask_mode.
bool edit_fixed_mask(const EditState& e) {
  return edit_masked(e) && (edit_line_mode(e) == kLineMulti || e.mask_mode == kMaskFixed);
}

void edit_normalize(EditState& e) {
  const std::string_view t = e.text.view();
  e.anchor = edit_snap(t, e.anchor);
  e.caret = edit_snap(t, e.caret);
  // A secret carries no structure, so here the block list is empty instead of one entry per line.
  if (e.secure) {
    e.marks.clear();
    e.blocks.clear();
    e.soft_breaks.clear();
    e.typing_marks.reset();
    return;
  }
  const uint64_t n = edit_line_count(t);
  // Growing adds paragraphs and shrinking drops blocks from the end, so an edit in the middle must
  // already have moved the blocks to their new lines.
  e.blocks.resize(n);
  if (e.blocks_restricted)
    for (EditBlock& b : e.blocks)
      if ((e.allowed_blocks >> uint8_t(b.kind) & 1) == 0) b = EditBlock{};
  // edit_replace_core looks lines up here by binary search, which needs this order.
  std::sort(e.soft_breaks.begin(), e.soft_breaks.end());
  e.soft_breaks.erase(std::unique(e.soft_breaks.begin(), e.soft_breaks.end()), e.soft_breaks.end());
  std::erase_if(e.soft_breaks, [n](uint32_t l) { return l == 0 || l >= n; });
  marks_normalize(e);
  edit_sync_marks(e);
  if (e.typing_marks) {
    // Pending marks belong to one exact selection: moving either end, or its line becoming code,
    // drops them.
    const bool valid = e.anchor == e.typing_anchor && e.caret == e.typing_caret &&
                       !code_line(e, edit_count_newlines(t, e.anchor));
    if (!valid) {
      e.typing_marks.reset();
    } else if (e.marks_restricted) {
      std::erase_if(*e.typing_marks, [&](const EditMarkKind& k) { return !mark_allowed(e, k.tag); });
    }
  }
}

std::pair<uint64_t, uint64_t> edit_selection_range(const EditState& e) {
  const std::string_view t = e.text.view();
  const uint64_t a = edit_snap(t, e.anchor), c = edit_snap(t, e.caret);
  return {std::min(a, c), std::max(a, c)};
}

std::string_view edit_selected_slice(const EditState& e) {
  const auto [s, en] = edit_selection_range(e);
  return e.text.view().substr(s, en - s);
}

// kLineDefault acts as multi line for a plain field and as single line for a secure one. Where
// line breaks are kept, "\r\n" and a lone "\r" both become one "\n", since lines are counted by
// "\n" alone.
WipingString edit_sanitize_input(bool secure, uint8_t line_mode, std::string_view text) {
  WipingString out;
  out.reserve(text.size());
  const bool multi_plain = !secure && line_mode != kLineSingle;
  const bool multi_secure = secure && line_mode == kLineMulti;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = utf8_next(text, i);
    const std::string_view bytes = text.substr(at, i - at);
    if (multi_plain) {
      // Pasted controls would hide or reorder text: only TAB and line breaks of them stay.
      if (c == '\r') {
        out.push_back('\n');
        if (i < text.size() && text[i] == '\n') ++i;
      } else if (c == '\t' || c == '\n' || (printable(c) && !bidi_control(c))) {
        out.append(bytes);
      }
    } else if (multi_secure) {
      if (c == '\r') {
        out.push_back('\n');
        if (i < text.size() && text[i] == '\n') ++i;
      } else if (c == '\t' || c == '\n' || (printable(c) && c != 0x2028 && c != 0x2029)) {
        out.append(bytes);
      }
    } else if (printable(c) && c != 0x2028 && c != 0x2029) {
      out.append(bytes);
    }
  }
  return out;
}

// The ends may come in either order. The result is a view into `inserted` and is valid only as
// long as those bytes are.
std::string_view edit_fit_inserted(const EditState& e, uint64_t start, uint64_t end, std::string_view inserted) {
  const uint64_t size = e.text.size();
  // Bytes that survive the replacement. With 8190 bytes and [10, 20) replaced, 8180 are kept and
  // 12 fit.
  const uint64_t kept = size - std::min(std::max(start, end), size) + std::min(start, end);
  const uint64_t room = kept < kEditTextMaxBytes ? kEditTextMaxBytes - kept : 0;
  if (inserted.size() <= room) return inserted;
  size_t cut = static_cast<size_t>(room);
  while (cut > 0 && !utf8_boundary(inserted, cut)) --cut;
  // A key typed into a full field is simply not taken; anything larger is worth a line.
  size_t first = 0;
  (void)utf8_next(inserted, first);
  if (room > 0 || inserted.size() > first)
    log("a field holds at most " + std::to_string(kEditTextMaxBytes) + " bytes of text: " +
        std::to_string(inserted.size() - cut) + " bytes of what came in were left out");
  return inserted.substr(0, cut);
}

// A mark reaches text typed at its end but not at its start: with bold over [4, 9), an insertion
// at 9 is bold and one at 4 isn't. Pills never extend, and text at a line's start inherits
// nothing.
std::vector<EditMarkKind> edit_marks_at(const EditState& e, uint64_t p) {
  const std::string_view t = e.text.view();
  const uint64_t line = edit_count_newlines(t, p);
  if (code_line(e, line) || p == edit_text_line_range(t, line).first) return {};
  std::vector<EditMarkKind> out;
  for (const EditMark& m : e.marks) {
    if (m.kind.tag == EditMarkTag::Pill || !(m.start < p && p <= m.end)) continue;
    // One kind per tag: of two links that both reach p, the first in e.marks wins.
    if (std::any_of(out.begin(), out.end(), [&](const EditMarkKind& k) { return k.tag == m.kind.tag; })) continue;
    out.push_back(m.kind);
  }
  return out;
}

// At a caret, pending typing marks win over inherited ones. For a range, one single mark must
// cover all of it; two marks that cover it only together don't count.
std::vector<EditMarkKind> edit_active_marks(const EditState& e) {
  const auto [a, b] = edit_selection_range(e);
  if (a == b) {
    if (code_line(e, edit_count_newlines(e.text.view(), a))) return {};
    if (e.typing_marks && e.typing_anchor == e.anchor && e.typing_caret == e.caret) return *e.typing_marks;
    return edit_marks_at(e, a);
  }
  std::vector<EditMarkKind> out;
  for (const EditMark& m : e.marks)
    if (m.start <= a && m.end >= b && std::find(out.begin(), out.end(), m.kind) == out.end()) out.push_back(m.kind);
  return out;
}

std::pair<uint64_t, uint64_t> edit_line_range(const EditState& e, uint64_t line) {
  return edit_text_line_range(e.text.view(), line);
}

uint64_t edit_line_index_at(const EditState& e, uint64_t p) { return edit_count_newlines(e.text.view(), p); }

EditBlock edit_block_of_line(const EditState& e, uint64_t line) {
  return line < e.blocks.size() ? e.blocks[line] : EditBlock{};
}

EditState edit_state_snapshot(const EditState& e) {
  EditState copy = e;
  copy.history_mode = HistoryMode::Normal;
  copy.history_baseline.reset();
  return copy;
}

void edit_set_caret(EditState& e, uint64_t p) {
  e.anchor = e.caret = edit_snap(e.text.view(), p);
  edit_sync_marks(e);
  e.typing_marks.reset();
  e.upstream = false;
}

void edit_set_text(EditState& e, std::string_view text) {
  e.text = text;  // the old bytes are wiped as they go
  // No blocks for a secure field, matching what edit_normalize leaves.
  const uint64_t lines = e.secure ? 0 : edit_line_count(e.text.view());
  e.anchor = e.caret = e.text.size();
  e.marks.clear();
  e.blocks.assign(lines, EditBlock{});
  e.soft_breaks.clear();
  e.typing_marks.reset();
  e.composition.reset();
  e.changed = false;
  // A fresh object rather than a cleared one, because copies of the buffer may still share the old
  // history.
  e.history = std::make_shared<EditHistory>();
  // A suspended history stays suspended, but its baseline must describe the text just loaded. A
  // secure field gets none, so no snapshot of the secret is made.
  if (e.history_mode != HistoryMode::Normal) {
    if (e.secure) {
      e.history_mode = HistoryMode::Suspended;
      e.history_baseline.reset();
    } else {
      e.history_mode = HistoryMode::SuspendedWithBaseline;
      EditSnapshot s;
      s.text = std::make_shared<const WipingString>(e.text);
      s.anchor = e.anchor;
      s.caret = e.caret;
      s.blocks = e.blocks;
      e.history_baseline = std::make_shared<const EditSnapshot>(std::move(s));
    }
  }
}

// Needs start <= end within the text, both on character boundaries; it doesn't check. L and N are
// the lines holding start and end, and k is the number of lines added.
void edit_replace_core(EditState& e, uint64_t start, uint64_t end, std::string_view inserted,
                       const std::vector<EditMarkKind>& typing, uint8_t block, uint8_t level, bool soft) {
  e.goal_x.reset();
  e.upstream = false;
  const std::string_view t = e.text.view();
  const uint64_t new_caret = start + inserted.size();
  const uint64_t L = edit_count_newlines(t, start);
  const uint64_t N = L + edit_count_newlines(t.substr(start, end - start), end - start);
  const uint64_t k = uint64_t(std::count(inserted.begin(), inserted.end(), '\n'));
  // When all lines are plain paragraphs, only their number matters: five blocks, a range spanning
  // two line breaks and one inserted break give 5 + 1 - 2 = 4.
  if (plain_structure(e) && typing.empty() && !soft && (block == 0 || block == kInheritBlock)) {
    const int64_t lines = int64_t(e.blocks.size()) + int64_t(k) - int64_t(N - L);
    WipingString next;
    next.reserve(t.size() - (end - start) + inserted.size());
    next.append(t.substr(0, start));
    next.append(inserted);
    next.append(t.substr(end));
    e.text = std::move(next);
    e.blocks.resize(size_t(std::max<int64_t>(lines, 0)));
  } else {
    const auto [Ls, Le] = edit_text_line_range(t, L);
    const uint64_t Ns = edit_text_line_range(t, N).first;
    auto is_soft = [&](uint64_t l) {
      return std::binary_search(e.soft_breaks.begin(), e.soft_breaks.end(), uint32_t(l));
    };
    // Deleting an empty line that stands before a block keeps that block.
    const bool takes_next = L < N && Ls == Le && start == Ls && end == Ns;
    const EditBlock surviving = edit_block_of_line(e, takes_next ? N : L);
    const bool surviving_soft = L != 0 && is_soft(takes_next ? N : L);
    // The erase below reaches entry N, which must exist.
    if (e.blocks.size() < N + 1) e.blocks.resize(N + 1);
    e.blocks.erase(e.blocks.begin() + std::ptrdiff_t(L + 1), e.blocks.begin() + std::ptrdiff_t(N + 1));
    e.blocks[L] = surviving;
    EditBlock added{EditBlockKind(block), level};
    // Inherited lines continue only a code block: breaks pasted into a bullet start paragraphs.
    if (block == kInheritBlock)
      added = EditBlock{surviving.kind == EditBlockKind::CodeBlock ? EditBlockKind::CodeBlock : EditBlockKind::Paragraph, 0};
    e.blocks.insert(e.blocks.begin() + std::ptrdiff_t(L + 1), size_t(k), added);
    std::vector<uint32_t> breaks;
    for (uint32_t b : e.soft_breaks) {
      if (b < L) breaks.push_back(b);
      else if (b > N) breaks.push_back(uint32_t(b - (N - L) + k));
    }
    if (surviving_soft) breaks.push_back(uint32_t(L));
    if (soft)
      for (uint64_t i = 1; i <= k; ++i) breaks.push_back(uint32_t(L + i));
    e.soft_breaks = std::move(breaks);
    e.marks = marks_adjust_for_replace(e.marks, start, end, inserted, typing);
    WipingString next;
    next.reserve(t.size() - (end - start) + inserted.size());
    next.append(t.substr(0, start));
    next.append(inserted);
    next.append(t.substr(end));
    e.text = std::move(next);
  }
  // Set before edit_normalize, which snaps both ends against the new text.
  e.anchor = e.caret = new_caret;
  e.composition.reset();
  edit_normalize(e);
  e.changed = true;
}

// A plain field treats a reversed or off-boundary range as fatal; a secure one snaps it instead.
void edit_replace_range(EditState& e, uint64_t start, uint64_t end, std::string_view inserted, EditGroup group) {
  if (e.secure) {
    // A secret is never edited in place: the whole text is rebuilt and the old bytes wiped.
    const std::string_view t = e.text.view();
    start = edit_snap(t, start);
    end = std::max(start, edit_snap(t, end));
    // Under a fixed mask the first edit after a load replaces everything: typing "x" over a loaded
    // "abc" gives "x". After that `changed` is set, and a following "y" gives "xy".
    if (edit_fixed_mask(e) && !t.empty() && !e.changed) {
      start = 0;
      end = t.size();
    }
    WipingString next;
    next.append(t.substr(0, start));
    next.append(inserted);
    next.append(t.substr(end));
    edit_set_text(e, next.view());
    // edit_set_text left the caret at the end and cleared `changed`, so both are set after it.
    e.anchor = e.caret = start + inserted.size();
    e.changed = true;
    return;
  }
  edit_normalize(e);
  const std::string_view t = e.text.view();
  // Pills are replaced whole or not at all. With a pill over [4, 10), inserting at 6 moves to 10,
  // and the range [6, 12) widens to [4, 12).
  for (const EditMark& m : e.marks) {
    if (m.kind.tag != EditMarkTag::Pill) continue;
    if (start == end && m.start < start && start < m.end) {
      start = end = m.end;
      break;
    }
    if (m.start < start && start < m.end) start = m.start;
    if (m.start < end && end < m.end) end = m.end;
  }
  // Comes before the early return below, so a discrete replacement closes the run even if the text
  // stays equal.
  if (group == EditGroup::Discrete) edit_history_close_run(e);
  if (start > end || end > t.size() || !utf8_boundary(t, start) || !utf8_boundary(t, end))
    fatal("edit range off the text's character boundaries");
  const bool pill_over = std::any_of(e.marks.begin(), e.marks.end(), [&](const EditMark& m) {
    return m.kind.tag == EditMarkTag::Pill && m.start < end && start < m.end;
  });
  // Equal text leaves marks, blocks and history alone and only moves the caret. Pending typing
  // marks rule this out, since they can restyle the same text.
  if (t.substr(start, end - start) == inserted && !e.typing_marks && !pill_over) {
    e.anchor = e.caret = start + inserted.size();
    e.composition.reset();
    e.changed = true;
    return;
  }
  // Has to be taken before the core changes anything.
  std::optional<EditSnapshot> before = edit_history_snapshot(e);
  std::vector<EditMarkKind> typing;
  if (inserted.empty()) {
    e.typing_marks.reset();
  } else if (e.typing_marks && e.anchor == e.typing_anchor && e.caret == e.typing_caret) {
    typing = std::move(*e.typing_marks);
    e.typing_marks.reset();
  } else {
    e.typing_marks.reset();
    // Replaced text passes on the marks over its first character, so replacing [4, 6) of a bold
    // [4, 9) stays bold, though a bare caret at 4 would not be.
    if (start < end) {
      if (!code_line(e, edit_count_newlines(t, start)))
        for (const EditMark& m : e.marks)
          if (m.start <= start && start < m.end) typing.push_back(m.kind);
    } else {
      typing = edit_marks_at(e, start);
    }
  }
  edit_replace_core(e, start, end, inserted, typing, kInheritBlock, 0, false);
  edit_history_record(e, std::move(before), group);
}

void edit_replace_selection(EditState& e, std::string_view inserted) {
  const auto [s, en] = edit_selection_range(e);
  edit_replace_range(e, s, en, inserted, EditGroup::Discrete);
}

}  // namespace zarn
