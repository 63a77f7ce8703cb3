/*
 * Answers questions about elements by walking the element table: up the parent links for scopes
 * and ancestry, forward through the indices for the texts of a scope. Selectability, scope and
 * liveness are separate tests that selectable_in_scope combines. The text helpers count in bytes
 * and refuse a cut inside a character, and both copy helpers work from one merged list of excluded
 * ranges. The text origin is computed from a frame that the caller passes in, so frame and origin
 * must belong to the same element.
 */
#include "zarn/src/runtime/selection/selectable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/modal_records.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

bool record_is_selectable_text(const ElementRecord& r) {
  const TextContent* t = r.text.get();
  return !r.edit_state() && t && t->copyable == 1 && t->secure == 0;
}

bool element_is_selectable_text(const SelectionView& rt, uint32_t e) {
  return record_is_selectable_text(rt.elements.at(e));
}

bool element_live(const SelectionView& rt, uint32_t e) {
  const std::vector<ElementRecord>& el = rt.elements;
  if (el.at(e).hidden != 0 || rt.modal.outside(e)) return false;
  return !element_exit_masked(el, &rt.scene, rt.exit_mask, e);
}

// The walk starts at the parent, so an element that carries the flag itself still belongs to the
// scope around it.
std::optional<uint32_t> element_scope(const SelectionView& rt, uint32_t e) {
  const std::vector<ElementRecord>& el = rt.elements;
  for (std::optional<uint64_t> p = el.at(e).parent; p; p = el.at(*p).parent)
    if (el[*p].selection_scope) return uint32_t(*p);
  return std::nullopt;
}

// Texts of a scope nested inside `scope` are refused, because their nearest scope is the inner
// one.
bool selectable_in_scope(const SelectionView& rt, uint32_t e, uint32_t scope) {
  if (!element_is_selectable_text(rt, e)) return false;
  const std::optional<uint32_t> s = element_scope(rt, e);
  return s && *s == scope && element_live(rt, e);
}

bool element_is_descendant(const SelectionView& rt, uint32_t e, uint32_t ancestor) {
  const std::vector<ElementRecord>& el = rt.elements;
  for (std::optional<uint64_t> p = el.at(e).parent; p; p = el.at(*p).parent)
    if (*p == ancestor) return true;
  return false;
}

std::vector<uint32_t> selectable_elements_in_scope(const SelectionView& rt, uint32_t scope) {
  std::vector<uint32_t> out;
  const uint32_t n = uint32_t(rt.elements.size());
  // Relies on table order: an element's descendants follow it without a gap, so the first index
  // outside the subtree ends the scan.
  for (uint32_t i = scope + 1; i < n && element_is_descendant(rt, i, scope); ++i)
    if (selectable_in_scope(rt, i, scope)) out.push_back(i);
  return out;
}

uint64_t element_text_len(const SelectionView& rt, uint32_t e) {
  const TextContent* t = rt.elements.at(e).text.get();
  return t ? t->text.size() : 0;
}

std::string_view element_text(const SelectionView& rt, uint32_t e) {
  const TextContent* t = rt.elements.at(e).text.get();
  return t ? std::string_view(t->text) : std::string_view();
}

std::optional<uint32_t> live_element_for_key(const SelectionView& rt, std::string_view key) {
  const std::vector<ElementRecord>& el = rt.elements;
  for (uint32_t i = 0; i < el.size(); ++i)
    if (el[i].key_path == key && element_live(rt, i)) return i;
  return std::nullopt;
}

