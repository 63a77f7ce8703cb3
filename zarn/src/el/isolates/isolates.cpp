/*
 * Rewrites a text so that its requested ranges and payload-free inline runs sit between an opening
 * isolate and a PDI, each three bytes of UTF-8. Isolates are first gathered into one sorted,
 * disjoint list; the new string is then built from it, and the same list moves every stored byte
 * range. The old text must stay in place until the end, because `old` refers to it throughout.
 */
#include "zarn/src/el/isolates/isolates.h"

#include <algorithm>
#include <string>

#include "zarn-base/src/log.h"

namespace zarn {

namespace {

constexpr char kPdi[3] = {'\xE2', '\x81', '\xA9'};

// True at either end of the text and before any byte that is not a UTF-8 continuation byte
// (10xxxxxx), so a marker never splits a character.
bool is_boundary(const std::string& s, uint32_t i) {
  if (i == 0 || i == s.size()) return true;
  if (i > s.size()) return false;
  return (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

[[noreturn]] void index_fault(uint32_t i) {
  fatal("byte index " + std::to_string(i) + " is not a char boundary of the text (zarn/src/el/isolates)");
}

void check_boundary(const std::string& s, uint32_t i) {
  if (!is_boundary(s, i)) index_fault(i);
}

// Matches LRI, RLI and FSI, which differ only in their last byte (A6, A7, A8).
bool opens_isolate_before(const std::string& s, uint32_t at) {
  if (at < 3) return false;
  return s[at - 3] == '\xE2' && s[at - 2] == '\x81' &&
         (s[at - 1] == '\xA6' || s[at - 1] == '\xA7' || s[at - 1] == '\xA8');
}

bool pdi_at(const std::string& s, uint32_t at) {
  // Widened to 64 bits so that adding 3 cannot wrap for an offset near the 32-bit limit.
  return uint64_t(at) + 3 <= s.size() && s.compare(at, 3, kPdi, 3) == 0;
}

void insert_sorted(std::vector<IsolateRequest>& list, IsolateRequest value) {
  auto pos = std::find_if(list.begin(), list.end(), [&](const IsolateRequest& r) { return r.start >= value.start; });
  list.insert(pos, value);
}

void remap(const std::vector<IsolateRequest>& l, ByteRange& r) {
  auto [a, b] = isolate_remap_range(l, r.start, r.end);
  r = {a, b};
}

}  // namespace

// Each marker inserted ahead of an endpoint shifts it by 3. With one isolate at 2..4, the range
// 2..4 becomes 5..7, inside the markers, while 0..4 becomes 0..10 and takes in both.
std::pair<uint32_t, uint32_t> isolate_remap_range(const std::vector<IsolateRequest>& l, uint32_t a,
                                                  uint32_t b) {
  // The first isolate that holds the whole range decides whether endpoints touching its edges stay
  // inside the markers.
  const IsolateRequest* k = nullptr;
  for (const IsolateRequest& r : l) {
    if (r.start <= a && b <= r.end) {
      k = &r;
      break;
    }
  }
  uint64_t before_a = 0, before_b = 0;
  for (const IsolateRequest& r : l) {
    before_a += (r.start < a) + (k && a == k->start && r.start == a) + (r.end <= a);
    before_b += (r.start < b) + (r.end < b) + (!(k && b == k->end) && r.end == b);
  }
  uint32_t na = static_cast<uint32_t>(a + 3 * before_a);
  uint32_t nb = static_cast<uint32_t>(b + 3 * before_b);
  // An empty range at an isolate's end would come out inverted: 4..4 in 2..4 gives 10 and 7, so
  // the end is raised to 10.
  return {na, std::max(na, nb)};
}

void isolates_apply(TextContent& t) {
  if (t.secure == 1) return;
  const TextExtras* ex = t.extras.get();
  if (ex && ex->glyphs) return;
  bool work = ex && !ex->isolate_requests.empty();
  if (ex && !work)
    for (const InlineRun& r : ex->inline_runs) work = work || !r.payload;
  if (!work) return;

  TextExtras& x = t.extras.mut();
  std::vector<IsolateRequest> list = std::move(x.isolate_requests);
  x.isolate_requests.clear();
  const std::string& old = t.text;
  for (const InlineRun& run : x.inline_runs) {
    if (run.payload) continue;
    const uint32_t s = run.range.start, e = run.range.end;
    check_boundary(old, s);
    check_boundary(old, e);
    // A run wrapped by an earlier call was remapped to lie just inside its markers, so this test
    // keeps a second call from wrapping it again.
    if (s > 0 && opens_isolate_before(old, s) && pdi_at(old, e)) continue;
    bool overlaps = std::any_of(list.begin(), list.end(), [&](const IsolateRequest& r) { return r.start < e && s < r.end; });
    // A run that overlaps a listed isolate is left out, as the list must stay disjoint; ranges
    // that merely touch are both kept.
    if (overlaps) continue;
    insert_sorted(list, IsolateRequest{s, e, 2});
  }
  if (list.empty()) return;

  std::string out;
  out.reserve(old.size() + 6 * list.size());
  uint32_t pos = 0;
  for (const IsolateRequest& r : list) {
    // Unsorted, overlapping or out-of-range entries stop here, before the unsigned subtraction
    // below could wrap.
    if (r.start < pos || r.end < r.start || r.end > old.size()) index_fault(r.start < pos ? r.start : r.end);
    check_boundary(old, r.start);
    check_boundary(old, r.end);
    out.append(old, pos, r.start - pos);
    const char open[3] = {'\xE2', '\x81', static_cast<char>(0xA6 + std::min<uint8_t>(r.kind, 2))};
    out.append(open, 3);
    out.append(old, r.start, r.end - r.start);
    out.append(kPdi, 3);
    pos = r.end;
  }
  out.append(old, pos, std::string::npos);

  for (TextSpan& s : t.spans) {
    auto [a, b] = isolate_remap_range(list, s.start, s.end);
    s.start = a;
    s.end = b;
  }
  for (InlineRun& r : x.inline_runs) remap(list, r.range);
  for (ByteRange& r : x.protected_ranges) remap(list, r);
  for (ByteRange& r : x.copy.excluded) remap(list, r);
  for (TextMark& m : x.marks) remap(list, m.range);
  for (ByteRange& r : x.ranges) remap(list, r);
  for (TextLink& l : x.links) remap(list, l.range);

  auto insert_protected = [&](ByteRange r) {
    auto at = std::find_if(x.protected_ranges.begin(), x.protected_ranges.end(),
                           [&](const ByteRange& p) { return p.start >= r.start; });
    x.protected_ranges.insert(at, r);
  };
  // Done after the remapping, since these ranges are already in new offsets and would otherwise
  // shift twice. Each earlier isolate added 6 bytes; for a first isolate at 2..4 the markers lie
  // at 2..5 and 7..10.
  for (uint32_t i = 0; i < list.size(); ++i) {
    insert_protected({list[i].start + 6 * i, list[i].start + 6 * i + 3});
    insert_protected({list[i].end + 6 * i + 3, list[i].end + 6 * i + 6});
  }
  t.text = std::move(out);
  t.cached_key.tag = 0;
}

}  // namespace zarn
