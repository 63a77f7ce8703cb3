/*
 * Turns a press on text into a byte range of that text. element_text_offset_at_point takes a
 * window point into layout units, asks the layout for the shown byte and maps it back over an
 * elided part to the source. text_unit_range widens a source byte to the caret, word or line that
 * click_granularity chose, and selection_press_target then trims bytes that are never copied off a
 * word's ends. Offsets are UTF-8 bytes, and shown and source offsets differ once a text is
 * truncated.
 */
#include "zarn/src/runtime/selection/press.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

#include "zarn/src/text/ranged_records.h"
#include "text_engine/src/line/cursor.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/text/paragraph_geometry.h"

namespace zarn {

namespace {

// Steps back over UTF-8 continuation bytes, whose top two bits are 10, to the character's first
// byte: offset 1 in a two-byte character gives 0. An offset at the text's end is already a
// boundary and stays.
uint64_t char_start(std::string_view t, uint64_t p) {
  while (p > 0 && p < t.size() && (static_cast<unsigned char>(t[p]) & 0xC0) == 0x80) --p;
  return p;
}

uint64_t char_before(std::string_view t, uint64_t p) { return p == 0 ? 0 : char_start(t, p - 1); }

std::pair<uint64_t, uint64_t> word_around(std::string_view text, uint64_t p) {
  UErrorCode err = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &err);
  // The root locale keeps word boundaries independent of the user's language settings.
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), err));
  // ICU calls do nothing once err holds a failure, so one check covers both steps. The fallback is
  // the single byte at p, or an empty range at the text's end.
  if (U_FAILURE(err) || !it) {
    if (ut) utext_close(ut);
    return {p, std::min<uint64_t>(p + 1, text.size())};
  }
  it->setText(ut, err);
  // Native indexes of a UTF-8 text are its byte offsets.
  const int32_t after = it->following(int32_t(p));
  // Steps back from the boundary just found, so the order of the two calls matters. In "foo bar"
  // with p = 5, following gives 7 and previous then gives 4, which is the word "bar".
  const int32_t before = it->previous();
  utext_close(ut);
  const uint64_t end = after == icu::BreakIterator::DONE ? text.size() : uint64_t(after);
  const uint64_t start = before == icu::BreakIterator::DONE ? 0 : uint64_t(before);
  return {std::min(start, p), std::max(end, p)};
}

}  // namespace

uint8_t click_granularity(uint32_t count) {
  return count <= 1 ? kGranularityCaret : count == 2 ? kGranularityWord : kGranularityLine;
}

// With [10, 50) elided: shown 10 stays 10, shown 12 lies inside the ellipsis and gives 50, and
// shown 20 gives 20 + 40 - 3 = 57. It undoes the mapping link_rects uses for its ranges.
uint64_t elided_display_to_source(uint64_t shown, uint64_t a, uint64_t b) {
  if (shown <= a) return shown;
  if (int64_t(shown) < int64_t(a) + kEllipsisBytes) return b;
  // Signed: an elided range shorter than the ellipsis shifts the other way.
  return uint64_t(int64_t(shown) + (int64_t(b) - int64_t(a) - kEllipsisBytes));
}

