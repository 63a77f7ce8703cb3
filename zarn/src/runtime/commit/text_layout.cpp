#include "zarn/src/runtime/commit/text_layout.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <variant>

#include "zarn-base/src/log.h"
#include "zarn-base/src/siphash.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn-base/src/wiping_string.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/flatten.h"
#include "zarn/src/runtime/commit/live_table.h"
#include "zarn/src/text/first_strong.h"
#include "zarn/src/text/layout_cache_touch.h"
#include "zarn/src/text/paragraphs.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/span.h"

namespace zarn {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr uint64_t kTruncationKeySeed = 0x74727563616b6579ull;

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

BaseDirection base_direction(const TextContent& t) {
  switch (t.direction_mode) {
    case 1:
      return t.rtl == 1 ? BaseDirection::RightToLeft : BaseDirection::LeftToRight;
    case 2:
      switch (first_strong_direction(t.text, false)) {
        case StrongDirection::RightToLeft: return BaseDirection::RightToLeft;
        case StrongDirection::LeftToRight: return BaseDirection::LeftToRight;
        default: return t.rtl == 1 ? BaseDirection::RightToLeft : BaseDirection::LeftToRight;
      }
    default:
      return BaseDirection::None;
  }
}

std::optional<uint64_t> cached_key_for(const TextContent& t, float scale) {
  if (t.secure != 1 && t.cached_key.tag == 1 && bits(t.cached_key.scale) == bits(scale)) return t.cached_key.key;
  return std::nullopt;
}

ElementText element_text(const TextContent& t, float scale) {
  ElementText e;
  e.text = t.text;
  e.spans = t.spans;
  e.style = &t.base;
  e.key = cached_key_for(t, scale);
  e.direction_mode = t.direction_mode;
  e.rtl = t.rtl == 1;
  e.wrap = t.wrap_a != 0;
  e.ellipsis = t.single_line_truncate != 0 || t.max_lines > 0;
  e.break_anywhere = t.layout_option != 0;
  if (const TextExtras* x = t.extras.get()) {
    e.indents = x->indents;
    e.objects = x->objects;
    e.excluded = x->glyphs != nullptr;
  }
  e.secure = t.secure == 1;
  return e;
}

// Spans moved onto text[0, p) + U+2026 + text[s, end): the cut part collapses behind the ellipsis.
std::vector<TextSpan> rebase_spans(std::span<const TextSpan> spans, uint64_t p, uint64_t s) {
  auto map = [&](uint64_t x) -> uint32_t {
    if (x <= p) return uint32_t(x);
    if (x < s) return uint32_t(p + kEllipsis.size());
    return uint32_t(x - s + p + kEllipsis.size());
  };
  std::vector<TextSpan> out;
  out.reserve(spans.size());
  for (const TextSpan& sp : spans) {
    TextSpan r = sp;
    r.start = map(sp.start);
    r.end = map(sp.end);
    if (r.start < r.end) out.push_back(r);
  }
  return out;
}

TextLayout compose_layout(RuntimeBuildState& rt, const TextContent& t, uint64_t p, uint64_t s,
                          std::optional<float> max_width, float scale) {
  const std::vector<TextSpan> spans = rebase_spans(t.spans, p, s);
  TextLayoutRequest q;
  q.spans = spans;
  q.style = &t.base;
  q.max_width = max_width;
  q.break_anywhere = t.layout_option != 0;
  q.direction = base_direction(t);
  q.scale = scale;
  const std::string_view text = t.text;
  const std::string_view tail = s < text.size() ? text.substr(s) : std::string_view();
  if (t.secure == 1) {
    // The cut password lives only in a buffer that wipes itself.
    WipingString composed;
    composed.reserve(p + kEllipsis.size() + tail.size());
    composed.append(text.substr(0, p));
    composed.append(kEllipsis);
    composed.append(tail);
    q.text = composed;
    q.secure = true;
    return build_text_layout(*rt.text, q);
  }
  std::string composed;
  composed.reserve(p + kEllipsis.size() + tail.size());
  composed.append(text.substr(0, p)).append(kEllipsis).append(tail);
  q.text = composed;
  return build_text_layout(*rt.text, q);
}

uint64_t displayed_length(uint64_t len, uint64_t p, uint64_t s) {
  if (p >= len) return len;
  if (s > len) return p + 3;
  return p + 3 + (len - s);
}

const TruncatedLayout* cache_hit(RuntimeBuildState& rt, const TextContent& t, const TruncationKey& key, uint8_t kind,
                                 uint64_t parameter, uint8_t wrap_mode, float scale, float width) {
  if (rt.truncation.empty()) return nullptr;
  auto it = rt.truncation.find(key.key);
  if (it == rt.truncation.end()) return nullptr;
  TruncationEntry& e = it->second;
  if (e.source_key != key.source || e.kind != kind || e.parameter != parameter || e.wrap_mode != wrap_mode ||
      e.scale_bits != bits(scale) || e.width_bits != bits(width) || e.source_text != t.text)
    return nullptr;
  e.stamp = rt.frame_counter;
  return &e.value;
}

void cache_insert(RuntimeBuildState& rt, const TextContent& t, const TruncationKey& key, uint8_t kind,
                  uint64_t parameter, uint8_t wrap_mode, float scale, float width, const TruncatedLayout& v) {
  const uint64_t cost = displayed_length(t.text.size(), v.prefix_end, v.suffix_start) * 64 + 2048;
  TruncationEntry e;
  e.key = key.key;
  e.value = v;
  e.source_key = key.source;
  e.stamp = rt.frame_counter;
  e.cost = uint32_t(std::min<uint64_t>(cost, 4294967295u));
  e.source_text = t.text;
  e.kind = kind;
  e.parameter = parameter;
  e.wrap_mode = wrap_mode;
  e.scale_bits = bits(scale);
  e.width_bits = bits(width);
  rt.truncation.insert_or_assign(key.key, std::move(e));
}

bool is_space_grapheme(std::string_view text, const std::vector<uint64_t>& b, size_t i) {
  std::string_view g = text.substr(b[i], b[i + 1] - b[i]);
  for (size_t k = 0; k < g.size();)
    if (!is_white_space(utf8_next(g, k))) return false;
  return true;
}

// A cut as the record keeps it. The engine holds a text's byte offsets in 32 bits, so no text it
// laid out cuts further.
Truncation record_cut(uint64_t prefix_end, uint64_t suffix_start) {
  if (std::max(prefix_end, suffix_start) > std::numeric_limits<uint32_t>::max())
    fatal("a text cut beyond 4 GiB reached the record");
  return Truncation{uint32_t(prefix_end), uint32_t(suffix_start)};
}

// The last line's advance without its trailing white space fits the width.
bool last_line_fits(const TextLayoutData& l, float w) {
  if (l.lines.empty()) return w + 0.5f >= 0.0f;
  const text_engine::LineRecord& last = l.lines.back();
  return last.advance - last.trailing_whitespace <= w + 0.5f;
}

}  // namespace

