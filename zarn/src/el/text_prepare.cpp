/*
 * Splits spans at inline-run edges, then applies the upper or lower case transform and moves the
 * stored byte ranges onto the new text. The splits come first, while spans and runs still share
 * the old offsets. If the case mapping fails or changes nothing, the splits remain and the text
 * stays.
 */
#include "zarn/src/el/text_prepare.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zarn {

namespace {

// Cuts a span only when `at` lies strictly inside it: [0, 10) at 4 becomes [0, 4) and [4, 10),
// both in the same style.
void split_spans_at(std::vector<TextSpan>& spans, uint32_t at) {
  for (size_t i = 0; i < spans.size(); ++i) {
    TextSpan& s = spans[i];
    if (s.start < at && at < s.end) {
      TextSpan tail = s;
      tail.start = at;
      s.end = at;
      // The insert may reallocate and leave `s` dangling, so its end is set beforehand.
      spans.insert(spans.begin() + static_cast<ptrdiff_t>(i) + 1, tail);
      ++i;
    }
  }
}

}  // namespace

void text_spans_prepare(TextContent& t) {
  // Dropped before the early returns, so no path keeps a key from before the preparation.
  t.cached_key.tag = 0;
  if (t.secure == 1) {
    t.case_transform = 2;
    return;
  }
  if (const TextExtras* x = t.extras.get()) {
    for (const InlineRun& r : x->inline_runs) {
      split_spans_at(t.spans, r.range.start);
      split_spans_at(t.spans, r.range.end);
    }
  }
  const uint8_t ct = t.case_transform;
  if (ct != 0 && ct != 1) return;

  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  icu::Edits edits;
  UErrorCode err = U_ZERO_ERROR;
  if (ct == 0) {
    icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(t.text.data(), int32_t(t.text.size())), sink, &edits, err);
  } else {
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(t.text.data(), int32_t(t.text.size())), sink, &edits, err);
  }
  if (U_FAILURE(err)) return;  // the text stays as written
  if (!edits.hasChanges()) return;

  // A case change can change lengths (ß → SS), so every range moves onto the new text.
  icu::Edits::Iterator it = edits.getFineIterator();
  const uint32_t old_len = static_cast<uint32_t>(t.text.size());
  auto move = [&](ByteRange& r) {
    UErrorCode e = U_ZERO_ERROR;
    auto map = [&](uint32_t i) -> uint32_t {
      // Ends at or past the old length go to the new end. Upper-casing "ıa" shrinks it from 3
      // bytes to 2, so [2, 3) becomes [1, 2).
      if (i >= old_len) return static_cast<uint32_t>(out.size());
      int32_t d = it.destinationIndexFromSourceIndex(int32_t(i), e);
      return U_FAILURE(e) ? static_cast<uint32_t>(out.size()) : static_cast<uint32_t>(d);
    };
    r.start = map(r.start);
    r.end = std::max(r.start, map(r.end));
  };
  for (TextSpan& s : t.spans) {
    ByteRange r{s.start, s.end};
    move(r);
    s.start = r.start;
    s.end = r.end;
  }
  if (t.extras.has()) {
    TextExtras& x = t.extras.mut();
    for (InlineRun& r : x.inline_runs) move(r.range);
    for (ByteRange& r : x.protected_ranges) move(r);
    for (ByteRange& r : x.copy.excluded) move(r);
    for (TextMark& m : x.marks) move(m.range);
    for (ByteRange& r : x.ranges) move(r);
    for (TextLink& l : x.links) move(l.range);
  }
  // Moved last, because the mapping above still reads out.size().
  t.text = std::move(out);
}

}  // namespace zarn