std::optional<uint64_t> element_text_offset_at_point(const SelectionView& rt, uint32_t e, Point p) {
  const ElementRecord& r = rt.elements.at(e);
  const TextContent* t = r.text.get();
  if (!t || !r.text_layout) return std::nullopt;
  const TextFrame frame = element_text_frame(rt, e);
  const TextOrigin o = element_text_origin(rt, e, frame);
  const float s = rt.request.scale > 0 ? rt.request.scale : 1.0f;
  // The point moves relative to the text's origin and is scaled from the window into layout units,
  // where both hit tests below work.
  const double lx = double(p.x - o.x) * s / frame.scale, ly = double(p.y - o.y) * s / frame.scale;
  uint64_t shown = 0;
  if (const TextLayout* single = std::get_if<TextLayout>(&*r.text_layout)) {
    text_engine::HitTestInput in;
    in.x = lx;
    in.y = ly;
    // Left of the text, a point above or below the element keeps to the element's lines.
    in.element_height = double(frame.y1 - frame.y0) * s / frame.scale;
    shown = text_engine::text_hit_test(**single, in);
  } else {
    const TextParagraphs& set = *std::get<ParagraphsHandle>(*r.text_layout);
    if (set.entries.empty()) return 0;
    // Picks the last paragraph whose top is at or above the point. A point above them all keeps
    // the first, one below them all the last, and one in a gap the paragraph before it.
    size_t i = 0;
    while (i + 1 < set.entries.size() && ly >= double(set.entries[i + 1].y)) ++i;
    const ParagraphEntry& entry = set.entries[i];
    const text_engine::TextCursor c =
        text_engine::cursor_from_point(*entry.layout, lx, ly - double(entry.y));
    // The cursor counts bytes within its paragraph, so the index is mapped to an offset in the
    // whole element before the elision is undone.
    shown = paragraph_element_offset(paragraph_view(set, i), c.index);
  }
  if (r.truncation())
    shown = elided_display_to_source(shown, r.truncation()->prefix_end, r.truncation()->suffix_start);
  return std::min<uint64_t>(shown, t->text.size());
}

std::pair<uint64_t, uint64_t> text_unit_range(std::string_view text, uint64_t p, uint8_t mode) {
  p = char_start(text, std::min<uint64_t>(p, text.size()));
  // At the text's end there is no character to widen, so a word or line press takes the last one.
  // In "ab\n" offset 3 becomes 2, and a line press selects that line whole.
  if (mode != kGranularityCaret && p == text.size() && p != 0) p = char_before(text, p);
  if (mode == kGranularityCaret) return {p, p};
  if (mode == kGranularityWord) {
    if (text.empty()) return {0, 0};
    // A press after a line's last word takes that word; one on an empty line its line feed.
    if (p > 0 && (text[p] == '\n' || text[p] == '\r') && text[p - 1] != '\n') {
      // For "ab\r\n" pressed on the line feed at 3, this step gives 2 and the next one 1, so the
      // word is "ab" and not the line break.
      p = char_before(text, p);
      if (text[p] == '\r' && p > 0 && text[p - 1] != '\n') p = char_before(text, p);
    }
    return word_around(text, p);
  }
  // The search starts before p, so a line feed at p ends its own line. In "ab\ncd", p = 2 gives
  // [0, 3) and p = 4 gives [3, 5).
  const size_t before = p == 0 ? std::string_view::npos : text.rfind('\n', p - 1);
  const uint64_t start = before == std::string_view::npos ? 0 : before + 1;
  const size_t after = text.find('\n', p);
  const uint64_t end = after == std::string_view::npos ? text.size() : after + 1;
  return {start, end};
}

std::pair<uint64_t, uint64_t> selection_press_target(const SelectionView& rt, uint32_t e, uint64_t offset,
                                                     uint8_t granularity) {
  const std::pair<uint64_t, uint64_t> unit = text_unit_range(element_text(rt, e), offset, granularity);
  const TextContent* t = rt.elements.at(e).text.get();
  if (granularity != kGranularityWord || !t) return unit;
  // A word neither starts nor ends inside bytes that are never copied; one made only of them
  // stays whole.
  auto [a, b] = unit;
  const std::vector<ByteRange> ex = copy_excluded_ranges(*t);
  // Repeated until nothing moves, because excluded ranges may touch and need not come in order.
  // For a word [0, 10) with exclusions [3, 5) and [0, 3), the first pass moves a to 3 and the
  // second to 5. It ends because a only grows and never passes b.
  for (bool moved = true; moved;) {
    moved = false;
    for (const ByteRange& r : ex)
      if (r.start <= a && a < r.end && a < b) a = std::min<uint64_t>(r.end, b), moved = true;
  }
  for (bool moved = true; moved;) {
    moved = false;
    for (const ByteRange& r : ex)
      if (r.start < b && b <= r.end && b > a) b = std::max<uint64_t>(r.start, a), moved = true;
  }
  return a < b ? std::pair{a, b} : unit;
}

}  // namespace zarn