uint8_t text_wrap_mode(const TextContent& t) {
  if (t.wrap_a == 1 && t.copyable != 0) return 5;
  switch (t.wrap_c) {
    case 0: return 0;
    case 1: return t.wrap_a != 0 ? 3 : 0;
    case 2: return t.wrap_a;
    default: return 0;
  }
}

std::vector<uint64_t> grapheme_boundaries(std::string_view text, uint64_t from, uint64_t to) {
  std::vector<uint64_t> out;
  to = std::min<uint64_t>(to, text.size());
  from = std::min(from, to);
  out.reserve(std::max<uint64_t>(4, (to - from) / 2 + 1));
  UErrorCode err = U_ZERO_ERROR;
  thread_local std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, text.data() + from, int64_t(to - from), &err);
  if (!it || U_FAILURE(err)) {
    // Without segmentation every character counts as a grapheme.
    for (size_t i = from; i < to;) {
      out.push_back(i);
      utf8_next(text, i);
    }
    out.push_back(to);
    utext_close(&ut);
    return out;
  }
  it->setText(&ut, err);
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(from + uint64_t(b));
  utext_close(&ut);
  if (out.empty() || out.back() != to) out.push_back(to);
  return out;
}

std::optional<TruncationKey> truncation_cache_key(const TextContent& t, uint8_t kind, uint64_t parameter,
                                                  uint8_t wrap_mode, float scale, float width) {
  if (t.secure == 1) return std::nullopt;
  uint64_t source;
  if (std::optional<uint64_t> k = cached_key_for(t, scale)) {
    source = *k;
  } else {
    source = text_layout_key(t.text, t.spans, t.base, t.layout_option != 0, scale, {});
    if (t.direction_mode != 0)
      source ^= base_direction(t) == BaseDirection::RightToLeft ? kRtlDirectionSalt : kLtrDirectionSalt;
  }
  uint8_t b[1 + 8 + 4 + 1];
  b[0] = kind;
  std::memcpy(b + 1, &parameter, 8);
  const uint32_t wb = bits(width);
  std::memcpy(b + 9, &wb, 4);
  b[13] = wrap_mode;
  return TruncationKey{source, siphash13(source, kTruncationKeySeed, b)};
}

