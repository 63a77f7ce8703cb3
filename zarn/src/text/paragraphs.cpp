/*
 * Lays out an element's text as a stack of paragraph layouts, so that an edit or a new width
 * redoes only part of the work. Texts that do not qualify, or that have no line feed and no
 * objects, get a single layout. Otherwise the code derives a content key, tries the cache, picks
 * an earlier set to borrow from, splits the text at line feeds, pairs the pieces with that set's
 * entries and stacks the results. Pairing needs both the chosen set and the split, so it comes
 * after them. Secure text skips the cache and the borrowing.
 */
#include "zarn/src/text/paragraphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/text/ranged_records.h"
#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/first_strong.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

constexpr std::string_view kOpenMark = "\xE2\x81\xA8";   // U+2068 FIRST STRONG ISOLATE
constexpr std::string_view kCloseMark = "\xE2\x81\xA9";  // U+2069 POP DIRECTIONAL ISOLATE

bool same_width(const std::optional<float>& a, const std::optional<float>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

BaseDirection whole_text_direction(const ElementText& t) {
  switch (first_strong_direction(t.text, false)) {
    case StrongDirection::RightToLeft:
      return BaseDirection::RightToLeft;
    case StrongDirection::LeftToRight:
      return BaseDirection::LeftToRight;
    default:
      return t.rtl ? BaseDirection::RightToLeft : BaseDirection::LeftToRight;
  }
}

uint64_t salted(uint64_t key, BaseDirection d) {
  if (d == BaseDirection::LeftToRight) return key ^ kLtrDirectionSalt;
  if (d == BaseDirection::RightToLeft) return key ^ kRtlDirectionSalt;
  return key;
}

// The content key leaves out width and alignment, so sets of one text at several widths share it;
// this key adds them, and the indents when they are active.
uint64_t full_paragraph_key(uint64_t paragraph_content_key, const std::optional<float>& max_width, TextAlign align,
                            std::span<const BlockIndent> indents) {
  std::optional<std::span<const BlockIndent>> given;
  if (indents_active(indents)) given = indents;
  return text_layout_key_extend(paragraph_content_key ^ kParagraphKeySalt, max_width, uint8_t(align), given);
}

// One paragraph of the text being laid out.
struct Piece {
  uint64_t start = 0, end = 0;
  std::vector<size_t> objects;  // element object indexes
  std::vector<std::pair<uint32_t, uint32_t>> ranges;  // relative to start
  uint8_t direction = 0;
  uint64_t key = 0;
  BlockIndent indent;
};

// 0 or 1 when the paragraph's characters outside its objects decide, else none.
std::optional<uint8_t> piece_direction(std::string_view text, const Piece& p) {
  // Text inside objects is passed over, so embedded content cannot set the paragraph's direction:
  // with an object at 2..5 the stretch 0..2 is tried first, then the text from 5 on.
  uint64_t from = p.start;
  auto stretch = [&](uint64_t a, uint64_t b) -> std::optional<uint8_t> {
    switch (first_strong_direction(text.substr(a, b - a), false)) {
      case StrongDirection::LeftToRight:
        return 0;
      case StrongDirection::RightToLeft:
        return 1;
      default:
        return std::nullopt;
    }
  };
  for (auto [a, b] : p.ranges) {
    if (auto d = stretch(from, p.start + a)) return d;
    from = p.start + b;
  }
  return stretch(from, p.end);
}

// A paragraph's slice with its objects wrapped in isolation marks.
std::string marked_text(std::string_view text, const Piece& p) {
  std::string out;
  // Two three-byte marks per object: ten bytes with one object become sixteen.
  out.reserve(p.end - p.start + 6 * p.ranges.size());
  uint64_t from = p.start;
  for (auto [a, b] : p.ranges) {
    out.append(text.substr(from, p.start + a - from));
    out.append(kOpenMark);
    out.append(text.substr(p.start + a, b - a));
    out.append(kCloseMark);
    from = p.start + b;
  }
  out.append(text.substr(from, p.end - from));
  return out;
}

// The steps of one paragraph layout: split, key, pair with the reuse base, lay out, stack.
struct ParagraphBuild {
  TextState& state;
  const ElementText& t;
  const TextStyle& style;
  std::optional<float> max_width;
  TextAlign align;
  float scale;

  uint64_t content_key = 0;  // the paragraph content key
  uint64_t full_key = 0;
  // The earlier set to pair with. It is a borrowed pointer to a set held by the previous layout or
  // the cache, so its holder must keep it until stack() is done.
  const TextParagraphs* base = nullptr;
  // True when `base` has another width or alignment, so its paragraphs need their lines broken
  // again.
  bool geometry = false;
  // The set last stored in the state, taken when it has the same content at another width or
  // alignment; it is consulted, at equal indexes, for pieces that `base` could not supply.
  const TextParagraphs* last = nullptr;
  std::vector<Piece> pieces{};
  uint64_t bytes_done = 0;  // laid out or broken again

  // Hashes the style with empty text, so what the paragraphs share is hashed once and mixed into
  // each piece's key.
  uint64_t style_key() const {
    LayoutKeyHasher h;
    h.write_u64(text_layout_key("", {}, style, false, scale, {}));
    h.write_bool(t.break_anywhere);
    return h.finish();
  }

  // Makes one piece per stretch between line feeds: "ab\n\ncd" gives 0..2, 3..3 and 4..6. A final
  // line feed leaves an empty last piece, and empty text gives one empty piece.
  void split() {
    const uint64_t sk = style_key();
    uint64_t start = 0;
    for (;;) {
      const size_t lf = t.text.find('\n', start);
      Piece p;
      p.start = start;
      p.end = lf == std::string_view::npos ? t.text.size() : lf;
      p.objects = paragraph_object_indexes(t.text, t.objects, p.start, p.end);
      for (size_t i : p.objects) {
        p.ranges.emplace_back(uint32_t(t.objects[i].start - p.start), uint32_t(t.objects[i].end - p.start));
      }
      const size_t index = pieces.size();
      if (index < t.indents.size()) p.indent = t.indents[index];
      if (auto d = piece_direction(t.text, p)) {
        p.direction = *d;
      } else {
        // A paragraph without a deciding character follows the one before it, and the first
        // follows the element. The key hashes the direction, so it is computed after this.
        p.direction = pieces.empty() ? uint8_t(t.rtl) : pieces.back().direction;
      }
      p.key = piece_key(p, sk);
      pieces.push_back(std::move(p));
      if (lf == std::string_view::npos) break;
      start = lf + 1;
    }
  }

  // Offsets enter the key relative to the paragraph, so a paragraph pushed down by an edit above
  // it keeps its key. Width and alignment stay out, which lets a match at another width be reused
  // by breaking its lines again.
  uint64_t piece_key(const Piece& p, uint64_t sk) const {
    LayoutKeyHasher h;
    h.write_text(t.text.substr(p.start, p.end - p.start));
    h.write_u64(sk);
    h.write_u8(p.direction);
    h.write_u8(p.indent.kind);
    if (p.indent.kind == 1 || p.indent.kind == 2) h.write_u8(p.indent.level);
    const ParagraphSpan ps{uint32_t(p.start), uint32_t(p.end), p.ranges};
    for (const TextSpan& s : t.spans) {
      if (!(s.start < p.end && s.end > p.start)) continue;
      write_span_key(h, s, paragraph_local_offset(ps, uint32_t(std::max<uint64_t>(s.start, p.start) - p.start)),
                     paragraph_local_offset(ps, uint32_t(std::min<uint64_t>(s.end, p.end) - p.start)));
    }
    for (size_t k = 0; k < p.objects.size(); ++k) {
      // Stepping three bytes inwards passes the marks: an object at 2..5 is keyed by 5..8, where
      // marked_text puts its bytes.
      write_object_key(h, t.objects[p.objects[k]], paragraph_local_offset(ps, p.ranges[k].first) + 3,
                       paragraph_local_offset(ps, p.ranges[k].second) - 3);
    }
    return h.finish();
  }

  // A previous set of the same width and alignment becomes the base directly. If either changed, a
  // cached set of the previous content at the new values is preferred, because its paragraphs can
  // be shared as they are; failing that, the previous set serves and its lines are broken again.
  void choose_reuse(const ElementTextLayout* previous) {
    if (previous) {
      if (const auto* prev = std::get_if<ParagraphsHandle>(previous); prev && *prev) {
        const TextParagraphs& p = **prev;
        if (same_width(p.max_width, max_width) && p.align == uint8_t(align)) {
          base = &p;
        } else {
          const uint64_t k = full_paragraph_key(p.content_key, max_width, align, t.indents);
          auto it = state.paragraph_cache.find(k);
          base = it != state.paragraph_cache.end() ? it->second.paragraphs.get() : &p;
        }
      }
    }
    geometry = base && (!same_width(base->max_width, max_width) || base->align != uint8_t(align));
    const TextParagraphs* slot = state.last_paragraphs.get();
    if (slot && slot->content_key == content_key &&
        (!same_width(slot->max_width, max_width) || slot->align != uint8_t(align))) {
      last = slot;
    }
  }

  // Whether an entry of an earlier set stands for the same paragraph text.
  bool same_source(const TextParagraphs& set, const ParagraphEntry& e, const Piece& p) const {
    // Equal keys are backed by comparing the bytes, so a hash collision cannot lend another
    // paragraph's layout. The bounds test comes before substr because a set built from secure text
    // has an empty source.
    return e.key == p.key && e.end <= set.source.size() &&
           std::string_view(set.source).substr(e.start, e.end - e.start) == t.text.substr(p.start, p.end - p.start);
  }

  // For each piece, the base entry it pairs with (prefix and suffix by key).
  std::vector<const ParagraphEntry*> pair_with_base() const {
    std::vector<const ParagraphEntry*> paired(pieces.size(), nullptr);
    if (!base) return paired;
    // Matches the common head and tail around an edited middle. With old A B C D and new A X Y C
    // D, prefix is 1 and suffix 2; X and Y stay unpaired, and new index 3 maps to 3 + 4 - 5 = 2.
    const size_t n = pieces.size(), m = base->entries.size(), most = std::min(n, m);
    size_t prefix = 0;
    while (prefix < most && same_source(*base, base->entries[prefix], pieces[prefix])) ++prefix;
    size_t suffix = 0;
    // Counting the prefix in the limit keeps a base entry from being paired twice: old A A against
    // new A A A gives prefix 2 and suffix 0.
    while (prefix + suffix < most && same_source(*base, base->entries[m - 1 - suffix], pieces[n - 1 - suffix])) {
      ++suffix;
    }
    for (size_t i = 0; i < prefix; ++i) paired[i] = &base->entries[i];
    for (size_t i = n - suffix; i < n; ++i) paired[i] = &base->entries[i + m - n];
    return paired;
  }

  // Goes from cheap to costly: the paired layout as it is, an earlier one with its lines broken
  // again, or a new one built from the marked text. `bytes_done` counts the last two.
  TextLayout layout_piece(size_t i, const ParagraphEntry* paired) {
    const Piece& p = pieces[i];
    const std::span<const BlockIndent> indent = p.indent.kind != 0 ? std::span(&p.indent, 1) : std::span<const BlockIndent>();
    if (paired && !geometry) return paired->layout;
    const ParagraphEntry* again = paired;
    if (!again && last && i < last->entries.size() && same_source(*last, last->entries[i], p)) again = &last->entries[i];
    if (again) {
      TextLayout l = again->layout;
      relayout_text(l, LineBreakParams{p.indent.kind != 0, indent, style.size, scale, max_width}, align);
      bytes_done += p.end - p.start;
      return l;
    }
    std::string text = marked_text(t.text, p);
    std::vector<InlineObject> kept;
    for (size_t k : p.objects) kept.push_back(t.objects[k]);
    const ParagraphSpan ps{uint32_t(p.start), uint32_t(p.end), p.ranges};
    const std::vector<TextSpan> spans = spans_in_paragraph(t.spans, ps);
    const std::vector<InlineObject> objects = objects_in_paragraph(kept, ps);
    bytes_done += p.end - p.start;
    TextLayout l = build_text_layout(state, TextLayoutRequest{.key = p.key,
                                                              .text = text,
                                                              .spans = spans,
                                                              .indents = indent,
                                                              .objects = objects,
                                                              .style = &style,
                                                              .max_width = max_width,
                                                              .align = align,
                                                              .break_anywhere = t.break_anywhere,
                                                              .mode = LayoutMode::Uncached,
                                                              .direction = p.direction ? BaseDirection::RightToLeft
                                                                                       : BaseDirection::LeftToRight,
                                                              .scale = scale,
                                                              .secure = t.secure});
    if (t.secure) std::memset(text.data(), 0, text.size());
    return l;
  }

  // One line's height: size 16 without a positive line height, at scale 2, gives 1.25 * 16 * 2 =
  // 40.
  float empty_height() const {
    const float lh = (style.line_height > 0 ? style.line_height : 1.25f * style.size) * scale;
    return lh;
  }

  TextParagraphs stack(const std::vector<const ParagraphEntry*>& paired) {
    TextParagraphs out;
    out.entries.reserve(pieces.size());
    double sum = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      Piece& p = pieces[i];
      ParagraphEntry e;
      e.layout = layout_piece(i, paired[i]);
      // The ranges are moved out after layout_piece, which still reads them.
      e.objects = std::move(p.ranges);
      e.start = p.start;
      e.end = p.end;
      e.key = p.key;
      e.direction = p.direction;
      e.height = e.layout->height;
      if (p.start == p.end) {
        const float lh = empty_height();
        if (!std::isnan(lh)) e.height = std::max(e.height, lh);
      }
      // Positions are rounded from the unrounded sum, so the error does not build up: heights of
      // 20.4 give y 0, 20 and 41, where adding rounded heights would give 40.
      e.y = float(std::round(sum));
      sum += double(e.height);
      out.width = std::fmax(out.width, e.layout->width);
      out.full_width = std::fmax(out.full_width, e.layout->full_width);
      out.entries.push_back(std::move(e));
    }
    out.height = float(sum);
    out.max_width = max_width;
    out.content_key = content_key;
    out.align = uint8_t(align);
    const auto m = face_vertical_metrics(state, style.family, style.italic ? 1 : 0, style.weight);
    // A quarter of the face's vertical extent: metrics 0.9 and -0.3 at size 16 and scale 1 give
    // 4.8. Without metrics a quarter of the size, here 4, stands in.
    out.break_width = m ? 0.25f * (m->first + std::fabs(m->second)) * style.size * scale : 0.25f * style.size * scale;
    if (!t.secure) out.source.assign(t.text);
    return out;
  }
};

}  // namespace

