/*
 * Turns byte positions into places on screen and back, for carets, hit tests and caret moves.
 * Lookup by byte runs from line to line item to atom, and a cursor is snapped to the start of the
 * atom found. Geometry and moves both go through visual_clusters, which names the atoms left and
 * right of a cursor; a move then steps over one of them. Points take the other path: a line is
 * picked by y, placed_line_atoms lays it out from left to right, and the half of the atom that was
 * hit decides the side. The layout is read but not changed, and an atom view points back to it, so
 * the layout has to outlive the views.
 */
#include "text_engine/src/line/cursor.h"

#include <algorithm>
#include <cmath>

#include "text_engine/src/utf8.h"
#include "zarn-base/src/log.h"

namespace text_engine {

namespace {

// At these breaks the end of one line and the start of the next share a byte index, so the moves
// need an extra stop there that flips the affinity.
bool soft_end(BreakReason r) { return r == BreakReason::Wrap || r == BreakReason::Forced; }

// The atom's index in its item's visual list.
size_t visual_position(const std::vector<AtomView>& atoms, const AtomView& a) {
  // Atoms are matched by first character because the list was just rebuilt and its elements are
  // not the same objects as the caller's view.
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (atoms[i].first_char == a.first_char) return i;
  }
  zarn::fatal("an atom outside its line item");
}

// When this is false, callers rebuild the item's atoms with item_atoms and search them instead of
// stepping by index.
bool kept(const AtomView& a) { return a.layout->atoms_ready && a.index < a.layout->atoms.size(); }

// Gives the visually first atom of an item, or the visually last one with `last` set. An item
// without atoms gives nothing, and callers go on to the next item.
std::optional<AtomView> first_in(const TextLayout& l, uint32_t line, uint64_t item, bool last) {
  if (l.atoms_ready) {
    const LineItem& li = l.line_items[item];
    if (li.atom_start >= li.atom_end) return std::nullopt;
    return atom_view(l, last ? li.atom_end - 1 : li.atom_start);
  }
  std::vector<AtomView> atoms = item_atoms(l, line, item);
  if (atoms.empty()) return std::nullopt;
  return last ? atoms.back() : atoms.front();
}

// The atom of an item that holds a byte: a binary search over the kept atoms, which run in
// text order (backwards in a right-to-left item).
std::optional<AtomView> atom_holding(const TextLayout& l, uint32_t line, uint64_t item, uint64_t index) {
  // Without the kept list the item's atoms are rebuilt and scanned one by one, which needs no
  // assumption about their direction.
  if (!l.atoms_ready) {
    for (const AtomView& a : item_atoms(l, line, item)) {
      if (a.byte_start <= index && index < a.byte_end) return a;
    }
    return std::nullopt;
  }
  const LineItem& li = l.line_items[item];
  const bool rtl = li.level & 1;
  uint64_t lo = li.atom_start, hi = li.atom_end;  // the first atom past the byte, in text order
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    // Left to right, the search finds the first atom that starts past the byte. Right to left,
    // starts fall along the list, so the test is inverted and it finds the first atom that does
    // not start past it.
    const bool past = l.atoms[mid].byte_start > index;
    if (past != rtl) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  // With starts 0, 1, 3 and byte 2, lo ends at the atom starting at 3 and the holder is one before
  // it. In the reversed list 3, 1, 0, lo ends on the atom starting at 1, which is the holder
  // itself.
  const uint64_t at = rtl ? lo : lo - 1;
  // Rejects a byte before the item's first atom in text order. Left to right this must come before
  // `at` is used, since lo - 1 may then lie outside the item or wrap around.
  if (rtl ? at >= li.atom_end : lo == li.atom_start) return std::nullopt;
  const AtomRecord& a = l.atoms[at];
  // The search only compares starts, so the end is checked here in case the byte falls between
  // atoms.
  if (a.byte_start <= index && index < a.byte_end) return atom_view(l, at);
  return std::nullopt;
}

// The visually last atom of its line.
bool last_of_line(const AtomView& a) {
  const TextLayout& l = *a.layout;
  const LineRecord& line = l.lines[a.line];
  // Items are in visual order, so the walk goes from the right edge and passes over boxes and
  // items without atoms. The first atom it meets decides the answer.
  for (uint64_t i = line.item_end; i-- > line.item_start;) {
    if (l.line_items[i].kind != 0) continue;
    std::optional<AtomView> last = first_in(l, a.line, i, true);
    if (!last) continue;
    return i == a.item && last->first_char == a.first_char;
  }
  return false;
}

// A caret covers the line box and any ink that reaches beyond it, hence the smaller top here and
// the larger bottom below.
double line_y0(const LineRecord& line) { return std::fmin(line.top, line.ink_top); }
double line_y1(const LineRecord& line) { return std::fmax(line.bottom, line.ink_bottom); }

bool begins_word(const TextLayout& l, const AtomView& a) { return l.data.chars[a.first_char].bits & 8; }
bool is_space(const AtomView& a) { return a.space_kind() == 1 || a.space_kind() == 2; }

uint32_t line_at_y(const TextLayout& l, double y) {
  auto it = std::upper_bound(l.lines.begin(), l.lines.end(), y,
                             [](double v, const LineRecord& line) { return v < line.top; });
  size_t i = it == l.lines.begin() ? 0 : size_t(it - l.lines.begin()) - 1;
  if (y >= l.lines[i].bottom && i + 1 < l.lines.size()) ++i;
  return uint32_t(i);
}

}  // namespace