TruncatedLayout text_layout_node(RuntimeBuildState& rt, const TextContent& t, float scale, float w) {
  const std::optional<TruncationKey> key = truncation_cache_key(t, 0, t.truncate_pos, 0, scale, w);
  if (key)
    if (const TruncatedLayout* hit = cache_hit(rt, t, *key, 0, t.truncate_pos, 0, scale, w)) return *hit;

  const std::string_view text = t.text;
  const std::vector<uint64_t> b = grapheme_boundaries(text, 0, text.size());
  const uint64_t n = b.size() - 1;
  auto cut_for = [&](uint64_t kept) {
    uint64_t prefix = kept;
    uint64_t suffix = 0;
    if (t.truncate_pos == uint8_t(TruncatePos::Middle)) {
      suffix = kept / 2;
      prefix = kept - suffix;
    } else if (t.truncate_pos == uint8_t(TruncatePos::Start)) {
      prefix = 0;
      suffix = kept;
    }
    while (prefix > 0 && is_space_grapheme(text, b, prefix - 1)) --prefix;
    uint64_t si = n - suffix;
    while (si < n && is_space_grapheme(text, b, si)) ++si;
    return std::pair<uint64_t, uint64_t>{b[prefix], b[si]};
  };

  std::optional<TruncatedLayout> best;
  uint64_t lo = 0, hi = n;
  while (lo < hi) {
    const uint64_t kept = (lo + hi + 1) / 2;
    auto [p, s] = cut_for(kept);
    TextLayout l = compose_layout(rt, t, p, s, std::nullopt, scale);
    if (w + 0.5f >= l->width) {
      best = TruncatedLayout{std::move(l), p, s};
      lo = kept;
    } else {
      hi = kept - 1;
    }
  }
  if (!best) {
    auto [p, s] = cut_for(lo);
    best = TruncatedLayout{compose_layout(rt, t, p, s, std::nullopt, scale), p, s};
  }
  if (key) cache_insert(rt, t, *key, 0, t.truncate_pos, 0, scale, w, *best);
  return std::move(*best);
}