std::vector<size_t> paragraph_object_indexes(std::string_view text, std::span<const InlineObject> objects,
                                             uint64_t p0, uint64_t p1) {
  std::vector<size_t> out;
  for (size_t i = 0; i < objects.size(); ++i) {
    const InlineObject& o = objects[i];
    // An object must lie inside one paragraph, so one that spans a line feed is dropped, as is an
    // empty one.
    if (o.start < p0 || o.start >= o.end || o.end > p1) continue;
    // A mark inserted inside a multi-byte character would break the UTF-8.
    if (!utf8_boundary(text, o.start) || !utf8_boundary(text, o.end)) continue;
    out.push_back(i);
  }
  // Later loops walk the text once and need ascending ranges; the stable sort lets the object
  // listed first win at equal starts.
  std::stable_sort(out.begin(), out.end(), [&](size_t a, size_t b) { return objects[a].start < objects[b].start; });
  // Overlapping objects cannot both be wrapped in marks: the first one is kept.
  std::vector<size_t> kept;
  for (size_t i : out) {
    // Of 0..5, 3..8 and 6..9 the first and third stay: a dropped object blocks nothing after it.
    if (!kept.empty() && objects[i].start < objects[kept.back()].end) continue;
    kept.push_back(i);
  }
  return kept;
}

