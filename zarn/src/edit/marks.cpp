/*
 * Keeps the inline marks of an EditState in step with its text. marks_adjust_for_replace shifts
 * and cuts marks around a replaced byte range and may return a list that is unsorted or
 * overlapping; marks_normalize turns such a list into a filtered, merged and sorted one.
 * edit_sync_marks leaves the marks alone and moves the selection's ends out of pills instead.
 * Ranges are byte offsets with the end excluded.
 */
#include "zarn/src/edit/marks.h"

#include <algorithm>
#include <array>
#include <utility>

#include "zarn/src/edit/text_steps.h"

namespace zarn {
namespace {

bool by_range(const EditMark& a, const EditMark& b) {
  return a.start != b.start ? a.start < b.start : a.end < b.end;
}

// Byte ranges of the code lines, each with its "\n", in text order.
std::vector<std::pair<uint64_t, uint64_t>> code_line_ranges(const EditState& e) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  const std::string_view t = e.text.view();
  uint64_t start = 0;
  for (size_t line = 0; start <= t.size(); ++line) {
    const size_t nl = t.find('\n', start);
    const uint64_t end = nl == std::string_view::npos ? t.size() : nl + 1;
    if (line < e.blocks.size() && e.blocks[line].kind == EditBlockKind::CodeBlock) out.emplace_back(start, end);
    if (nl == std::string_view::npos) break;
    start = end;
  }
  return out;
}

// Splits marks around code lines: with code at 5 to 9, a mark over 2 to 20 becomes 2 to 5 and 9 to
// 20. The binary search depends on the ranges being in text order.
std::vector<EditMark> cut_out_code_lines(const EditState& e, std::vector<EditMark> marks) {
  const auto ranges = code_line_ranges(e);
  if (ranges.empty()) return marks;
  std::vector<EditMark> out;
  for (EditMark& m : marks) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), m.start,
                               [](uint64_t p, const std::pair<uint64_t, uint64_t>& r) { return p < r.second; });
    uint64_t at = m.start;
    for (; it != ranges.end() && it->first < m.end; ++it) {
      if (it->first > at) out.push_back({m.kind, at, it->first});
      at = std::max(at, it->second);
    }
    if (at < m.end) out.push_back({m.kind, at, m.end});
  }
  return out;
}

// Sorted, then touching or overlapping marks that `same` joins become one.
void merge_into(std::vector<EditMark>& bucket, std::vector<EditMark>& out, bool links) {
  std::stable_sort(bucket.begin(), bucket.end(), by_range);
  std::optional<EditMark> cur;
  for (EditMark& m : bucket) {
    // With `links` set the values must match as well, so different links stay apart even where
    // they touch.
    if (cur && m.start <= cur->end && (!links || m.kind.value == cur->kind.value)) {
      // A later mark may end sooner: 0 to 9 followed by 2 to 4 must stay 0 to 9.
      cur->end = std::max(cur->end, m.end);
      continue;
    }
    if (cur) out.push_back(std::move(*cur));
    cur = std::move(m);
  }
  if (cur) out.push_back(std::move(*cur));
}

// Overlapping links: the later one in the list wins the bytes they share.
void resolve_link_overlaps(std::vector<EditMark>& links) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (const EditMark& l : links) ranges.emplace_back(l.start, l.end);
  std::sort(ranges.begin(), ranges.end());
  bool overlap = false;
  // Once sorted, an overlap anywhere also shows between two neighbours, so one pass is enough to
  // skip the costlier work below.
  for (size_t i = 1; i < ranges.size(); ++i) overlap |= ranges[i].first < ranges[i - 1].second;
  if (!overlap) return;
  std::vector<EditMark> work;
  // `work` never holds overlaps, because each link is cut out of the earlier ones before it is
  // added. 0 to 10 followed by 4 to 6 gives 0 to 4, 6 to 10, 4 to 6, which merge_into sorts later.
  for (EditMark& l : links) {
    std::vector<EditMark> next;
    for (EditMark& k : work) {
      if (!(k.start < l.end && l.start < k.end)) {
        next.push_back(std::move(k));
        continue;
      }
      if (k.start < l.start) next.push_back({k.kind, k.start, l.start});
      if (k.end > l.end) next.push_back({k.kind, l.end, k.end});
    }
    next.push_back(std::move(l));
    work = std::move(next);
  }
  links = std::move(work);
}

}  // namespace