namespace {

// The layout of a text at `w` device px that the record does not hold yet. Out of line: most
// refreshes of a list's texts keep the layout they were handed, and need none of this frame.
[[gnu::noinline]] void refresh_anew(RuntimeBuildState& rt, ElementRecord& r, const TextContent* t, float w,
                                    float s) {
  const ElementText et = element_text(*t, s);
  const std::optional<float> max_width = t->wrap_a != 0 ? std::optional<float>(w) : std::nullopt;
  const ElementTextLayout* previous = r.text_layout ? &*r.text_layout : nullptr;
  ElementTextLayout laid =
      paragraphs_layout(*rt.text, et, r.edit_state().has(), max_width, TextAlign(t->align), previous, s, &r.text_cache);
  if (std::holds_alternative<ParagraphsHandle>(laid)) {
    r.text_layout = std::move(laid);
    r.set_truncation(std::nullopt);
    return;
  }
  TextLayout L = std::get<TextLayout>(std::move(laid));

  if (t->single_line_truncate == 1 && L->width > w + 0.5f) {
    TruncatedLayout cut = text_layout_node(rt, *t, s, w);
    r.text_layout = ElementTextLayout(std::move(cut.layout));
    r.set_truncation(record_cut(cut.prefix_end, cut.suffix_start));
    return;
  }

  const uint64_t M = t->max_lines;
  const uint64_t N = L->lines.size();
  const bool clamp = M > 0 && (N > M || (N >= 1 && !last_line_fits(*L, w)) || (N == 0 && w + 0.5f < 0));
  if (!clamp) {
    r.text_layout = ElementTextLayout(std::move(L));
    r.set_truncation(std::nullopt);
    // Never for a live text: its key changes as its value does, and its glyph table may draw it.
    if (et.key && !r.edit_state() && !(t->extras.has() && t->extras.get()->glyphs)) {
      r.text_laid_width = bits(w);
      r.text_laid_scale = bits(s);
    }
    return;
  }

  const uint8_t mode = text_wrap_mode(*t);
  const std::optional<TruncationKey> key = truncation_cache_key(*t, 1, M, mode, s, w);
  if (key)
    if (const TruncatedLayout* hit = cache_hit(rt, *t, *key, 1, M, mode, s, w)) {
      r.text_layout = ElementTextLayout(hit->layout);
      r.set_truncation(record_cut(hit->prefix_end, hit->suffix_start));
      return;
    }

  const std::string_view text = t->text;
  const uint64_t len = text.size();
  const uint64_t last_kept = std::min(N, M) >= 1 ? std::min(N, M) - 1 : 0;
  const uint64_t from = N == 0 ? 0 : std::min<uint64_t>(L->lines[last_kept].text_start, len);
  const uint64_t to = N <= M ? len : std::min<uint64_t>(L->lines[M].text_end, len);
  const std::vector<uint64_t> b = grapheme_boundaries(text, from, to);
  const uint64_t g = b.size() - 1;
  auto cut_for = [&](uint64_t m) -> uint64_t {
    for (uint64_t i = m; i >= 1; --i)
      if (!is_space_grapheme(text, b, i - 1)) return b[i];
    // Nothing but white space in the window: cut after the last character before it that is not.
    uint64_t cut = from;
    while (cut > 0) {
      size_t k = cut - 1;
      while (k > 0 && (uint8_t(text[k]) & 0xC0) == 0x80) --k;
      size_t probe = k;
      if (!is_white_space(utf8_next(text, probe))) break;
      cut = k;
    }
    return cut;
  };
  auto fits = [&](const TextLayout& l) { return l->lines.size() <= M && last_line_fits(*l, w); };

  std::optional<TruncatedLayout> best;
  uint64_t lo = 0, hi = g;
  while (lo < hi) {
    const uint64_t m = (lo + hi + 1) / 2;
    const uint64_t cut = cut_for(m);
    TextLayout l = compose_layout(rt, *t, cut, len, w, s);
    if (fits(l)) {
      best = TruncatedLayout{std::move(l), cut, len};
      lo = m;
    } else {
      hi = m - 1;
    }
  }
  if (!best) {
    const uint64_t cut = cut_for(lo);
    best = TruncatedLayout{compose_layout(rt, *t, cut, len, w, s), cut, len};
  }
  if (key) cache_insert(rt, *t, *key, 1, M, mode, s, w, *best);
  r.text_layout = ElementTextLayout(best->layout);
  r.set_truncation(record_cut(best->prefix_end, best->suffix_start));
}

// A text not kept as it was laid out: laid out anew, or drawn from its live table.
[[gnu::noinline]] void refresh_at(RuntimeBuildState& rt, ElementRecord& r, float w, float s) {
  const TextContent* t = r.text.get();
  if (!t || !rt.text) return;
  r.text_laid_width = kNoLaidWidth;
  // Live text whose value its glyph table draws needs no layout of its own; only a text with a
  // glyph source can be one, and few texts have extras at all.
  if (const TextExtras* x = t->extras.get(); x && x->glyphs && live_table_refresh(rt, r, s)) return;
  refresh_anew(rt, r, t, w, s);
}

}  // namespace