bool paragraph_mode_eligible(const ElementText& t, bool allow) {
  return allow && t.direction_mode == 2 && t.wrap && !t.ellipsis && !t.isolated && !t.excluded;
}

TextLayout layout_text_content(TextState& state, const ElementText& t, std::optional<float> max_width,
                               TextAlign align, float scale, TextCacheHint* hint) {
  // Mode 1 takes the element's direction and mode 2 the first strong character's; other modes pass
  // none.
  BaseDirection direction = BaseDirection::None;
  if (t.direction_mode == 1) direction = t.rtl ? BaseDirection::RightToLeft : BaseDirection::LeftToRight;
  if (t.direction_mode == 2) direction = whole_text_direction(t);
  return build_text_layout(state, TextLayoutRequest{.key = t.key,
                                                    .text = t.text,
                                                    .spans = t.spans,
                                                    .indents = t.indents,
                                                    .objects = t.objects,
                                                    .style = t.style,
                                                    .max_width = max_width,
                                                    .align = align,
                                                    .break_anywhere = t.break_anywhere,
                                                    .mode = t.isolated ? LayoutMode::Isolated : LayoutMode::Cached,
                                                    .direction = direction,
                                                    .scale = scale,
                                                    .secure = t.secure,
                                                    .hint = hint});
}