void marks_normalize(EditState& e) {
  if (e.marks.empty()) return;
  const std::string_view t = e.text.view();
  std::vector<EditMark> marks;
  // Marks are moved out of e.marks here, so the list is not usable again until it is assigned at
  // the end.
  for (EditMark& m : e.marks) {
    if (!mark_allowed(e, m.kind.tag)) continue;
    m.start = edit_snap(t, m.start);
    m.end = edit_snap(t, m.end);
    if (m.start < m.end) marks.push_back(std::move(m));
  }
  marks = cut_out_code_lines(e, std::move(marks));
  std::array<std::vector<EditMark>, 7> buckets;
  // Buckets go by the tag's number: 0 to 4 merge freely, 5 holds links, 6 pills. Reordering or
  // adding tags means changing these numbers too.
  for (EditMark& m : marks) buckets[std::min<size_t>(size_t(m.kind.tag), 6)].push_back(std::move(m));
  std::vector<EditMark> out;
  for (size_t tag = 0; tag < 5; ++tag) merge_into(buckets[tag], out, false);
  // Must run before merge_into, whose sort destroys the list order that decides which link wins.
  resolve_link_overlaps(buckets[5]);
  merge_into(buckets[5], out, true);
  std::vector<EditMark>& pills = buckets[6];
  std::stable_sort(pills.begin(), pills.end(), by_range);
  uint64_t last_end = 0;
  for (EditMark& p : pills) {
    // A pill is kept or dropped whole here. Of 0 to 5 and 3 to 8 only the first stays, and one
    // that spans a line break goes.
    if (p.start < last_end || t.substr(p.start, p.end - p.start).find('\n') != std::string_view::npos) continue;
    last_end = p.end;
    out.push_back(std::move(p));
  }
  std::stable_sort(out.begin(), out.end(), [](const EditMark& a, const EditMark& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.kind.tag < b.kind.tag;
  });
  e.marks = std::move(out);
}

std::vector<EditMark> marks_adjust_for_replace(const std::vector<EditMark>& marks, uint64_t start, uint64_t end,
                                               std::string_view inserted, const std::vector<EditMarkKind>& typing) {
  // Signed, since a replacement can shrink the text. Putting 2 bytes over 4 to 8 gives delta -2
  // and new_end 6, and a mark over 2 to 10 becomes 2 to 4 and 6 to 8; only `typing` can mark the
  // gap.
  const int64_t delta = int64_t(inserted.size()) - int64_t(end - start);
  const uint64_t new_end = start + inserted.size();
  std::vector<EditMark> out;
  for (const EditMark& m : marks) {
    const bool insertion_inside = start == end && m.start < start && start < m.end;
    if (m.end <= start && !insertion_inside) {
      out.push_back(m);
    } else if (end <= m.start && !insertion_inside) {
      // A pill that reaches neither this branch nor the one before was touched by the edit and
      // disappears, while other marks keep their outer parts.
      out.push_back({m.kind, uint64_t(int64_t(m.start) + delta), uint64_t(int64_t(m.end) + delta)});
    } else if (m.kind.tag != EditMarkTag::Pill) {
      if (m.start < start) out.push_back({m.kind, m.start, start});
      if (m.end > end) out.push_back({m.kind, new_end, uint64_t(int64_t(m.end) + delta)});
    }
  }
  if (inserted.empty()) return out;
  for (const EditMarkKind& k : typing) {
    if (k.tag == EditMarkTag::Pill) continue;
    // A lone line break carries a mark only when the same mark goes on after it.
    if (inserted == "\n") {
      // Marks in `out` are already shifted, hence the comparison with new_end.
      const bool goes_on =
          std::any_of(out.begin(), out.end(), [&](const EditMark& m) { return m.kind == k && m.start >= new_end; });
      if (!goes_on) continue;
    }
    out.push_back({k, start, new_end});
  }
  return out;
}

const EditMark* pill_strictly_containing(const EditState& e, uint64_t p) {
  for (const EditMark& m : e.marks)
    if (m.kind.tag == EditMarkTag::Pill && m.start < p && p < m.end) return &m;
  return nullptr;
}

void edit_sync_marks(EditState& e) {
  if (std::none_of(e.marks.begin(), e.marks.end(), [](const EditMark& m) { return m.kind.tag == EditMarkTag::Pill; }))
    return;
  if (e.anchor == e.caret) {
    const EditMark* p = pill_strictly_containing(e, e.caret);
    if (!p) return;
    // Goes to the nearer edge, and to the end on a tie: for a pill over 4 to 10, a caret at 6
    // moves to 4 and one at 7 to 10.
    e.anchor = e.caret = e.caret - p->start < p->end - e.caret ? p->start : p->end;
    return;
  }
  // Both ends are saved first, so moving the anchor cannot alter the direction test for the caret.
  // The selection only grows: 5 to 8 inside a pill over 4 to 10 becomes 4 to 10.
  const uint64_t a = e.anchor, c = e.caret;
  if (const EditMark* p = pill_strictly_containing(e, a)) e.anchor = a < c ? p->start : p->end;
  if (const EditMark* p = pill_strictly_containing(e, c)) e.caret = a < c ? p->end : p->start;
}

}  // namespace zarn