void text_layout_refresh(RuntimeBuildState& rt, ElementRecord& r, float content_width, float s) {
  const float w = content_width * s;
  // Laid out (or handed over for a text equal in every input of its layout) at this width and
  // scale: keyed, not live, so none of the text is read. Where the cache still holds that
  // layout, a lookup would find it again. Apart from the rest, whose paths save more registers.
  if (r.text_laid_width == bits(w) && r.text_laid_scale == bits(s) && r.text_layout && !r.truncation() &&
      r.text.has() && rt.text)
    if (const TextLayout* held = std::get_if<TextLayout>(&*r.text_layout);
        held && layout_cache_touch(*rt.text, r.text_cache, *held))
      return;
  refresh_at(rt, r, w, s);
}

namespace {

// Two texts of one key that lay out alike at one width: plain, cached, and equal in each field
// their layout and its truncation read.
// The eight flag bytes from the direction mode to the second wrap byte (direction, wrap,
// truncation, copy, secure, layout option), each an input of the layout, read as one word.
uint64_t layout_flag_bytes(const TextContent& t) {
  static_assert(offsetof(TextContent, wrap_c) == offsetof(TextContent, direction_mode) + 7);
  uint64_t v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(&t) + offsetof(TextContent, direction_mode), sizeof v);
  return v;
}

[[gnu::always_inline]] inline bool same_layout_inputs(const TextContent& a, const TextContent& b,
                                                      bool same_text = false) {
  return layout_flag_bytes(a) == layout_flag_bytes(b) && a.secure == 0 && !a.extras.has() && !b.extras.has() &&
         a.truncate_pos == b.truncate_pos && a.max_lines == b.max_lines && a.align == b.align &&
         (same_text || (a.spans.empty() && b.spans.empty() && a.text == b.text));
}

// Both texts cached under one key at one scale.
bool same_key(const TextContent& a, const TextContent& b) {
  return a.cached_key.tag == 1 && b.cached_key.tag == 1 && b.cached_key.key == a.cached_key.key &&
         bits(b.cached_key.scale) == bits(a.cached_key.scale);
}

// The carry's test for two texts of one key: equal in every input of the layout, the old layout
// untruncated and found in the cache at its width, neither record a text field.
// In line: the flatten's carry runs it for every text, and the call cost more than its tests.
[[gnu::always_inline]] inline bool carries(const ElementRecord& old, const ElementRecord& now, const TextContent& a,
                                           const TextContent& b, bool same_text = false) {
  const TextLayoutSlot& taken = old.text_layout;
  return !now.text_layout && taken && std::holds_alternative<TextLayout>(*taken) &&
         old.text_laid_width != kNoLaidWidth && !old.truncation() && !old.edit_state() && !now.edit_state() &&
         same_layout_inputs(a, b, same_text);
}

