/*
 * Describes laid-out paragraphs for accessibility as one text run per line, with the byte length,
 * position and width of each character entry. Lengths are held in single bytes, so longer clusters
 * and uncovered gaps are spread over extra entries of zero width. Lines past the source's limit
 * are left out, yet a paragraph without lines still yields one empty run.
 */
#include "text_engine/src/line/a11y_runs.h"

#include <algorithm>

#include "text_engine/src/line/cursor.h"

namespace text_engine {

namespace {

// Keeps the three arrays equally long. `length` must not exceed 255, or the cast would cut it;
// callers split beforehand.
void push_entry(A11yTextRun& run, uint64_t length, float x, float width) {
  run.char_lengths.push_back(uint8_t(length));
  run.char_positions.push_back(x);
  run.char_widths.push_back(width);
}

// Takes layout coordinates, undoes the scale and then adds the origin, which is therefore in
// unscaled units.
void set_bounds(A11yTextRun& run, const A11ySource& src, double x0, double y0, double x1, double y1) {
  run.x0 = x0 / src.scale + src.origin_x;
  run.y0 = y0 / src.scale + src.origin_y;
  run.x1 = x1 / src.scale + src.origin_x;
  run.y1 = y1 / src.scale + src.origin_y;
}

}  // namespace

std::vector<A11yTextRun> a11y_text_runs(const A11ySource& src) {
  std::vector<A11yTextRun> out;
  for (const A11yParagraph& para : src.paragraphs) {
    const TextLayout& l = *para.layout;
    bool any = false;
    for (uint32_t li = 0; li < l.lines.size(); ++li) {
      const LineRecord& line = l.lines[li];
      // A start after the end marks a line without text; it gets an empty range at the paragraph's
      // offset and no entries.
      const bool has_text = line.text_start <= line.text_end;
      const uint64_t start = (has_text ? line.text_start : 0) + para.byte_offset;
      const uint64_t end = (has_text ? line.text_end : 0) + para.byte_offset;
      if (end > src.limit) break;
      any = true;
      A11yTextRun run;
      run.start = start;
      run.end = end;
      const double content_start = double(line.start_x) + line.offset;
      // Placed positions count the in-flow boxes between the atoms.
      const double placed_start = double(line.start_x + line.offset);
      // The largest value means that no atom has been seen on this line yet.
      uint64_t prev_end = ~uint64_t(0);
      for (const PlacedAtom& p : placed_line_atoms(l, li)) {
        if (!p.atom) continue;
        const AtomView& a = *p.atom;
        if (!has_text || a.byte_start < line.text_start || a.byte_end > line.text_end) continue;
        // Bytes between two atoms are given to the entry before them, so the lengths keep adding
        // up to the text. With 5 bytes in that entry and a gap of 300, it takes 250 and a new
        // entry takes the other 50.
        if (prev_end != ~uint64_t(0) && prev_end < a.byte_start && !run.char_lengths.empty()) {
          uint64_t gap = a.byte_start - prev_end;
          const uint64_t room = 255 - run.char_lengths.back();
          const uint64_t into_last = std::min(gap, room);
          run.char_lengths.back() = uint8_t(run.char_lengths.back() + into_last);
          gap -= into_last;
          // What the last character cannot hold goes on in zero-width entries after it.
          const float after = run.char_positions.back() + run.char_widths.back();
          for (; gap > 0; gap -= std::min<uint64_t>(gap, 255)) push_entry(run, std::min<uint64_t>(gap, 255), after, 0);
        }
        const double width = double(a.advance) + atom_spacing(a);
        const float x = float((double(p.x) - placed_start) / src.scale);
        const size_t count = run.char_lengths.size();
        // A cluster of more than 255 bytes takes several entries; the first carries its width.
        uint64_t left = a.byte_end - a.byte_start;
        push_entry(run, std::min<uint64_t>(left, 255), x, a.space_kind() == 6 ? 0.0f : float(width / src.scale));
        // A cluster of 600 bytes gives entries of 255, 255 and 90, the later two placed at the
        // right edge of the first.
        for (left -= std::min<uint64_t>(left, 255); left > 0; left -= std::min<uint64_t>(left, 255))
          push_entry(run, std::min<uint64_t>(left, 255), x + run.char_widths[count], 0);
        // Word starts are entry indices held in one byte, and entry 0 is not listed.
        if ((l.data.chars[a.first_char].bits & 8) && count >= 1 && count < 255) run.word_starts.push_back(uint8_t(count));
        prev_end = a.byte_end;
        if (src.secure) {
          run.text += "\u2022";
        } else if (a.byte_end <= src.text.size() + para.byte_offset && a.byte_start + para.byte_offset < src.text.size()) {
          run.text += src.text.substr(a.byte_start + para.byte_offset, a.byte_end - a.byte_start);
        }
      }
      const size_t n = run.char_lengths.size();
      std::erase_if(run.word_starts, [n](uint8_t w) { return w >= n; });
      set_bounds(run, src, content_start, line.top + para.y, content_start + line.advance, line.bottom + para.y);
      out.push_back(std::move(run));
    }
    if (!any) {
      A11yTextRun run;
      run.start = run.end = para.byte_offset;
      set_bounds(run, src, 0, para.y, 0, para.y + std::max(l.height, 0.0f));
      out.push_back(std::move(run));
    }
  }
  return out;
}

}  // namespace text_engine
