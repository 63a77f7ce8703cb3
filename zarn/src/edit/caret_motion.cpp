/*
 * Computes where word and line steps land and places the caret. The word and line functions only
 * return offsets; edit_set_caret_extend and edit_move_caret change the selection and drop pending
 * typing marks. In a masked field, word and line steps go straight to the ends of the text, so the
 * stops don't show where its spaces or breaks are.
 */
#include "zarn/src/edit/caret_motion.h"

#include <cmath>

#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/marks.h"
#include "zarn/src/edit/text_steps.h"
#include "zarn/src/text/paragraph_geometry.h"

namespace zarn {
namespace {

const EditMark* pill_starting_at(const EditState& e, uint64_t p) {
  for (const EditMark& m : e.marks)
    if (m.kind.tag == EditMarkTag::Pill && m.start == p) return &m;
  return nullptr;
}

const EditMark* pill_ending_at(const EditState& e, uint64_t p) {
  for (const EditMark& m : e.marks)
    if (m.kind.tag == EditMarkTag::Pill && m.end == p) return &m;
  return nullptr;
}

}  // namespace

// Passes the rest of the word and the spaces after it: in "ab  cd", 0 leads to 4.
uint64_t edit_next_word_end(const EditState& e, uint64_t p) {
  const std::string_view t = e.text.view();
  if (edit_masked(e)) return t.size();
  p = edit_snap(t, p);
  const EditMark* inside = nullptr;
  for (const EditMark& m : e.marks)
    if (m.kind.tag == EditMarkTag::Pill && m.start <= p && p < m.end) inside = &m;
  if (inside) {
    p = inside->end;
  } else {
    while (p < t.size() && !edit_ascii_space(t[p])) {
      p = edit_grapheme_next(t, p);
      // A pill touching the word ends the step, so it gets a step of its own.
      if (pill_starting_at(e, p)) break;
    }
  }
  while (p < t.size() && edit_ascii_space(t[p])) ++p;
  return p;
}

uint64_t edit_prev_word_start(const EditState& e, uint64_t p) {
  const std::string_view t = e.text.view();
  if (edit_masked(e)) return 0;
  p = edit_snap(t, p);
  for (const EditMark& m : e.marks)
    if (m.kind.tag == EditMarkTag::Pill && m.start < p && p <= m.end) return m.start;
  while (p > 0 && edit_ascii_space(t[p - 1])) {
    --p;
    // Tested before the next byte is read, as a pill's own text may hold spaces.
    if (const EditMark* pill = pill_ending_at(e, p)) return pill->start;
  }
  if (const EditMark* pill = pill_ending_at(e, p)) return pill->start;
  while (p > 0 && !edit_ascii_space(t[p - 1])) {
    p = edit_grapheme_prev(t, p);
    if (pill_ending_at(e, p)) break;
  }
  return p;
}

void edit_set_caret_extend(EditState& e, uint64_t p, bool extend) {
  p = edit_snap(e.text.view(), p);
  // Compares with the old caret, so it must precede the assignment. For a pill over [4, 10), going
  // from 3 to 5 lands on 10, and from 10 to 9 on 4.
  if (const EditMark* pill = pill_strictly_containing(e, p)) p = e.caret < p ? pill->end : pill->start;
  e.caret = p;
  if (!extend) e.anchor = p;
  edit_sync_marks(e);
  e.typing_marks.reset();
  e.upstream = false;
}

void edit_move_caret(EditState& e, uint64_t target, bool upstream, bool extend, bool rightward,
                     const ElementTextLayout* layout) {
  if (extend || e.anchor == e.caret) {
    edit_set_caret_extend(e, target, extend);
    // The side belongs to the requested offset, so it is dropped if a pill or snapping moved the
    // caret elsewhere.
    if (e.caret == target) e.upstream = upstream;
    e.typing_marks.reset();
    return;
  }
  const auto [s, en] = edit_selection_range(e);
  bool to_end = rightward;
  if (layout && !edit_masked(e)) {
    // The selection collapses to the end that lies the way the key points on screen.
    const text_engine::CaretRect a = paragraphs_caret_rect(*layout, s, false, 0);
    const text_engine::CaretRect b = paragraphs_caret_rect(*layout, en, true, 0);
    // On one row the drawn positions decide: if the end lies left of the start, a rightward key
    // picks the start. Across rows the paragraph's direction decides.
    if (std::fabs(a.y0 - b.y0) < 1) {
      to_end = (b.x0 >= a.x0) == rightward;
    } else {
      to_end = paragraphs_rtl_at(*layout, s) != rightward;
    }
  }
  e.anchor = e.caret = to_end ? en : s;
  e.upstream = false;
  e.typing_marks.reset();
}

uint64_t edit_line_edge(const EditState& e, bool to_end) {
  const std::string_view t = e.text.view();
  if (edit_masked(e)) return to_end ? t.size() : 0;
  const uint64_t c = edit_snap(t, e.caret);
  if (to_end) {
    const size_t nl = t.find('\n', c);
    return nl == std::string_view::npos ? t.size() : nl;
  }
  // At 0, c - 1 would wrap around.
  const size_t nl = c == 0 ? std::string_view::npos : t.rfind('\n', c - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

}  // namespace zarn