ElementTextLayout paragraphs_layout(TextState& state, const ElementText& t, bool allow, std::optional<float> max_width,
                                    TextAlign align, const ElementTextLayout* previous, float scale,
                                    TextCacheHint* hint) {
  if (!paragraph_mode_eligible(t, allow)) return layout_text_content(state, t, max_width, align, scale, hint);
  const TextStyle& style = t.style ? *t.style : default_text_style();
  const BaseDirection whole = whole_text_direction(t);
  if (t.objects.empty() && t.text.find('\n') == std::string_view::npos) {
    return build_text_layout(state, TextLayoutRequest{.key = t.key,
                                                      .text = t.text,
                                                      .spans = t.spans,
                                                      .indents = t.indents,
                                                      .style = &style,
                                                      .max_width = max_width,
                                                      .align = align,
                                                      .break_anywhere = t.break_anywhere,
                                                      .direction = whole,
                                                      .scale = scale,
                                                      .secure = t.secure,
                                                      .hint = hint});
  }

  ParagraphBuild b{state, t, style, max_width, align, scale};
  const uint64_t key = t.key ? *t.key : salted(text_layout_key(t.text, t.spans, style, t.break_anywhere, scale, t.objects), whole);
  // The element's direction decides leading paragraphs without strong characters, so the same text
  // with `rtl` set gets a key of its own.
  b.content_key = t.rtl ? key ^ kParagraphKeySalt : key;
  b.full_key = full_paragraph_key(b.content_key, max_width, align, t.indents);
  const bool cached = !t.secure;
  if (cached) {
    // A key hit counts only if the text is the same too. Refreshing the generation records that
    // the set was used in the current one.
    if (auto it = state.paragraph_cache.find(b.full_key);
        it != state.paragraph_cache.end() && it->second.paragraphs->source == t.text) {
      it->second.generation = state.generation;
      return it->second.paragraphs;
    }
    b.choose_reuse(previous);
  }
  b.split();
  const std::vector<const ParagraphEntry*> paired = b.pair_with_base();
  ParagraphsHandle set = ParagraphsHandle::make(b.stack(paired));
  // Stored after the build, since `base` and `last` may point to sets that are held by what is
  // replaced here.
  if (cached) {
    state.last_paragraphs = set;
    ParagraphCacheEntry& e = state.paragraph_cache[b.full_key];
    e.paragraphs = set;
    e.content_key = b.content_key;
    e.generation = state.generation;
    // Shared paragraphs keep the cost low: editing one 40-byte paragraph among 50 is charged for
    // 40 + 50, not for the whole text.
    e.cost = layout_cost(b.bytes_done + set->entries.size());
  }
  return set;
}

}  // namespace zarn
