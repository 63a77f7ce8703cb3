#pragma once
// Ranged text records moved into the byte space that is drawn: a paragraph's own layout
// (with a three-byte marker at each edge of its inline objects) or an elided text (bytes
// [a, b) shown as the three bytes of "…").
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "zarn/src/text/span.h"

namespace zarn {

// The bytes of "…", which an elided text shows for its elided range.
inline constexpr int64_t kEllipsisBytes = 3;

// The part of a paragraph the mappings read: its bytes [p0, p1) of the element's text and
// one (open, close) pair per inline object, relative to p0 in the text without markers.
struct ParagraphSpan {
  uint32_t p0 = 0;
  uint32_t p1 = 0;
  std::span<const std::pair<uint32_t, uint32_t>> markers;
};

// x + 3 × (pairs opening before x + pairs closing at or before x).
uint32_t paragraph_local_offset(const ParagraphSpan& p, uint32_t x);

std::vector<TextSpan> spans_in_paragraph(std::span<const TextSpan> spans, const ParagraphSpan& p);
std::vector<InlineObject> objects_in_paragraph(std::span<const InlineObject> objects, const ParagraphSpan& p);

// The range (start, end) after eliding [a, b).
std::pair<uint64_t, uint64_t> rebase_range(uint64_t a, uint64_t b, uint64_t start, uint64_t end);

// Keeps every span, empty ones too, writing into `out` after emptying it.
void rebase_text_runs(uint64_t a, uint64_t b, std::span<const TextSpan> spans, std::vector<TextSpan>& out);
std::vector<OutlineRecord> rebase_outlines(uint64_t a, uint64_t b, std::span<const OutlineRecord> records);
std::vector<RangeRecord> rebase_range_records(uint64_t a, uint64_t b, std::span<const RangeRecord> records);

// Any record with u32 `start` and `end`; records whose range becomes empty are dropped.
template <class Record>
std::vector<Record> rebase_decorations(uint64_t a, uint64_t b, std::span<const Record> records) {
  std::vector<Record> out;
  out.reserve(4);
  for (const Record& r : records) {
    auto [s, e] = rebase_range(a, b, r.start, r.end);
    if (s >= e) continue;
    out.push_back(r);
    out.back().start = uint32_t(s);
    out.back().end = uint32_t(e);
  }
  return out;
}

}  // namespace zarn