std::vector<PlacedAtom> placed_line_atoms(const TextLayout& l, uint32_t line_index) {
  std::vector<PlacedAtom> out;
  const LineRecord& line = l.lines.at(line_index);
  // The pen starts at the line's content start, so the x values produced are absolute; atom_x
  // subtracts this same sum again.
  float x = line.start_x + line.offset;
  for (uint64_t i = line.item_start; i < line.item_end; ++i) {
    const LineItem& li = l.line_items[i];
    if (li.kind == 1) {
      const InlineBox& box = l.boxes.at(li.index);
      PlacedAtom p;
      p.box = li.index;
      p.x = x;
      p.width = box.width;
      out.push_back(p);
      // A box with another flow value is listed at the current x but does not push what follows
      // it.
      if (box.flow == 0) x += box.width;
      continue;
    }
    for (const AtomView& a : item_atoms(l, line_index, i)) {
      PlacedAtom p;
      p.atom = a;
      p.x = x;
      // The spacing belongs to the atom's width, so the next atom starts after it and a hit in the
      // spacing counts for this atom.
      p.width = a.advance + atom_spacing(a);
      x += p.width;
      out.push_back(p);
    }
  }
  return out;
}

std::optional<AtomView> cluster_at_byte_index(const TextLayout& l, uint64_t index) {
  if (l.lines.empty()) return std::nullopt;
  // The binary search needs lines ordered by text_start, which commit_line keeps up even for lines
  // without text.
  auto it = std::upper_bound(l.lines.begin(), l.lines.end(), index,
                             [](uint64_t v, const LineRecord& line) { return v < line.text_start; });
  if (it == l.lines.begin()) return std::nullopt;
  const uint32_t line_index = uint32_t(it - l.lines.begin()) - 1;
  const LineRecord& line = l.lines[line_index];
  // Ends are exclusive: with lines covering 0 to 5 and 5 to 9, byte 5 is on the second line and
  // byte 9 has no atom. A cursor at the text's end therefore finds nothing here.
  if (index >= line.text_end) return std::nullopt;
  if (index > 0xffffffffull) return std::nullopt;
  // Items stand in visual order, so their byte ranges need not rise and each one is tested until
  // one contains the byte.
  for (uint64_t i = line.item_start; i < line.item_end; ++i) {
    const LineItem& li = l.line_items[i];
    if (li.kind != 0 || index < li.text_start || index >= li.text_end) continue;
    return atom_holding(l, line_index, i, index);
  }
  return std::nullopt;
}

