/*
 * Builds the 64-bit keys under which text layouts are told apart, and flattens overlapping styled
 * spans into ordered runs. text_layout_key feeds text, spans, style and objects through a
 * LayoutKeyHasher; text_layout_key_extend then folds in width, alignment and indents. Strings
 * enter by way of text_digest, whose seed is drawn once per process, so a key means nothing in
 * another process. The style fields that text_layout_key reads and those that
 * text_layout_key_style_same compares have to change together. normalize_spans stands apart from
 * the keys.
 */
#include "zarn/src/text/span.h"

#include <sys/random.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace zarn {

namespace {

// Multiplies to the full 128 bits and XORs the two halves, so the high bits of the product reach
// the result too.
uint64_t fold_mul(uint64_t a, uint64_t b) {
  __extension__ typedef unsigned __int128 u128;
  u128 p = static_cast<u128>(a) * b;
  return uint64_t(p >> 64) ^ uint64_t(p);
}

uint64_t process_seed() {
  static const uint64_t seed = [] {
    uint64_t s = 0;
    if (getrandom(&s, sizeof s, 0) != ssize_t(sizeof s)) {
      s = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ 0x5851f42d4c957f2dull;
    }
    // Setting the low bit keeps the seed from being 0.
    return s | 1;
  }();
  return seed;
}

// Floats compare by value here, not by bits as in the keys: 0.0 equals -0.0, and a NaN differs
// even from itself, so runs that hold one are not joined.
bool same_opt(const std::optional<float>& a, const std::optional<float>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}
bool same_opt(const std::optional<TextColor>& a, const std::optional<TextColor>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  for (int i = 0; i < 4; ++i) {
    if (!((*a)[i] == (*b)[i])) return false;
  }
  return true;
}

bool same_style(const TextSpan& a, const TextSpan& b) {
  return same_opt(a.weight, b.weight) && a.monospace == b.monospace && same_opt(a.size, b.size) &&
         same_opt(a.color, b.color) && same_opt(a.background, b.background) &&
         a.background_padding == b.background_padding && same_opt(a.underline, b.underline) && a.italic == b.italic;
}

}  // namespace

// Each value is mixed with the state left by those before it, so the order of the writes is part
// of the key.
void LayoutKeyHasher::write(uint64_t v) { state_ = fold_mul(state_ ^ 0x243f6a8885a308d3ull ^ v, 0x9e3779b97f4a7c15ull); }

void LayoutKeyHasher::write_f32(float v) { write(std::bit_cast<uint32_t>(v)); }

void LayoutKeyHasher::write_text(std::string_view s) {
  write(text_digest(s) ^ uint64_t(s.size()));
  write(0xff);
}

uint64_t text_digest(std::string_view bytes) {
  constexpr uint64_t k1 = 0xa0761d6478bd642full, k2 = 0xe7037ed1a0b428dbull, k3 = 0x8ebc6af09c88c6e3ull;
  const uint64_t seed = process_seed();
  // The length goes in first because the tail is padded with zero bytes: "a" and "a" followed by a
  // zero byte load the same word and differ by length alone.
  uint64_t h = fold_mul(seed ^ k1, uint64_t(bytes.size()) ^ k2);
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    h = fold_mul(h ^ w ^ k1, k2 ^ seed);
  }
  if (i < bytes.size()) {
    uint64_t w = 0;
    std::memcpy(&w, bytes.data() + i, bytes.size() - i);
    h = fold_mul(h ^ w ^ k3, k2 ^ seed);
  }
  return fold_mul(h ^ k3, k1);
}

std::vector<TextSpan> normalize_spans(std::span<const TextSpan> spans) {
  std::vector<TextSpan> out;
  bool fast = true;
  for (size_t i = 0; i < spans.size() && fast; ++i) {
    // Spans already in order are copied as they stand, and touching neighbours of equal style stay
    // separate. Only the last span may be empty on this path; the copy drops it.
    if (i + 1 < spans.size() && spans[i].start >= spans[i].end) fast = false;
    if (i > 0 && spans[i].start < spans[i - 1].end) fast = false;
  }
  if (fast) {
    for (const TextSpan& s : spans) {
      if (s.start < s.end) out.push_back(s);
    }
    return out;
  }

  // The sweep cuts the text at each start and end. Bold over 0 to 10 and italic over 4 to 6 give
  // the bounds 0, 4, 6, 10 and the runs bold, bold italic, bold.
  std::vector<uint32_t> bounds;
  std::vector<uint32_t> order;  // list positions of the non-empty spans
  for (uint32_t i = 0; i < spans.size(); ++i) {
    if (spans[i].start >= spans[i].end) continue;
    bounds.push_back(spans[i].start);
    bounds.push_back(spans[i].end);
    order.push_back(i);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return spans[x].start < spans[y].start; });

  std::vector<uint32_t> active;  // list positions, ascending
  size_t next = 0;
  for (size_t bi = 0; bi + 1 < bounds.size(); ++bi) {
    const uint32_t a = bounds[bi], b = bounds[bi + 1];
    std::erase_if(active, [&](uint32_t i) { return spans[i].end <= a; });
    while (next < order.size() && spans[order[next]].start <= a) {
      uint32_t i = order[next++];
      // Spans arrive by start but are kept by list position, since the loop below lets a span
      // later in the list overwrite an earlier one's weight, size or colours. Monospace and italic
      // only add up: no span switches them off.
      active.insert(std::lower_bound(active.begin(), active.end(), i), i);
    }
    if (active.empty()) continue;
    TextSpan run;
    for (uint32_t i : active) {
      const TextSpan& s = spans[i];
      if (s.weight) run.weight = s.weight;
      if (s.size) run.size = s.size;
      if (s.color) run.color = s.color;
      if (s.underline) run.underline = s.underline;
      // The padding follows the background it came with, even when an earlier span had a wider
      // one.
      if (s.background) {
        run.background = s.background;
        run.background_padding = s.background_padding;
      }
      run.monospace = run.monospace || s.monospace;
      run.italic = run.italic || s.italic;
    }
    if (!out.empty() && out.back().end == a && same_style(out.back(), run)) {
      out.back().end = b;
    } else {
      run.start = a;
      run.end = b;
      out.push_back(run);
    }
  }
  return out;
}

