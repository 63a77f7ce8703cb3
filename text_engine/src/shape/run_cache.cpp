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

uint64_t hash_words(std::span<const uint32_t> w) {
  uint64_t h = 0x243f6a8885a308d3ull ^ w.size();
  size_t i = 0;
  for (; i + 2 <= w.size(); i += 2) {
    h = (h ^ (uint64_t(w[i]) | uint64_t(w[i + 1]) << 32)) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  }
  if (i < w.size()) h = ((h ^ w[i]) * 0x9e3779b97f4a7c15ull) ^ (h >> 31);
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
  index.clear();
  entries.clear();
  keys.clear();
  runs.clear();
  chars.clear();
  clusters.clear();
  glyphs.clear();
  coords.clear();
  fonts.clear();
}

bool ShapedRunCache::style_ids(std::span<const ResolvedStyle> resolved, std::vector<uint32_t>& ids) {
  ids.clear();
  if (resolved.size() > kLayoutStyles) return false;
  if (style_values_.size() + resolved.size() > kStyleValues) {
    // Start again: no key may name an id that now means another value.
    young_.clear();
    old_.clear();
    style_values_.clear();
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
  k.clear();
  const uint64_t fonts = uint64_t(reinterpret_cast<uintptr_t>(item.fonts));
  k.push_back(uint32_t(fonts));
  k.push_back(uint32_t(fonts >> 32));
  k.push_back(uint32_t(item.version));
  k.push_back(uint32_t(item.version >> 32));
  k.push_back(uint32_t(item.level) | uint32_t(item.script) << 8);
  k.push_back(uint32_t(item.bytes.size()));
  k.push_back(uint32_t(item.before.size()));
  k.push_back(uint32_t(item.after.size()));
  k.push_back(uint32_t(item.styles.size()));
  const size_t byte_words = (item.bytes.size() + 3) / 4;
  const size_t at = k.size();
  k.resize(at + byte_words, 0);
  std::memcpy(k.data() + at, item.bytes.data(), item.bytes.size());
  k.insert(k.end(), item.before.begin(), item.before.end());
  k.insert(k.end(), item.after.begin(), item.after.end());
  static_assert(sizeof(CharProps) == 4);
  const size_t props_at = k.size();
  k.resize(props_at + item.props.size());
  std::memcpy(k.data() + props_at, item.props.data(), item.props.size() * sizeof(CharProps));
  // The styles as runs of one index, each with the id of its value.
  for (size_t i = 0; i < item.styles.size();) {
    const uint32_t style = item.styles[i];
    size_t e = i + 1;
    while (e < item.styles.size() && item.styles[e] == style) ++e;
    k.push_back(style);
    k.push_back(uint32_t(e - i));
    k.push_back(item.style_ids[style]);
    i = e;
  }
  return hash_words(k);
}

const ShapedRunCache::Entry* ShapedRunCache::find(Generation& g, uint64_t hash) const {
  auto it = g.index.find(hash);
  if (it == g.index.end()) return nullptr;
  const Entry& e = g.entries[it->second];
  if (e.key_len != probe_.size() ||
      std::memcmp(g.keys.data() + e.key_start, probe_.data(), probe_.size() * sizeof(uint32_t)) != 0) {
    return nullptr;
  }
  return &e;
}

void ShapedRunCache::append(const Generation& g, const Entry& e, uint32_t first_char, uint64_t first_byte,
                            LayoutData& out) {
  const uint32_t chars0 = uint32_t(out.chars.size()), clusters0 = uint32_t(out.clusters.size());
  const uint64_t glyphs0 = out.glyphs.size(), coords0 = out.coords.size();
  out.chars.insert(out.chars.end(), g.chars.begin() + e.chars_start, g.chars.begin() + e.chars_start + e.chars_len);
  for (size_t i = chars0; i < out.chars.size(); ++i) out.chars[i].offset += uint32_t(first_byte);
  out.clusters.insert(out.clusters.end(), g.clusters.begin() + e.clusters_start,
                      g.clusters.begin() + e.clusters_start + e.clusters_len);
  for (size_t i = clusters0; i < out.clusters.size(); ++i) {
    ClusterRecord& c = out.clusters[i];
    c.char_start += chars0;
    c.char_end += chars0;
    if (!(c.flags & kClusterInline)) c.glyph += uint32_t(glyphs0);
  }
  out.glyphs.insert(out.glyphs.end(), g.glyphs.begin() + e.glyphs_start,
                    g.glyphs.begin() + e.glyphs_start + e.glyphs_len);
  out.coords.insert(out.coords.end(), g.coords.begin() + e.coords_start,
                    g.coords.begin() + e.coords_start + e.coords_len);
  for (uint32_t i = 0; i < e.runs_len; ++i) {
    RunRecord r = g.runs[e.runs_start + i];
    shift_run(r, first_byte, first_char, glyphs0, coords0, chars0, clusters0);
    // The layout's first font that is the same, as shaping picks it.
    const LayoutFont& f = g.fonts[e.fonts_start + r.font];
    size_t font = out.fonts.size();
    for (size_t k = 0; k < out.fonts.size(); ++k) {
      if (out.fonts[k].same(f)) {
        font = k;
        break;
      }
    }
    if (font == out.fonts.size()) out.fonts.push_back(f);
    r.font = font;
    out.runs.push_back(r);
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
  young_.index[n.hash] = uint32_t(young_.entries.size());
  young_.entries.push_back(n);
}

void ShapedRunCache::expect(size_t chars) {
  make_room();
  const size_t n = std::min(young_.chars.size() + chars, kGenerationChars + chars);
  young_.chars.reserve(n);
  young_.clusters.reserve(n);
  young_.keys.reserve(young_.keys.size() + chars * 3 + 64);
}

void ShapedRunCache::make_room() {
  if (young_.chars.size() < kGenerationChars) return;
  std::swap(young_, old_);
  young_.clear();
}

void ShapedRunCache::keep(uint32_t first_char, uint64_t first_byte, const LayoutData& out, Mark since) {
  const uint64_t hash = probe_hash_;
  make_room();
  Generation& g = young_;
  Entry e;
  e.hash = hash;
  e.key_start = append_span(g.keys, std::span<const uint32_t>(probe_));
  e.key_len = uint32_t(probe_.size());
  const uint32_t chars0 = uint32_t(since.chars), clusters0 = uint32_t(since.clusters);
  e.chars_start = uint32_t(g.chars.size());
  e.chars_len = uint32_t(out.chars.size() - since.chars);
  for (size_t i = since.chars; i < out.chars.size(); ++i) {
    TextChar c = out.chars[i];
    c.offset -= uint32_t(first_byte);
    g.chars.push_back(c);
  }
  e.clusters_start = uint32_t(g.clusters.size());
  e.clusters_len = uint32_t(out.clusters.size() - since.clusters);
  for (size_t i = since.clusters; i < out.clusters.size(); ++i) {
    ClusterRecord c = out.clusters[i];
    c.char_start -= chars0;
    c.char_end -= chars0;
    if (!(c.flags & kClusterInline)) c.glyph -= uint32_t(since.glyphs);
    g.clusters.push_back(c);
  }
  e.glyphs_start = append_span(g.glyphs, std::span(out.glyphs).subspan(since.glyphs));
  e.glyphs_len = uint32_t(out.glyphs.size() - since.glyphs);
  e.coords_start = append_span(g.coords, std::span(out.coords).subspan(since.coords));
  e.coords_len = uint32_t(out.coords.size() - since.coords);
  e.runs_start = uint32_t(g.runs.size());
  e.runs_len = uint32_t(out.runs.size() - since.runs);
  e.fonts_start = uint32_t(g.fonts.size());
  for (size_t i = since.runs; i < out.runs.size(); ++i) {
    RunRecord r = out.runs[i];
    shift_run(r, 0 - first_byte, 0 - uint64_t(first_char), 0 - uint64_t(since.glyphs), 0 - uint64_t(since.coords),
              0 - chars0, 0 - clusters0);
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
    g.runs.push_back(r);
  }
  g.index[hash] = uint32_t(g.entries.size());
  g.entries.push_back(e);
}

}  // namespace text_engine