TextCursor cursor_from_byte_index(const TextLayout& l, uint64_t index, bool upstream) {
  std::optional<AtomView> a = cluster_at_byte_index(l, index);
  // An index without an atom becomes the end of the text, leaning on the atom before it.
  if (!a) return TextCursor{l.text_len, true};
  // An index inside an atom goes back to its start: byte 4 in an atom covering 3 to 6 gives 3. At
  // 0 there is no earlier atom to lean on, so the affinity is dropped.
  return TextCursor{a->byte_start, upstream && a->byte_start != 0};
}

std::optional<AtomView> next_visual_atom(const AtomView& a) {
  const TextLayout& l = *a.layout;
  if (kept(a)) {
    if (a.index + 1 < l.line_items[a.item].atom_end) return atom_view(l, a.index + 1);
  } else {
    std::vector<AtomView> atoms = item_atoms(l, a.line, a.item);
    const size_t p = visual_position(atoms, a);
    if (p + 1 < atoms.size()) return atoms[p + 1];
  }
  uint64_t item = a.item + 1;
  for (uint32_t line = a.line; line < l.lines.size(); ++line) {
    // Item indices count through the whole layout. On the atom's own line the scan starts just
    // after its item; on later lines `item` is 0 and the line's own start wins.
    for (uint64_t i = std::max(item, l.lines[line].item_start); i < l.lines[line].item_end; ++i) {
      if (l.line_items[i].kind != 0) continue;
      if (auto f = first_in(l, line, i, false)) return f;
    }
    item = 0;
  }
  return std::nullopt;
}

std::optional<AtomView> previous_visual_atom(const AtomView& a) {
  const TextLayout& l = *a.layout;
  if (kept(a)) {
    if (a.index > l.line_items[a.item].atom_start) return atom_view(l, a.index - 1);
  } else {
    std::vector<AtomView> atoms = item_atoms(l, a.line, a.item);
    const size_t p = visual_position(atoms, a);
    if (p > 0) return atoms[p - 1];
  }
  for (int64_t line = a.line; line >= 0; --line) {
    const LineRecord& rec = l.lines[size_t(line)];
    uint64_t end = line == int64_t(a.line) ? a.item : rec.item_end;
    for (uint64_t i = end; i-- > rec.item_start;) {
      if (l.line_items[i].kind != 0) continue;
      if (auto f = first_in(l, uint32_t(line), i, true)) return f;
    }
  }
  return std::nullopt;
}

VisualClusters visual_clusters(const TextLayout& l, TextCursor c) {
  VisualClusters v;
  // An upstream cursor sits at the end of the atom before it. That end is the right edge of a
  // left-to-right atom, which is thus on the cursor's left, and the left edge of a right-to-left
  // one.
  if (c.upstream && c.index > 0) {
    if (auto a = cluster_at_byte_index(l, c.index - 1)) {
      if (!a->rtl()) {
        v.left = a;
        v.right = next_visual_atom(*a);
      } else {
        v.right = a;
        v.left = previous_visual_atom(*a);
      }
      return v;
    }
  }
  // A downstream cursor sits at the start of the atom at its index, so the sides are the reverse
  // of the upstream case.
  if (auto a = cluster_at_byte_index(l, c.index)) {
    if (!a->rtl()) {
      v.right = a;
      v.left = previous_visual_atom(*a);
    } else {
      v.left = a;
      v.right = next_visual_atom(*a);
    }
    return v;
  }
  // At the end of the text no atom starts at the index, so the atom before it is the one neighbour
  // reported.
  if (c.index > 0) {
    if (auto a = cluster_at_byte_index(l, c.index - 1)) {
      if (!a->rtl()) {
        v.left = a;
      } else {
        v.right = a;
      }
    }
  }
  return v;
}