// What a new record takes of the old one of its id: its cache positions, a text field's
// paragraphs, and the layout of a text equal in every input of it; a small edit of a cached
// text is noted. The old record's layout is moved straight into the new record.
void hand_over(ElementRecord& old, ElementRecord& now, RuntimeBuildState& rt) {
  TextLayoutSlot& taken = old.text_layout;
  now.text_cache = old.text_cache;
  // A text field starts from its paragraphs of the last build; everything else is laid out anew.
  if (!now.text_layout && taken && std::holds_alternative<ParagraphsHandle>(*taken) && now.edit_state()) {
    now.text_layout.emplace(std::move(*taken));
    taken.reset();
  }

  const TextContent* a = old.text.get();
  const TextContent* b = now.text.get();
  if (!a || !b || a->cached_key.tag != 1) return;
  if (same_key(*a, *b)) {
    if (carries(old, now, *a, *b)) {
      now.text_layout.emplace(std::move(*taken));
      now.text_laid_width = old.text_laid_width;
      now.text_laid_scale = old.text_laid_scale;
    }
    return;
  }
  const std::string_view x = a->text, y = b->text;
  if (x == y) return;
  size_t prefix = 0;
  while (prefix < x.size() && prefix < y.size() && x[prefix] == y[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < x.size() - prefix && suffix < y.size() - prefix &&
         x[x.size() - 1 - suffix] == y[y.size() - 1 - suffix])
    ++suffix;
  if ((prefix + suffix) * 2 >= std::max(x.size(), y.size())) rt.edited_text_keys.insert(a->cached_key.key);
}

// A carry goes back to its old record, as the pass had found the records.
void carry_undo(std::span<ElementRecord> old_records, std::span<ElementRecord> new_records,
                std::span<const uint8_t> carried, std::span<const std::pair<uint32_t, uint32_t>> pairs) {
  for (auto [o, n] : pairs) {
    if (o >= carried.size() || carried[o] != kTextCarried || n >= new_records.size()) continue;
    ElementRecord& now = new_records[n];
    old_records[o].text_layout.emplace(std::move(*now.text_layout));
    old_records[o].text_laid_width = now.text_laid_width;
    old_records[o].text_laid_scale = now.text_laid_scale;
    now.text_layout.reset();
    now.text_laid_width = kNoLaidWidth;
    now.text_cache = TextCacheHint{};
  }
}

}  // namespace

// Flattened: the flatten calls it for most texts, and its steps out of line cost more than they do.
[[gnu::flatten]] uint8_t text_layout_carry(ElementRecord& old, ElementRecord& now, bool same_text) {
  if (!old.text_layout && !old.text.has()) return kTextNone;
  const TextContent* a = old.text.get();
  const TextContent* b = now.text.get();
  // Texts the flatten found equal have one key: it gave the new one its donor's.
  if (!a || !b || (!same_text && !same_key(*a, *b)) || !carries(old, now, *a, *b, same_text)) return kTextLeft;
  now.text_cache = old.text_cache;
  // A single layout, as carries found: moved as one, not through the variant's choice of kind,
  // and its moved-from handle goes with one test.
  TextLayout held = std::move(*std::get_if<TextLayout>(&*old.text_layout));
  if (old.text_layout->index() != 0) __builtin_unreachable();
  old.text_layout.reset();
  if (now.text_layout) __builtin_unreachable();  // as carries found: nothing to drop first
  now.text_layout.emplace(std::in_place_type<TextLayout>, std::move(held));
  now.text_laid_width = old.text_laid_width;
  now.text_laid_scale = old.text_laid_scale;
  return kTextCarried;
}