bool is_char_boundary(std::string_view text, uint64_t p) {
  // The end of the text is a boundary with no byte to read, so it is settled before text[p] is
  // touched.
  if (p == text.size()) return true;
  if (p > text.size()) return false;
  // UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9) offset 1 reads A9, which masks
  // to 0x80 and is refused.
  return (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80;
}

std::optional<std::string_view> text_range_slice(std::string_view text, uint64_t a, uint64_t b) {
  if (a > b || !is_char_boundary(text, a) || !is_char_boundary(text, b)) return std::nullopt;
  return text.substr(a, b - a);
}

std::vector<ByteRange> copy_excluded_ranges(const TextContent& text) {
  const TextExtras* x = text.extras.get();
  if (!x) return {};
  std::vector<ByteRange> out;
  out.reserve(x->protected_ranges.size() + x->copy.excluded.size());
  // std::merge needs both lists sorted by start already. Overlapping ranges are not joined, so
  // readers of the result must cope with them.
  std::merge(x->protected_ranges.begin(), x->protected_ranges.end(), x->copy.excluded.begin(),
             x->copy.excluded.end(), std::back_inserter(out),
             [](const ByteRange& l, const ByteRange& r) { return l.start < r.start; });
  return out;
}

std::optional<std::string> copyable_range_text(const TextContent& text, uint64_t a, uint64_t b) {
  std::optional<std::string_view> s = text_range_slice(text.text, a, b);
  if (!s) return std::nullopt;
  std::string out;
  // `at` is the first byte not yet dealt with and never moves back, which takes care of overlaps.
  // For "abcdefgh" with a = 1, b = 7 and exclusions [2,4) and [3,5), "b" is taken, `at` goes to 4
  // and then 5, and the tail adds "fg": the result is "bfg".
  uint64_t at = a;
  // The excluded ranges are sorted by start; each piece between them must cut cleanly.
  for (const ByteRange& r : copy_excluded_ranges(text)) {
    if (r.end <= at) continue;
    if (r.start >= b) break;
    if (r.start > at) {
      std::optional<std::string_view> piece = text_range_slice(text.text, at, r.start);
      if (!piece) return std::nullopt;
      out += *piece;
    }
    at = std::max<uint64_t>(at, r.end);
  }
  if (at < b) {
    std::optional<std::string_view> piece = text_range_slice(text.text, at, b);
    if (!piece) return std::nullopt;
    out += *piece;
  }
  return out;
}

std::pair<uint64_t, uint64_t> copyable_bounds(const TextContent& text) {
  const std::vector<ByteRange> ex = copy_excluded_ranges(text);
  const uint64_t len = text.text.size();
  auto excluded = [&](uint64_t p) {
    return std::any_of(ex.begin(), ex.end(),
                       [p](const ByteRange& r) { return r.start <= p && p < r.end; });
  };
  // Both ends walk inward a byte at a time: 10 bytes with [0,3) and [8,10) excluded give (3, 8).
  // Exclusions further inside stay within the bounds.
  uint64_t f = 0;
  while (f < len && excluded(f)) ++f;
  if (f == len) return {0, len};
  uint64_t g = len;
  while (g > f && excluded(g - 1)) --g;
  return {f, g};
}

// Peels "#" segments off the end until a plain one is met: "a/#1/b/#2/#3" splits into "a/#1/b" and
// "/#2/#3". None when every segment is positional. Both views point into `key` and live no longer
// than its text.
std::optional<std::pair<std::string_view, std::string_view>> key_split_positional(
    std::string_view key) {
  size_t end = key.size();
  while (true) {
    // At end 0, end - 1 would wrap round and rfind would search the whole key again.
    const size_t slash = end == 0 ? std::string_view::npos : key.rfind('/', end - 1);
    const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view seg = key.substr(begin, end - begin);
    if (seg.empty() || seg.front() != '#') return std::pair{key.substr(0, end), key.substr(end)};
    if (slash == std::string_view::npos) return std::nullopt;
    end = slash;
  }
}

namespace {

std::vector<std::string_view> plain_segments(std::string_view head) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (true) {
    const size_t slash = head.find('/', at);
    const std::string_view seg =
        head.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (seg.empty() || seg.front() != '#') out.push_back(seg);
    if (slash == std::string_view::npos) return out;
    at = slash + 1;
  }
}

}  // namespace

// "a/#1/b/#2" matches "a/#7/b/#2", while "a/b/#2" and "a/b/#3" differ in their tails. A key of
// positional segments alone matches nothing, itself included.
bool keys_equivalent(std::string_view a, std::string_view b) {
  const auto sa = key_split_positional(a);
  const auto sb = key_split_positional(b);
  if (!sa || !sb || sa->second != sb->second) return false;
  return plain_segments(sa->first) == plain_segments(sb->first);
}

TextFrame element_text_frame(const SelectionView& rt, uint32_t e) {
  const ElementRecord& r = rt.elements.at(e);
  const std::span<const std::optional<ElementBox>> boxes = rt.boxes;
  // A box without any extent counts as missing, and the record's own rectangle is used instead.
  if (e < boxes.size() && boxes[e] && (boxes[e]->width > 0 || boxes[e]->height > 0)) {
    const ElementBox& b = *boxes[e];
    return {b.x, b.y, b.x + b.width, b.y + b.height, std::fmax(b.scale, 0.0001f)};
  }
  return {r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3], std::fmax(r.scale(), 0.0001f)};
}

TextOrigin element_text_origin(const SelectionView& rt, uint32_t e, const TextFrame& f) {
  return record_text_origin(rt.elements.at(e), rt.request.scale, f);
}

TextOrigin record_text_origin(const ElementRecord& r, float scale, const TextFrame& f) {
  const float s = scale > 0 ? scale : 1.0f;
  TextOrigin o{f.x0 + r.insets()[0] * f.scale, f.y0 + r.insets()[1] * f.scale};
  const TextContent* t = r.text.get();
  if (!t || !r.text_layout || t->wrap_a != 0) return o;
  const TextLayout* single = std::get_if<TextLayout>(&*r.text_layout);
  const float width = single ? (*single)->width : std::get<ParagraphsHandle>(*r.text_layout)->width;
  const bool rtl = single && ((*single)->base_rtl & 1);
  // The width is rounded up in device pixels and only then made logical: 50.2 at frame scale 1 and
  // device scale 2 becomes 51, then 25.5.
  const float w = std::ceil(width * f.scale) / s;
  const float right = f.x1 - r.insets()[2] * f.scale;
  // Alignment as the text painter places the lines.
  if (t->wrap_c == 1) {
    o.x += (right - o.x - w) * 0.5f;
  } else if (t->wrap_c == 2) {
    // This is the far end in reading direction, so a right-to-left layout keeps the left edge set
    // above.
    if (!rtl) o.x = right - w;
  } else if (rtl) {
    o.x = right - w;
  }
  return o;
}

}  // namespace zarn