AtomX atom_x(const AtomView& a) {
  const LineRecord& line = a.layout->lines[a.line];
  // The whole line is placed again on each call, so the cost grows with the line's length.
  for (const PlacedAtom& p : placed_line_atoms(*a.layout, a.line)) {
    if (p.atom && p.atom->item == a.item && p.atom->first_char == a.first_char) {
      return AtomX{true, double(p.x) - double(line.start_x + line.offset)};
    }
  }
  return AtomX{};
}

CaretRect cluster_rect(const AtomView& a, bool after, double width) {
  const LineRecord& line = a.layout->lines[a.line];
  const AtomX ax = atom_x(a);
  CaretRect r;
  // The x is relative to the line's content start; cursor_geometry adds that start afterwards.
  r.x0 = ax.found ? ax.x : 0.0;
  if (after) r.x0 += double(a.advance) + double(atom_spacing(a));
  r.x1 = r.x0 + width;
  r.y0 = line_y0(line);
  r.y1 = line_y1(line);
  return r;
}

TextCursor cursor_move_right(const TextLayout& l, TextCursor c) {
  const VisualClusters v = visual_clusters(l, c);
  if (!v.right) return c;
  const AtomView& r = *v.right;
  // At a soft break the first press only changes sides. With a left-to-right wrap at byte 5, the
  // cursor 5 upstream at the line's end becomes 5 downstream at the next line's start, and the
  // next press passes the atom there.
  if (v.left && v.left->line != r.line && last_of_line(*v.left) && soft_end(l.lines[v.left->line].break_reason)) {
    const bool l_rtl = v.left->rtl();
    if ((!l_rtl && c.upstream) || (l_rtl && !c.upstream)) {
      return cursor_from_byte_index(l, r.rtl() ? r.byte_end : r.byte_start, !c.upstream);
    }
  }
  // Passing a left-to-right atom lands on its end and leans back on it; passing a right-to-left
  // one to the right lands on its start.
  if (!r.rtl()) return cursor_from_byte_index(l, r.byte_end, true);
  return cursor_from_byte_index(l, r.byte_start, false);
}

TextCursor cursor_move_left(const TextLayout& l, TextCursor c) {
  const VisualClusters v = visual_clusters(l, c);
  if (!v.left) return c;
  const AtomView& a = *v.left;
  // The mirror of the soft-break stop in cursor_move_right: 5 downstream at a line's start becomes
  // 5 upstream at the end of the line above before any atom is passed.
  if (v.right && v.right->line != a.line && last_of_line(a) && soft_end(l.lines[a.line].break_reason)) {
    const uint64_t at = v.right->rtl() ? v.right->byte_end : v.right->byte_start;
    if (a.rtl() && c.upstream) return cursor_from_byte_index(l, at, false);
    if (!a.rtl() && !c.upstream) return cursor_from_byte_index(l, at, true);
  }
  if (a.rtl()) return cursor_from_byte_index(l, a.byte_end, true);
  return cursor_from_byte_index(l, a.byte_start, false);
}

