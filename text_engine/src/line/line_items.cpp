/*
 * Turns finished lines into atoms, positioned boxes and glyph runs. build_line_atoms can fill one
 * shared atom table and set atoms_ready; until then item_atoms computes an item's atoms on demand,
 * with the same helper. line_items_next walks one line's items, carrying the horizontal position
 * in its iterator, and yields a box or a stretch of atoms of one style. glyph_run_view then
 * expands such a stretch into glyphs and atoms, which the two next functions hand out one at a
 * time, while run_normalized_coords supplies its font data.
 */
#include "text_engine/src/line/line_items.h"

#include <algorithm>

#include "text_engine/src/shape/shaped_text.h"

namespace text_engine {

namespace {

// An inline cluster carries its single glyph in the record itself, so its glyph_count is not
// consulted.
bool cluster_has_glyphs(const ClusterRecord& c) { return (c.flags & kClusterInline) || c.glyph_count > 0; }

float group_offset(const TextLayout& l, const LineRecord& line, uint32_t key) {
  for (uint32_t g = line.group_start; g < line.group_end && g < l.line_groups.size(); ++g) {
    if (l.line_groups[g].key == key) return l.line_groups[g].offset;
  }
  return 0.0f;
}

float unit_spacing(const TextLayout& l, const LineRecord& line, const RunStyle& rs, uint8_t kind, uint32_t unit_end) {
  if (kind == 6) return 0.0f;
  float e = rs.letter_spacing;
  if (kind == 1 || kind == 2) {
    e += rs.word_spacing;
    // Only spaces that end at or before the trailing whitespace are stretched: with trailing_start
    // 10, a unit ending at 10 gets the extra and one ending at 11 does not.
    if (line.trailing_start >= unit_end) e += line.justify_extra;
  }
  (void)l;
  return e;
}

}  // namespace

bool AtomView::rtl() const { return layout->data.runs[run].level & 1; }

bool AtomView::has_glyphs() const {
  for (uint32_t c = cluster; c < clusters_end; ++c) {
    if (cluster_has_glyphs(layout->data.clusters[c])) return true;
  }
  return false;
}

float atom_spacing(const AtomView& a) {
  // Which flag bit admits spacing depends on direction; an atom without it adds nothing, so the
  // spacing is not counted again for every atom.
  const uint16_t counts = a.rtl() ? (a.flags & (1u << 4)) : (a.flags & (1u << 5));
  if (!counts) return 0.0f;
  const RunStyle& rs = a.layout->run_styles[a.run];
  const uint8_t kind = a.space_kind();
  if (rs.letter_spacing == 0 && rs.word_spacing == 0 && a.layout->lines[a.line].justify_extra == 0) return 0.0f;
  return unit_spacing(*a.layout, a.layout->lines[a.line], rs, kind, a.cluster + 1);
}

namespace {

// Appends the atoms of one line item in visual order.
void compute_item_atoms(const TextLayout& l, uint32_t line, uint64_t item, std::vector<AtomRecord>& out) {
  const LineItem& li = l.line_items.at(item);
  // Boxes and empty ranges yield no atoms.
  if (li.kind != 0 || li.cluster_start >= li.cluster_end) return;
  const size_t first = out.size();
  const LayoutData& d = l.data;
  const RunRecord& run = d.runs.at(li.index);
  const uint32_t cs = li.cluster_start, ce = li.cluster_end;
  // The item is the part of its run that the line took: the cursor walks its clusters only.
  AtomCursor cur = atom_cursor(run);
  cur.cluster_start = cur.cluster = cs;
  cur.cluster_end = ce;
  for (;;) {
    // The cluster that holds the atom's first character.
    const uint32_t c = cur.cluster;
    // next_atom moves the cursor on, so the starting cluster has to be read before this call.
    const std::optional<Atom> atom = next_atom(d, cur);
    if (!atom) break;
    AtomRecord a;
    a.run = li.index;
    a.line = line;
    a.item = item;
    a.cluster = c;
    a.first_char = atom->first_char;
    a.end_char = atom->end_char;
    a.advance = atom->advance;
    // Finds the exclusive end of the atom's clusters: with end_char 9 and clusters starting at
    // characters 6, 8 and 9, k stops at the last of these. The result covers at least the starting
    // cluster.
    uint32_t k = c;
    while (k < ce && d.clusters[k].char_start < a.end_char) ++k;
    a.clusters_end = std::max(k, c + 1);
    // One grapheme's part of the cluster's advance: 18 over 3 graphemes gives 6.
    a.share = d.clusters[c].advance / float(cluster_grapheme_count(d, d.clusters[c]));
    a.flags = atom->flags;
    // Walks back to the cluster that starts the grapheme, but not past the item's start, so a unit
    // stays within what this line took.
    a.unit_start = c;
    while (a.unit_start > cs && !(d.clusters[a.unit_start].flags & kClusterGraphemeStart)) --a.unit_start;
    a.unit_end = unit_end(d, a.unit_start, ce);
    auto [bs, be] = cluster_byte_range(d, run, a.first_char, a.end_char, l.text_len);
    a.byte_start = bs;
    a.byte_end = be;
    out.push_back(a);
  }
  // Only the atoms just appended are reversed; those before first belong to earlier items.
  if (li.level & 1) std::reverse(out.begin() + long(first), out.end());
}

}  // namespace

AtomView atom_view(const TextLayout& l, uint64_t index) {
  AtomView a;
  static_cast<AtomRecord&>(a) = l.atoms.at(index);
  // The view points into the layout rather than owning it, so the layout has to outlive the view.
  a.layout = &l;
  a.index = index;
  return a;
}

void build_line_atoms(TextLayout& l) {
  l.atoms.clear();
  l.atoms.reserve(l.data.chars.size());
  for (uint32_t line = 0; line < l.lines.size(); ++line) {
    for (uint64_t i = l.lines[line].item_start; i < l.lines[line].item_end && i < l.line_items.size(); ++i) {
      // Each item records its half-open range in the shared table, which is how item_atoms and
      // line_items_next find its atoms later.
      l.line_items[i].atom_start = l.atoms.size();
      compute_item_atoms(l, line, i, l.atoms);
      l.line_items[i].atom_end = l.atoms.size();
    }
  }
  // Set last, because readers rely on the item ranges once this is true.
  l.atoms_ready = true;
}

std::vector<AtomView> item_atoms(const TextLayout& l, uint32_t line, uint64_t item) {
  std::vector<AtomView> out;
  if (l.atoms_ready) {
    const LineItem& li = l.line_items.at(item);
    out.reserve(li.atom_end - li.atom_start);
    for (uint64_t i = li.atom_start; i < li.atom_end; ++i) out.push_back(atom_view(l, i));
    return out;
  }
  std::vector<AtomRecord> records;
  compute_item_atoms(l, line, item, records);
  out.reserve(records.size());
  for (const AtomRecord& r : records) {
    // These views keep the default index, as their records have no place in the shared table.
    AtomView a;
    static_cast<AtomRecord&>(a) = r;
    a.layout = &l;
    out.push_back(a);
  }
  return out;
}

LineItemsIter line_items(const TextLayout& layout, uint32_t line) {
  LineItemsIter it;
  it.layout = &layout;
  it.line = line;
  it.pos = layout.lines.at(line).item_start;
  return it;
}

// Each call resumes where the last one stopped: pos is the item, atom the position within it and x
// the width used so far. An empty result means the line is finished.
std::optional<LineElement> line_items_next(LineItemsIter& it) {
  const TextLayout& l = *it.layout;
  const LineRecord& line = l.lines[it.line];
  while (it.pos < line.item_end) {
    const LineItem& li = l.line_items[it.pos];
    if (li.kind == 1) {
      const InlineBox& box = l.boxes.at(li.index);
      PositionedBox p;
      p.has_baseline = box.has_baseline;
      p.baseline = box.baseline;
      p.id = box.id;
      p.index = li.index;
      p.x = line.start_x + it.x + line.offset;
      if (box.align == VerticalAlign::Top) {
        p.y = line.top;
      } else if (box.align == VerticalAlign::Bottom) {
        p.y = line.bottom - box.height;
      } else {
        const uint32_t key = box.parent_style < l.span_metrics.size() ? l.span_metrics[box.parent_style].group : 0;
        // y grows downwards, so everything above the baseline is subtracted. With baseline 100, no
        // group, shift 3 and a 20-high box without its own baseline, the top is at 77.
        p.y = line.baseline - (key ? group_offset(l, line, key) : 0.0f) - box.shift -
              (box.has_baseline ? box.baseline : box.height);
      }
      p.width = box.width;
      p.height = box.height;
      p.flow = box.flow;
      // Boxes of any other flow are reported at the current position but take up no width.
      if (box.flow == 0) it.x += box.width;
      ++it.pos;
      return p;
    }
    // Without the shared table, the item's atoms are computed once on entry and held in the
    // iterator for the later runs of the same item.
    if (!l.atoms_ready && it.atom == 0 && it.atoms.empty()) it.atoms = item_atoms(l, it.line, it.pos);
    const size_t count = l.atoms_ready ? size_t(li.atom_end - li.atom_start) : it.atoms.size();
    GlyphRunView v;
    bool begun = false;
    while (it.atom < count) {
      const AtomView a = l.atoms_ready ? atom_view(l, li.atom_start + it.atom) : it.atoms[it.atom];
      // Atoms without glyphs neither start a run nor add width.
      if (!a.has_glyphs()) {
        ++it.atom;
        continue;
      }
      const uint32_t style = l.data.chars[a.first_char].style;
      if (!begun) {
        begun = true;
        v.style = style;
        v.cluster_start = a.cluster;
        v.cluster_end = a.clusters_end;
      } else if (style != v.style) {
        // The atom of the new style is not consumed, so the next call starts a run with it in the
        // same item.
        break;
      }
      v.advance += a.advance + atom_spacing(a);
      // Right-to-left items deliver atoms in descending cluster order, so both ends of the range
      // have to be widened.
      v.cluster_start = std::min(v.cluster_start, a.cluster);
      v.cluster_end = std::max(v.cluster_end, a.clusters_end);
      ++it.atom;
    }
    // Saved before pos moves on, since the view must name the item its atoms came from.
    const uint64_t item = it.pos;
    if (it.atom >= count) {
      it.atoms.clear();
      it.atom = 0;
      ++it.pos;
    }
    // Nothing visible was found, which also means the item was used up, so the loop goes on to the
    // next one.
    if (!begun) continue;
    v.layout = &l;
    v.run = li.index;
    v.line = it.line;
    v.item = item;
    v.item_in_line = uint32_t(item - line.item_start);
    v.x = line.start_x + it.x + line.offset;
    v.y = line.baseline;
    if (v.style < l.span_metrics.size()) {
      const SpanMetrics& s = l.span_metrics[v.style];
      v.y -= (s.group ? group_offset(l, line, s.group) : 0.0f) + s.shift;
    }
    it.x += v.advance;
    return v;
  }
  return std::nullopt;
}

GlyphRunWalk glyph_run_view(const GlyphRunView& view, bool reversed) {
  GlyphRunWalk w;
  const TextLayout& l = *view.layout;
  const LayoutData& d = l.data;
  for (const AtomView& a : item_atoms(l, view.line, view.item)) {
    // An item can hold several runs of different styles; only atoms starting in this view's
    // cluster range belong here.
    if (a.cluster >= view.cluster_start && a.cluster < view.cluster_end) w.atoms.push_back(a);
  }
  // item_atoms gives visual order, which is already reversed for odd levels, so a flip is needed
  // only when the request and the level disagree.
  if (reversed != bool(l.line_items[view.item].level & 1)) std::reverse(w.atoms.begin(), w.atoms.end());
  const LineRecord& line = l.lines[view.line];
  const RunStyle& rs = l.run_styles[view.run];
  std::vector<std::pair<uint32_t, uint32_t>> units;
  for (uint32_t u = view.cluster_start; u < view.cluster_end;) {
    const uint32_t e = unit_end(d, u, view.cluster_end);
    units.emplace_back(u, e);
    u = e;
  }
  // Units change order as wholes. Clusters within a unit are reversed below, while the glyphs of
  // one cluster keep their stored order.
  if (reversed) std::reverse(units.begin(), units.end());
  for (auto [us, ue] : units) {
    const size_t first_glyph = w.glyphs.size();
    auto emit = [&](uint32_t c) {
      const ClusterRecord& cl = d.clusters[c];
      if (cl.flags & kClusterInline) {
        w.glyphs.push_back(PositionedGlyph{cl.glyph, 0, 0, cl.advance, c});
        return;
      }
      for (uint32_t g = 0; g < cl.glyph_count; ++g) {
        const GlyphRecord& gr = d.glyphs[cl.glyph + g];
        w.glyphs.push_back(PositionedGlyph{gr.id, gr.x, gr.y, gr.advance, c});
      }
    };
    if (reversed) {
      for (uint32_t c = ue; c-- > us;) emit(c);
    } else {
      for (uint32_t c = us; c < ue; ++c) emit(c);
    }
    if (w.glyphs.size() > first_glyph) {
      const uint8_t kind = d.chars[d.clusters[us].char_start].space;
      // Spacing goes once per unit, on its last emitted glyph: glyphs of 10 and 0 with letter
      // spacing 2 end up as 10 and 2. A unit without glyphs gets none.
      w.glyphs.back().advance += unit_spacing(l, line, rs, kind, ue);
    }
  }
  return w;
}

std::optional<PositionedGlyph> glyph_run_glyphs_next(GlyphRunWalk& w) {
  // The glyph and atom cursors are separate, so draining one list does not affect the other.
  if (w.next_glyph >= w.glyphs.size()) return std::nullopt;
  return w.glyphs[w.next_glyph++];
}

std::optional<AtomView> atom_edges_next(GlyphRunWalk& w) {
  if (w.next_atom >= w.atoms.size()) return std::nullopt;
  return w.atoms[w.next_atom++];
}

GlyphRunFont run_normalized_coords(const GlyphRunView& view, std::vector<int16_t>& coords) {
  const TextLayout& l = *view.layout;
  const RunRecord& run = l.data.runs.at(view.run);
  coords.clear();
  // A range that does not fit the table leaves coords empty instead of reading past its end. The
  // variation key below is derived from coords, so they must be filled first.
  if (run.coord_start <= run.coord_end && run.coord_end <= l.data.coords.size()) {
    coords.assign(l.data.coords.begin() + long(run.coord_start), l.data.coords.begin() + long(run.coord_end));
  }
  GlyphRunFont f;
  const LayoutFont& font = l.data.fonts.at(run.font);
  f.font = font.blob;
  f.font_id = font.blob ? font.blob->id : 0;
  f.font_index = font.index;
  f.variation_key = variation_key(coords);
  f.font_size = run.font_size;
  f.color_index = view.style < l.styles.size() ? l.styles[view.style].brush : 0;
  f.synthetic_bold = font.synthesis.embolden ? 1 : 0;
  f.oblique_angle = font.synthesis.skew ? 12 : 0;
  return f;
}

}  // namespace text_engine
