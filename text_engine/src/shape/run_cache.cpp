#include "text_engine/src/shape/run_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zarn-base/src/thread_spare.h"

namespace text_engine {

namespace {

// Equal values, and the same signs of zero: a size of -0 scales glyphs to -0.
bool same_style_value(const ResolvedStyle& a, const ResolvedStyle& b) {
  auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  return a.families == b.families && bits(a.font_size) == bits(b.font_size) && a.attributes == b.attributes &&
         bits(a.slant_angle) == bits(b.slant_angle) && a.language == b.language && a.variations == b.variations &&
         a.features == b.features && a.line_height.kind == b.line_height.kind &&
         bits(a.line_height.value) == bits(b.line_height.value) && bits(a.word_spacing) == bits(b.word_spacing) &&
         bits(a.letter_spacing) == bits(b.letter_spacing) && a.word_option == b.word_option &&
         a.strictness == b.strictness && a.wrap_mode == b.wrap_mode && a.brush == b.brush;
}

// Two lanes, so that the multiplies of a long key overlap.
uint64_t hash_words(std::span<const uint32_t> w) {
  constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
  uint64_t a = 0x243f6a8885a308d3ull ^ w.size(), b = 0x13198a2e03707344ull;
  size_t i = 0;
  for (; i + 4 <= w.size(); i += 4) {
    a = (a ^ (uint64_t(w[i]) | uint64_t(w[i + 1]) << 32)) * kMul;
    b = (b ^ (uint64_t(w[i + 2]) | uint64_t(w[i + 3]) << 32)) * kMul;
    a ^= a >> 29;
    b ^= b >> 31;
  }
  for (; i < w.size(); ++i) a = ((a ^ w[i]) * kMul) ^ (a >> 31);
  uint64_t h = (a ^ (b * 0xc2b2ae3d27d4eb4full)) * kMul;
  return h ^ (h >> 32);
}

template <class T>
uint32_t append_span(std::vector<T>& pool, std::span<const T> from) {
  const uint32_t start = uint32_t(pool.size());
  pool.insert(pool.end(), from.begin(), from.end());
  return start;
}

// Moves a run's positions by the given amounts; unsigned wrap-around makes the same call
// subtract (pass 0 - amount).
void shift_run(RunRecord& r, uint64_t bytes, uint64_t chars, uint64_t glyphs, uint64_t coords, uint32_t records,
               uint32_t clusters) {
  r.byte_start += bytes;
  r.byte_end += bytes;
  r.char_start += chars;
  r.char_end += chars;
  r.glyph_start += glyphs;
  r.glyph_end += glyphs;
  r.coord_start += coords;
  r.coord_end += coords;
  r.chars_start += records;
  r.chars_end += records;
  r.clusters_start += clusters;
  r.clusters_end += clusters;
}

// Grows by at least half again: many small layouts in a row each ask for a little more, and an
// exact reserve would copy the whole pool every time.
template <class T>
void reserve_growing(std::vector<T>& v, size_t n) {
  if (n > v.capacity()) v.reserve(std::max(n, v.capacity() + v.capacity() / 2));
}

}  // namespace

// The emptied generations of the thread's last dropped cache.
struct ShapedRunCache::Spares {
  Generation young, old;
};

ShapedRunCache::ShapedRunCache() {
  if (std::unique_ptr<Spares> s = zarn::ThreadSpare<Spares>::take()) {
    young_ = std::move(s->young);
    old_ = std::move(s->old);
  }
}

ShapedRunCache::~ShapedRunCache() {
  if (young_.chars.capacity() == 0 && old_.chars.capacity() == 0) return;
  auto s = std::make_unique<Spares>();
  young_.clear();
  old_.clear();
  s->young = std::move(young_);
  s->old = std::move(old_);
  zarn::ThreadSpare<Spares>::give(std::move(s));
}

void ShapedRunCache::Generation::clear() {
  std::fill(slots.begin(), slots.end(), uint64_t{0});
  entries.clear();
  keys.clear();
  runs.clear();
  chars.clear();
  clusters.clear();
  glyphs.clear();
  coords.clear();
  fonts.clear();
}

void ShapedRunCache::Generation::add(uint64_t hash, uint32_t entry) {
  if ((entries.size() + 1) * 2 > slots.size()) {
    slots.assign(std::max<size_t>(1024, slots.size() * 2), uint64_t{0});
    const size_t mask = slots.size() - 1;
    for (uint32_t i = 0; i < entries.size(); ++i) {
      size_t at = entries[i].hash & mask;
      while (slots[at]) at = (at + 1) & mask;
      slots[at] = slot_of(entries[i].hash, i);
    }
  }
  const size_t mask = slots.size() - 1;
  size_t at = hash & mask;
  while (slots[at]) at = (at + 1) & mask;
  slots[at] = slot_of(hash, entry);
}

bool ShapedRunCache::style_ids(std::span<const ResolvedStyle> resolved, std::vector<uint32_t>& ids) {
  ids.clear();
  if (resolved.size() > kLayoutStyles) return false;
  if (style_values_.size() + resolved.size() > kStyleValues) {
    // Start again: no key may name an id that now means another value.
    young_.clear();
    old_.clear();
    pending_.clear();
    style_values_.clear();
    ++epoch_;
  }
  for (const ResolvedStyle& r : resolved) {
    uint32_t id = 0;
    while (id < style_values_.size() && !same_style_value(style_values_[id], r)) ++id;
    if (id == style_values_.size()) style_values_.push_back(r);
    ids.push_back(id);
  }
  return true;
}

uint64_t ShapedRunCache::pack(const ShapedItemView& item) {
  std::vector<uint32_t>& k = probe_;
  // The styles as runs of one index, each with the id of its value: counted first so that the
  // key is sized once and written through a pointer.
  // With one style in the layout every character has it: one run, not counted.
  const bool one_style = item.style_ids.size() == 1;
  size_t style_runs = one_style && !item.styles.empty() ? 1 : 0;
  for (size_t i = 0; !one_style && i < item.styles.size(); ++i) {
    style_runs += i == 0 || item.styles[i] != item.styles[i - 1];
  }
  const size_t byte_words = (item.bytes.size() + 3) / 4;
  static_assert(sizeof(CharProps) == 4);
  // Grown only: a key shorter than the last leaves the rest as it was, not zeroed again later.
  probe_len_ = 9 + byte_words + item.before.size() + item.after.size() + item.props.size() + style_runs * 3;
  if (k.size() < probe_len_) k.resize(std::max(probe_len_, k.size() * 2));
  uint32_t* w = k.data();
  const uint64_t fonts = uint64_t(reinterpret_cast<uintptr_t>(item.fonts));
  *w++ = uint32_t(fonts);
  *w++ = uint32_t(fonts >> 32);
  *w++ = uint32_t(item.version);
  *w++ = uint32_t(item.version >> 32);
  *w++ = uint32_t(item.level) | uint32_t(item.script) << 8;
  *w++ = uint32_t(item.bytes.size());
  *w++ = uint32_t(item.before.size());
  *w++ = uint32_t(item.after.size());
  *w++ = uint32_t(item.styles.size());
  if (byte_words) w[byte_words - 1] = 0;
  std::memcpy(w, item.bytes.data(), item.bytes.size());
  w += byte_words;
  std::memcpy(w, item.before.data(), item.before.size() * sizeof(uint32_t));
  w += item.before.size();
  std::memcpy(w, item.after.data(), item.after.size() * sizeof(uint32_t));
  w += item.after.size();
  std::memcpy(w, item.props.data(), item.props.size() * sizeof(CharProps));
  w += item.props.size();
  for (size_t i = 0; i < item.styles.size();) {
    const uint32_t style = item.styles[i];
    size_t e = one_style ? item.styles.size() : i + 1;
    while (e < item.styles.size() && item.styles[e] == style) ++e;
    *w++ = style;
    *w++ = uint32_t(e - i);
    *w++ = item.style_ids[style];
    i = e;
  }
  return hash_words(std::span(k).first(probe_len_));
}

const ShapedRunCache::Entry* ShapedRunCache::find(Generation& g, uint64_t hash) const {
  // An empty generation (the old one, in a new cache) keeps its zeroed slots: not probed.
  if (g.entries.empty()) return nullptr;
  const size_t mask = g.slots.size() - 1;
  const uint64_t high = hash & ~uint64_t(0xffffffff);
  for (size_t at = hash & mask; g.slots[at]; at = (at + 1) & mask) {
    const uint64_t slot = g.slots[at];
    if ((slot & ~uint64_t(0xffffffff)) != high) continue;
    const Entry& e = g.entries[uint32_t(slot) - 1];
    if (e.hash == hash && e.key_len == probe_len_ &&
        std::memcmp(g.keys.data() + e.key_start, probe_.data(), probe_len_ * sizeof(uint32_t)) == 0) {
      return &e;
    }
  }
  return nullptr;
}

void ShapedRunCache::append(const Generation& g, const Entry& e, uint32_t first_char, uint64_t first_byte,
                            LayoutData& out) {
  const uint32_t chars0 = uint32_t(out.chars.size()), clusters0 = uint32_t(out.clusters.size());
  const uint64_t glyphs0 = out.glyphs.size(), coords0 = out.coords.size();
  // Each of the entry's fonts as the layout's first font that is the same, as shaping picks it:
  // looked up once per entry, not per run. A pending entry's runs name the layout's own fonts.
  uint32_t font_map_small[8];
  std::vector<uint32_t> font_map_large;
  uint32_t* font_map = font_map_small;
  if (e.fonts_len > std::size(font_map_small)) {
    font_map_large.resize(e.fonts_len);
    font_map = font_map_large.data();
  }
  for (uint32_t i = 0; i < e.fonts_len; ++i) {
    const LayoutFont& f = g.fonts[e.fonts_start + i];
    size_t font = out.fonts.size();
    for (size_t k = 0; k < out.fonts.size(); ++k) {
      if (out.fonts[k].same(f)) {
        font = k;
        break;
      }
    }
    if (font == out.fonts.size()) out.fonts.push_back(f);
    font_map[i] = uint32_t(font);
  }
  // Sized first, then read: a pending entry's records are in the same arrays.
  const uint32_t byte_shift = uint32_t(first_byte) - uint32_t(e.byte_base);
  out.chars.resize(chars0 + e.chars_len);
  const TextChar* from_chars = (e.pending ? out.chars.data() : g.chars.data()) + e.chars_start;
  TextChar* to_chars = out.chars.data() + chars0;
  for (uint32_t i = 0; i < e.chars_len; ++i) {
    to_chars[i] = from_chars[i];
    to_chars[i].offset += byte_shift;
  }
  const uint32_t char_shift = chars0 - e.records_base, glyph_shift = uint32_t(glyphs0 - e.glyph_base);
  out.clusters.resize(clusters0 + e.clusters_len);
  const ClusterRecord* from_clusters = (e.pending ? out.clusters.data() : g.clusters.data()) + e.clusters_start;
  ClusterRecord* to_clusters = out.clusters.data() + clusters0;
  for (uint32_t i = 0; i < e.clusters_len; ++i) {
    // Copied whole, then moved in place: no record is put together aside.
    ClusterRecord& c = to_clusters[i];
    c = from_clusters[i];
    c.char_start += char_shift;
    c.char_end += char_shift;
    // A cluster without glyphs (a line end) names none: its 0 stays, as shaping leaves it.
    if (!(c.flags & kClusterInline) && c.glyph_count > 0) c.glyph += glyph_shift;
  }
  out.glyphs.resize(glyphs0 + e.glyphs_len);
  const GlyphRecord* from_glyphs = (e.pending ? out.glyphs.data() : g.glyphs.data()) + e.glyphs_start;
  std::copy(from_glyphs, from_glyphs + e.glyphs_len, out.glyphs.data() + glyphs0);
  out.coords.resize(coords0 + e.coords_len);
  const int16_t* from_coords = (e.pending ? out.coords.data() : g.coords.data()) + e.coords_start;
  std::copy(from_coords, from_coords + e.coords_len, out.coords.data() + coords0);
  const size_t runs0 = out.runs.size();
  out.runs.resize(runs0 + e.runs_len);
  const RunRecord* from_runs = (e.pending ? out.runs.data() : g.runs.data()) + e.runs_start;
  for (size_t i = 0; i < e.runs_len; ++i) {
    RunRecord& r = out.runs[runs0 + i];
    r = from_runs[i];
    shift_run(r, first_byte - e.byte_base, first_char - e.char_base, glyphs0 - e.glyph_base, coords0 - e.coord_base,
              chars0 - e.records_base, clusters0 - e.clusters_base);
    if (!e.pending) r.font = font_map[r.font];
  }
}

bool ShapedRunCache::append_cached(const ShapedItemView& item, uint32_t first_char, uint64_t first_byte,
                                   LayoutData& out) {
  const uint64_t hash = pack(item);
  probe_hash_ = hash;
  if (const Entry* e = find(young_, hash)) {
    append(young_, *e, first_char, first_byte, out);
    return true;
  }
  if (const Entry* e = find(old_, hash)) {
    append(old_, *e, first_char, first_byte, out);
    copy_into_young(old_, *e);
    return true;
  }
  return false;
}

ShapedRunCache::Mark ShapedRunCache::mark(const LayoutData& out) {
  return {out.runs.size(), out.chars.size(), out.clusters.size(), out.glyphs.size(), out.coords.size()};
}

void ShapedRunCache::copy_into_young(const Generation& from, const Entry& e) {
  // A full young generation turns old only when a new item is kept: `from` stays whole here.
  if (young_.chars.size() >= kGenerationChars) return;
  Entry n = e;
  n.key_start = append_span(young_.keys, std::span(from.keys).subspan(e.key_start, e.key_len));
  n.runs_start = append_span(young_.runs, std::span(from.runs).subspan(e.runs_start, e.runs_len));
  n.chars_start = append_span(young_.chars, std::span(from.chars).subspan(e.chars_start, e.chars_len));
  n.clusters_start = append_span(young_.clusters, std::span(from.clusters).subspan(e.clusters_start, e.clusters_len));
  n.glyphs_start = append_span(young_.glyphs, std::span(from.glyphs).subspan(e.glyphs_start, e.glyphs_len));
  n.coords_start = append_span(young_.coords, std::span(from.coords).subspan(e.coords_start, e.coords_len));
  n.fonts_start = append_span(young_.fonts, std::span(from.fonts).subspan(e.fonts_start, e.fonts_len));
  young_.add(n.hash, uint32_t(young_.entries.size()));
  young_.entries.push_back(n);
}

void ShapedRunCache::expect(size_t chars) {
  make_room();
  const size_t n = std::min(young_.chars.size() + chars, kGenerationChars + chars);
  reserve_growing(young_.chars, n);
  reserve_growing(young_.clusters, n);
  reserve_growing(young_.keys, young_.keys.size() + chars * 3 + 64);
}

void ShapedRunCache::make_room() {
  if (young_.chars.size() < kGenerationChars) return;
  std::swap(young_, old_);
  young_.clear();
}

void ShapedRunCache::keep(uint32_t first_char, uint64_t first_byte, const LayoutData& out, Mark since) {
  const uint64_t hash = probe_hash_;
  // A layout past the generation's budget is taken in by parts, so that generations turn as
  // they fill.
  if (!pending_.empty() && young_.chars.size() + (since.chars - pending_mark_.chars) >= kGenerationChars) {
    commit(out, since);
  }
  if (pending_.empty()) {
    make_room();
    pending_mark_ = since;
  }
  Generation& g = young_;
  Entry e;
  e.hash = hash;
  e.key_start = append_span(g.keys, std::span<const uint32_t>(probe_).first(probe_len_));
  e.key_len = uint32_t(probe_len_);
  e.chars_start = uint32_t(since.chars);
  e.chars_len = uint32_t(out.chars.size() - since.chars);
  e.clusters_start = uint32_t(since.clusters);
  e.clusters_len = uint32_t(out.clusters.size() - since.clusters);
  e.glyphs_start = uint32_t(since.glyphs);
  e.glyphs_len = uint32_t(out.glyphs.size() - since.glyphs);
  e.coords_start = uint32_t(since.coords);
  e.coords_len = uint32_t(out.coords.size() - since.coords);
  e.runs_start = uint32_t(since.runs);
  e.runs_len = uint32_t(out.runs.size() - since.runs);
  e.byte_base = first_byte;
  e.char_base = first_char;
  e.glyph_base = since.glyphs;
  e.coord_base = since.coords;
  e.records_base = uint32_t(since.chars);
  e.clusters_base = uint32_t(since.clusters);
  e.pending = true;
  pending_.push_back(uint32_t(g.entries.size()));
  g.add(hash, uint32_t(g.entries.size()));
  g.entries.push_back(e);
}

void ShapedRunCache::commit(const LayoutData& out, Mark upto) {
  if (pending_.empty()) return;
  Generation& g = young_;
  const Mark& m = pending_mark_;
  // Each array's records past the mark in one copy; an entry's place moves by the same amount.
  const uint32_t chars_at = uint32_t(g.chars.size() - m.chars), clusters_at = uint32_t(g.clusters.size() - m.clusters);
  const uint32_t glyphs_at = uint32_t(g.glyphs.size() - m.glyphs), coords_at = uint32_t(g.coords.size() - m.coords);
  const uint32_t runs_at = uint32_t(g.runs.size() - m.runs);
  g.chars.insert(g.chars.end(), out.chars.begin() + m.chars, out.chars.begin() + upto.chars);
  g.clusters.insert(g.clusters.end(), out.clusters.begin() + m.clusters, out.clusters.begin() + upto.clusters);
  g.glyphs.insert(g.glyphs.end(), out.glyphs.begin() + m.glyphs, out.glyphs.begin() + upto.glyphs);
  g.coords.insert(g.coords.end(), out.coords.begin() + m.coords, out.coords.begin() + upto.coords);
  g.runs.insert(g.runs.end(), out.runs.begin() + m.runs, out.runs.begin() + upto.runs);
  for (const uint32_t index : pending_) {
    Entry& e = g.entries[index];
    e.chars_start += chars_at;
    e.clusters_start += clusters_at;
    e.glyphs_start += glyphs_at;
    e.coords_start += coords_at;
    e.runs_start += runs_at;
    e.fonts_start = uint32_t(g.fonts.size());
    for (RunRecord& r : std::span(g.runs).subspan(e.runs_start, e.runs_len)) {
      const LayoutFont& f = out.fonts[r.font];
      uint32_t font = e.fonts_len;
      for (uint32_t k = 0; k < e.fonts_len; ++k) {
        if (g.fonts[e.fonts_start + k].same(f)) {
          font = k;
          break;
        }
      }
      if (font == e.fonts_len) {
        g.fonts.push_back(f);
        ++e.fonts_len;
      }
      r.font = font;
    }
    e.pending = false;
  }
  pending_.clear();
}

}  // namespace text_engine