TextCursor caret_move(const TextLayout& l, TextCursor c, CaretMotion motion, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    const bool left = motion == CaretMotion::Left || motion == CaretMotion::WordLeft;
    auto step = [&](TextCursor from) { return left ? cursor_move_left(l, from) : cursor_move_right(l, from); };
    TextCursor next = step(c);
    // A step that changes nothing means the edge was reached, so the remaining count is dropped.
    if (next == c) break;
    if (motion == CaretMotion::WordLeft || motion == CaretMotion::WordRight) {
      // A word stop, judged in text order so that it holds in both directions: moving toward
      // the text's end stops after a word, moving toward its start stops at a word's start.
      // Visual steps across direction changes can circle without meeting a stop: after more
      // steps than the text has positions, the move is one atom.
      const TextCursor first = next;
      for (uint64_t steps = 0;; ++steps) {
        // Each index can be held with two affinities, hence the factor 2: a text of 4 bytes allows
        // 10 distinct cursors.
        if (steps > 2 * (l.text_len + 1)) {
          next = first;
          break;
        }
        const std::optional<AtomView> after = cluster_at_byte_index(l, next.index);
        if (!after) break;
        // Judged against where this word move began, not against the previous step.
        const bool forward = next.index > c.index;
        bool stop;
        if (forward) {
          const std::optional<AtomView> before =
              next.index > 0 ? cluster_at_byte_index(l, next.index - 1) : std::nullopt;
          // The atom after the cursor must carry the word bit and the one before must not be a
          // space. In "ab cd", index 3 is refused because a space precedes it.
          stop = begins_word(l, *after) && !(before && is_space(*before));
        } else {
          // Toward the start, a space that carries the word bit is passed over, so the stop falls
          // on the first atom of the word itself.
          stop = begins_word(l, *after) && !is_space(*after);
        }
        if (stop) break;
        const TextCursor again = step(next);
        if (again == next) break;
        next = again;
      }
    }
    c = next;
  }
  return c;
}

CaretRect cursor_geometry(const TextLayout& l, TextCursor c, double width) {
  CaretRect r;
  if (l.lines.empty()) return r;
  const VisualClusters v = visual_clusters(l, c);
  uint32_t line;
  bool at_right;
  // The neighbours are on different lines, so the cursor has two possible places. After a newline
  // the lower line is taken; otherwise the affinity tells which of the two atoms the cursor
  // belongs to.
  if (v.left && v.right && l.lines[v.left->line].top != l.lines[v.right->line].top) {
    const bool points_at_r = v.right->rtl() ? c.upstream : !c.upstream;
    at_right = l.lines[v.left->line].break_reason == BreakReason::Newline || points_at_r;
  } else {
    at_right = v.right.has_value();
  }
  if (at_right && v.right) {
    r = cluster_rect(*v.right, false, width);
    line = v.right->line;
  } else if (v.left && v.left->space_kind() == 6 && v.left->line + 1 < l.lines.size()) {
    // After a final line break the caret starts the empty line below it.
    line = v.left->line + 1;
    r.x0 = 0;
    r.x1 = width;
    r.y0 = line_y0(l.lines[line]);
    r.y1 = line_y1(l.lines[line]);
  } else if (v.left) {
    r = cluster_rect(*v.left, true, width);
    line = v.left->line;
  } else {
    // With no atom on either side, the caret stands at the content start of the last line.
    line = uint32_t(l.lines.size() - 1);
    r.x0 = 0;
    r.x1 = width;
    r.y0 = line_y0(l.lines[line]);
    r.y1 = line_y1(l.lines[line]);
  }
  // Atom edges are relative to the line's content start.
  const double start = double(l.lines[line].start_x) + double(l.lines[line].offset);
  r.x0 += start;
  r.x1 += start;

  // A box that stands for text at the cursor takes the caret to its right edge.
  for (const InlineBox& box : l.boxes) {
    if (!(box.id & kBoxIsText) || box.position != c.index) continue;
    // The caret's middle picks the line, since its top and bottom may reach into neighbouring
    // lines through the ink extents.
    const uint32_t caret_line = line_at_y(l, (r.y0 + r.y1) * 0.5);
    for (const PlacedAtom& p : placed_line_atoms(l, caret_line)) {
      // The atom test must come first: `box` stays 0 for an atom and would otherwise be read as
      // the first box.
      if (p.atom || l.boxes[p.box].id != box.id) continue;
      r.x0 = double(p.x) + double(p.width);
      r.x1 = r.x0 + width;
      return r;
    }
  }
  return r;
}