// Colours, padding and underline are left out, so recolouring a span keeps the key. A presence
// flag goes before each optional value and keeps an unset weight apart from a weight of 0.
void write_span_key(LayoutKeyHasher& h, const TextSpan& s, uint32_t start, uint32_t end) {
  h.write_u32(start);
  h.write_u32(end);
  h.write_bool(s.monospace);
  h.write_bool(s.weight.has_value());
  if (s.weight) h.write_f32(*s.weight);
  h.write_bool(s.size.has_value());
  if (s.size) h.write_f32(*s.size);
  h.write_bool(s.italic);
}

void write_object_key(LayoutKeyHasher& h, const InlineObject& o, uint32_t start, uint32_t end) {
  h.write_u32(start);
  h.write_u32(end);
  h.write_bool(o.icon != nullptr);
  h.write_bool(o.image.has_value());
  if (o.image) {
    h.write_f32(o.image->width);
    h.write_f32(o.image->extra_width);
  }
}

bool indents_active(std::span<const BlockIndent> indents) {
  return std::any_of(indents.begin(), indents.end(), [](const BlockIndent& b) { return b.kind != 0; });
}

uint64_t text_layout_key(std::string_view text, std::span<const TextSpan> spans, const TextStyle& style,
                         bool break_anywhere, float scale, std::span<const InlineObject> objects) {
  LayoutKeyHasher h;
  h.write_text(text);
  for (const TextSpan& s : spans) write_span_key(h, s, s.start, s.end);
  h.write_f32(style.size);
  h.write_f32(style.weight);
  h.write_u64(uint64_t(style.family.kind));
  if (style.family.kind == FamilyKind::Named) h.write_text(style.family.name);
  h.write_f32(style.line_height);
  h.write_f32(style.letter_spacing);
  h.write_f32(scale);
  h.write_text(style.variation_settings());
  h.write_text(style.feature_settings());
  h.write_u8(uint8_t(style.optical_size.kind));
  // A value left over under another kind is written as 0, so it cannot split the keys of styles
  // that are otherwise equal.
  h.write_f32(style.optical_size.kind == OpticalSizeKind::Fixed ? style.optical_size.value : 0.0f);
  h.write_bool(style.italic);
  // Without objects or break_anywhere the first hash is the key; otherwise it becomes the first
  // input of a second hasher.
  if (objects.empty() && !break_anywhere) return h.finish();

  LayoutKeyHasher h2;
  h2.write_u64(h.finish());
  h2.write_bool(break_anywhere);
  for (const InlineObject& o : objects) write_object_key(h2, o, o.start, o.end);
  return h2.finish();
}

namespace {

// The named family and the two settings strings, which few styles set.
[[gnu::noinline]] bool rare_style_fields_same(const TextStyle& a, const TextStyle& b) {
  // The caller has already found the two family kinds equal, so testing that of a is enough.
  return (a.family.kind != FamilyKind::Named || a.family.name == b.family.name) &&
         a.variation_settings() == b.variation_settings() && a.feature_settings() == b.feature_settings();
}

}  // namespace

bool text_layout_key_style_same(const TextStyle& a, const TextStyle& b) {
  auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
  // Size, weight, line height and letter spacing, compared bit for bit as one block.
  static_assert(offsetof(TextStyle, weight) == 4 && offsetof(TextStyle, line_height) == 8 &&
                offsetof(TextStyle, letter_spacing) == 12);
  const bool fixed = a.optical_size.kind == OpticalSizeKind::Fixed;
  // The 16 bytes are the four leading floats. Comparing bits agrees with write_f32, for which 0.0
  // and -0.0 are different input.
  if (std::memcmp(&a, &b, 16) != 0 || a.italic != b.italic || a.optical_size.kind != b.optical_size.kind ||
      (fixed && !same(a.optical_size.value, b.optical_size.value)) || a.family.kind != b.family.kind)
    return false;
  // Most styles set none of the rest: told without the call.
  if (a.family.kind != FamilyKind::Named && a.variation_settings().empty() &&
      b.variation_settings().empty() && a.feature_settings().empty() && b.feature_settings().empty())
    return true;
  return rare_style_fields_same(a, b);
}

uint64_t text_layout_key_extend(uint64_t content_key, std::optional<float> max_width, uint8_t align,
                                std::optional<std::span<const BlockIndent>> indents) {
  // A present but empty indent list does not count as none: it goes through the hasher below.
  if (!max_width && align == 0 && !indents) return content_key;
  LayoutKeyHasher h;
  h.write_u64(content_key);
  h.write_bool(max_width.has_value());
  if (max_width) h.write_f32(*max_width);
  h.write_u8(align);
  h.write_bool(indents.has_value());
  if (indents) {
    h.write_u64(indents->size());
    for (const BlockIndent& b : *indents) {
      h.write_u8(b.kind);
      // The level enters the key for kinds 1 and 2 only; under another kind a changed level leaves
      // the key as it was.
      if (b.kind == 1 || b.kind == 2) h.write_u8(b.level);
    }
  }
  return h.finish();
}

const TextStyle& default_text_style() {
  static const TextStyle style;
  return style;
}

}  // namespace zarn