void text_layout_pass(std::span<ElementRecord> old_records, std::span<ElementRecord> new_records,
                      const IdIndex& new_index, RuntimeBuildState& rt,
                      std::span<const ElementRun> runs, std::span<const uint8_t> carried,
                      std::span<const std::pair<uint32_t, uint32_t>> pairs) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  ranges.reserve(runs.size());
  for (const ElementRun& r : runs) ranges.emplace_back(r.old_start, r.length);
  std::sort(ranges.begin(), ranges.end());
  size_t next = 0;
  // With one index entry per new record the ids are unique, so a record with the old one's id
  // as far on as the last match was is the one the index names: tables in the same order need
  // no hashing.
  const bool unique = new_index.size() == new_records.size();
  if (carried.size() != old_records.size()) carried = {};
  // The flatten's carries stand only where its donor is the record the index names and the old
  // record is in no reused run: else they go back and the pass hands everything over.
  if (!carried.empty()) {
    bool undo = !unique;
    for (size_t i = 0; !undo && i < pairs.size() && !ranges.empty(); ++i) {
      const uint64_t o = pairs[i].first;
      if (o >= carried.size() || carried[o] != kTextCarried) continue;
      auto it = std::upper_bound(ranges.begin(), ranges.end(), std::pair<uint64_t, uint64_t>(o, UINT64_MAX));
      undo = it != ranges.begin() && o < std::prev(it)->first + std::prev(it)->second;
    }
    if (undo) {
      carry_undo(old_records, new_records, carried, pairs);
      carried = {};
    }
  }
  uint64_t shift = 0;  // the last match's new index less its old one, wrapping
  for (uint64_t k = 0; k < old_records.size();) {
    if (!carried.empty()) {
      // Most records were handed over by the flatten or had nothing to hand over: on to the next
      // one it left. What it passes over is in no reused run, or holds no layout to drop.
      const void* left = std::memchr(carried.data() + k, kTextLeft, carried.size() - k);
      if (!left) break;
      k = uint64_t(static_cast<const uint8_t*>(left) - carried.data());
    }
    while (next < ranges.size() && ranges[next].first + ranges[next].second <= k) ++next;
    if (next < ranges.size() && ranges[next].first <= k) {
      const uint64_t end = std::min<uint64_t>(ranges[next].first + ranges[next].second, old_records.size());
      for (; k < end; ++k) old_records[k].text_layout.reset();
      continue;
    }
    const uint64_t old_at = k;
    ElementRecord& old = old_records[k++];
    if (!old.text_layout && !old.text.has()) continue;  // nothing to hand over or compare
    uint64_t at = old_at + shift;
    if (!unique || at >= new_records.size() || new_records[at].node_id != old.node_id) {
      auto it = new_index.find(old.node_id);
      if (it == new_index.end()) continue;
      at = it->second;
    }
    if (at < new_records.size() && new_records[at].node_id == old.node_id) {
      shift = at - old_at;
      hand_over(old, new_records[at], rt);
    }
    // The old record keeps no layout: what was not handed over goes now.
    old.text_layout.reset();
  }
}

layout::StoreMeasureFn leaf_measure_fn(RuntimeBuildState& rt, const layout::LayoutStore& store,
                                       std::span<const ElementRecord> table, float scale) {
  return [&rt, &store, table, scale](uint32_t node, uint64_t key, layout::Size<layout::OptF> known,
                                     layout::Size<layout::AvailableSpace> avail) -> layout::Size<float> {
    layout::Size<float> out{known.width.value_or(0.0f), known.height.value_or(0.0f)};
    if (node >= store.owners.size() || store.owners[node] >= table.size()) return out;
    const TextContent* t = table[store.owners[node]].text.get();
    if (!t && (key & kImageRatioMask) == kImageRatioKey) {
      // A picture: one side known (or offered), the other from its ratio.
      const float ratio = std::bit_cast<float>(uint32_t(key));
      if (known.width && !known.height) {
        out.height = *known.width / ratio;
      } else if (known.height && !known.width) {
        out.width = *known.height * ratio;
      } else if (!known.width && avail.width.kind == layout::AvailableKind::kDefinite) {
        out = {avail.width.value, avail.width.value / ratio};
      }
      return out;
    }
    if (!t || !rt.text) return out;
    float limit = std::numeric_limits<float>::infinity();
    if (known.width) {
      limit = *known.width;
    } else if (avail.width.kind == layout::AvailableKind::kDefinite) {
      limit = avail.width.value;
    } else if (avail.width.kind == layout::AvailableKind::kMinContent) {
      limit = 0.0f;
    }
    const std::optional<float> max_width =
        t->wrap_a != 0 && std::isfinite(limit) ? std::optional<float>(std::max(limit, 0.0f) * scale) : std::nullopt;
    TextLayout l = layout_text_content(*rt.text, element_text(*t, scale), max_width, TextAlign(t->align), scale);
    float height = l->height;
    if (t->max_lines > 0 && l->lines.size() > t->max_lines) height = l->lines[t->max_lines - 1].bottom;
    if (!known.width) out.width = l->width / scale;
    if (!known.height) out.height = height / scale;
    return out;
  };
}

}  // namespace zarn