TextCursor cursor_from_point(const TextLayout& l, double x, double y) {
  if (l.lines.empty()) return TextCursor{l.text_len, false};
  // Layouts with boxes or shifted lines get explicit answers for points outside the content; for
  // plain ones the nearest atom decides.
  bool plain = l.boxes.empty();
  for (const LineRecord& line : l.lines) plain = plain && line.start_x == 0;
  if (!plain) {
    const LineRecord& first = l.lines.front();
    const LineRecord& last = l.lines.back();
    if (y < first.top && x < first.start_x + first.offset) return TextCursor{0, false};
    if (y >= last.bottom && x > last.start_x + last.offset + last.advance) return TextCursor{last.text_end, true};
  }
  const uint32_t line_index = y < 0 ? 0 : line_at_y(l, y);
  const LineRecord& line = l.lines[line_index];
  const double content_start = double(line.start_x) + double(line.offset);
  if (!plain && x < content_start) {
    if (l.base_rtl & 1) return TextCursor{line.text_end, true};
    return TextCursor{line.text_start, false};
  }
  const std::vector<PlacedAtom> placed = placed_line_atoms(l, line_index);
  const PlacedAtom* hit = nullptr;
  for (const PlacedAtom& p : placed) {
    if (!p.atom) {
      const InlineBox& box = l.boxes[p.box];
      // Only a box that stands for text and has width can be hit; the answer is its text position,
      // with the affinity kept in bit 0 of its id.
      if ((box.id & kBoxIsText) && box.width > 0 && x >= p.x && x < p.x + p.width) {
        return cursor_from_byte_index(l, box.position, box.id & 1);
      }
      continue;
    }
    // The hit is set before the edge test, so a point right of everything keeps the line's last
    // atom, and one left of everything takes the first.
    hit = &p;
    if (x <= double(p.x) + double(p.width)) break;
  }
  if (!hit) {
    const uint64_t at = line.text_start <= line.text_end ? line.text_start : l.text_len;
    return TextCursor{std::min(at, l.text_len), false};
  }
  const AtomView& a = *hit->atom;
  // For an atom at x 10 with width 8, the middle is 14. A point at 15 is after a left-to-right
  // atom but before a right-to-left one in the text.
  const bool right_half = x > double(hit->x) + double(hit->width) * 0.5;
  const bool before = a.rtl() ? right_half : !right_half;
  if (before) return cursor_from_byte_index(l, a.byte_start, false);
  // Going past the newline atom would put the cursor on the next line. For "a\n" a click at the
  // far right gives index 1, not 2.
  if (!a.rtl() && line.break_reason == BreakReason::Newline && last_of_line(a)) {
    return cursor_from_byte_index(l, a.byte_start, false);
  }
  return cursor_from_byte_index(l, a.byte_end, true);
}

uint64_t text_hit_test(const TextLayout& l, const HitTestInput& in) {
  double y = in.y * in.scale;
  if (in.paragraph) {
    const double h = std::max(double(l.height), 0.0);
    // The small margin keeps y above the bottom edge, so a point below the text lands on the last
    // line. The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    y = std::clamp(y, 0.0, std::max(h - 0.001, 0.0));
  } else if (in.x < 0 || in.clamp) {
    y = std::clamp(y, 0.0, std::max(in.element_height - 0.001, 0.0));
  } else {
    y = std::max(y, 0.0);
  }
  const TextCursor c = cursor_from_point(l, in.x * in.scale, y);
  uint64_t index = c.index;
  if (in.masked_real_text) {
    // Each bullet of the display text is three bytes; count them into the real text.
    const std::string_view real = *in.masked_real_text;
    // Index 6 is two bullets, so two characters of the real text are decoded; if the first takes
    // two bytes and the second one, the result is 3.
    uint64_t bullets = index / 3;
    size_t i = 0;
    while (bullets > 0 && i < real.size()) {
      decode_utf8(real, i);
      --bullets;
    }
    index = std::min<uint64_t>(i, real.size());
  }
  return index;
}

}  // namespace text_engine
