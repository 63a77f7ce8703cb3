/*
 * Maps byte ranges of a text into the bytes that are drawn. For a paragraph, spans are clipped to
 * [p0, p1), objects must lie wholly inside it, and paragraph_local_offset moves both past the
 * markers. For an elided text, ranges go through rebase_range, and the callers differ in which
 * records they keep.
 */
#include "zarn/src/text/ranged_records.h"

#include <algorithm>

namespace zarn {

uint32_t paragraph_local_offset(const ParagraphSpan& p, uint32_t x) {
  uint32_t n = 0;
  for (const auto& [open, close] : p.markers) {
    // An object's start stays before its opening marker and its end goes past the closing one:
    // with the pair (2, 5), 2 stays 2, 3 becomes 6 and 5 becomes 11.
    if (open < x) ++n;
    if (close <= x) ++n;
  }
  return x + 3 * n;
}

std::vector<TextSpan> spans_in_paragraph(std::span<const TextSpan> spans, const ParagraphSpan& p) {
  std::vector<TextSpan> out;
  out.reserve(4);
  for (const TextSpan& s : spans) {
    if (!(s.start < p.p1 && p.p0 < s.end)) continue;
    out.push_back(s);
    // The test keeps the unsigned subtraction from wrapping for a span begun in an earlier
    // paragraph.
    out.back().start = paragraph_local_offset(p, s.start > p.p0 ? s.start - p.p0 : 0);
    out.back().end = paragraph_local_offset(p, std::min(s.end, p.p1) - p.p0);
  }
  return out;
}

std::vector<InlineObject> objects_in_paragraph(std::span<const InlineObject> objects, const ParagraphSpan& p) {
  std::vector<InlineObject> out;
  out.reserve(4);
  for (const InlineObject& o : objects) {
    if (!(p.p0 <= o.start && o.start < o.end && o.end <= p.p1)) continue;
    out.push_back(o);
    // Steps inside the markers, so the pair (2, 5) gives 5 to 8. The object must have its pair in
    // p.markers.
    out.back().start = paragraph_local_offset(p, o.start - p.p0) + 3;
    out.back().end = paragraph_local_offset(p, o.end - p.p0) - 3;
  }
  return out;
}

std::pair<uint64_t, uint64_t> rebase_range(uint64_t a, uint64_t b, uint64_t start, uint64_t end) {
  const uint64_t g = a + 3;
  // d = g - b may be negative: apply it as "+ g - b" in that order of operations.
  auto shift = [&](uint64_t x) { return x + g - b; };
  if (end <= a) return {start, end};
  if (start >= b) return {shift(start), shift(end)};
  // With [10, 20) elided, (5, 25) becomes (5, 18), but (15, 25) becomes (13, 18), leaving out the
  // ellipsis.
  if (end > b) return {start <= a ? start : g, shift(end)};
  if (start < a) return {start, g};
  return {g, g};
}

void rebase_text_runs(uint64_t a, uint64_t b, std::span<const TextSpan> spans, std::vector<TextSpan>& out) {
  // `spans` must not view `out`, which is emptied before they are read.
  out.clear();
  out.reserve(spans.size());
  for (const TextSpan& s : spans) {
    auto [ns, ne] = rebase_range(a, b, s.start, s.end);
    out.push_back(s);
    out.back().start = uint32_t(ns);
    out.back().end = uint32_t(ne);
  }
}

std::vector<OutlineRecord> rebase_outlines(uint64_t a, uint64_t b, std::span<const OutlineRecord> records) {
  return rebase_decorations(a, b, records);
}

std::vector<RangeRecord> rebase_range_records(uint64_t a, uint64_t b, std::span<const RangeRecord> records) {
  std::vector<RangeRecord> out;
  out.reserve(4);
  for (const RangeRecord& r : records) {
    if (r.flags == 2) continue;
    auto [s, e] = rebase_range(a, b, r.start, r.end);
    if (s >= e) continue;
    out.push_back(r);
    out.back().start = uint32_t(s);
    out.back().end = uint32_t(e);
  }
  return out;
}

}  // namespace zarn
