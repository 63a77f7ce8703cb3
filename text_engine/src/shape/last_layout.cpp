#include "text_engine/src/shape/last_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "zarn-base/src/thread_spare.h"

namespace text_engine {

namespace {

template <class T>
bool same_span(const std::vector<T>& a, std::span<const T> b) {
  return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size() * sizeof(T)) == 0);
}

template <class T>
void assign(std::vector<T>& to, std::span<const T> from) {
  to.assign(from.begin(), from.end());
}

}  // namespace

void LastLayout::Kept::clear() {
  valid = false;
  has_result = false;
  text.clear();
  styles.clear();
  style_ids.clear();
  props.clear();
  levels.clear();
  box_positions.clear();
  result.data.runs.clear();
  result.data.chars.clear();
  result.data.clusters.clear();
  result.data.glyphs.clear();
  result.data.fonts.clear();
  result.data.coords.clear();
  result.run_styles.clear();
  result.items.clear();
}

LastLayout::LastLayout() {
  if (std::unique_ptr<Kept> spare = zarn::ThreadSpare<Kept>::take()) kept_ = std::move(*spare);
}

LastLayout::~LastLayout() {
  if (kept_.text.capacity() == 0 && kept_.result.data.chars.capacity() == 0) return;
  kept_.clear();
  zarn::ThreadSpare<Kept>::give(std::make_unique<Kept>(std::move(kept_)));
}

bool LastLayout::same(const Input& in) const {
  const TextAnalysis& an = *in.analysis;
  return kept_.valid && kept_.fonts == in.fonts && kept_.version == in.version && kept_.epoch == in.epoch &&
         kept_.round_metrics == in.round_metrics && kept_.paragraph_level == an.paragraph_level &&
         kept_.text == in.text && same_span(kept_.styles, in.styles) && same_span(kept_.style_ids, in.style_ids) &&
         same_span(kept_.box_positions, in.box_positions) &&
         same_span(kept_.props, std::span<const CharProps>(an.props)) &&
         same_span(kept_.levels, std::span<const uint8_t>(an.levels));
}

bool LastLayout::reuse(const Input& in, ShapedLayout& out) {
  if (!kept_.has_result || !same(in)) return false;
  out.data.runs = kept_.result.data.runs;
  out.data.chars = kept_.result.data.chars;
  out.data.clusters = kept_.result.data.clusters;
  out.data.glyphs = kept_.result.data.glyphs;
  out.data.fonts = kept_.result.data.fonts;
  out.data.coords = kept_.result.data.coords;
  out.run_styles = kept_.result.run_styles;
  out.items = kept_.result.items;
  return true;
}

void LastLayout::keep(const Input& in, const ShapedLayout& out) {
  if (same(in)) {
    kept_.result.data.runs = out.data.runs;
    kept_.result.data.chars = out.data.chars;
    kept_.result.data.clusters = out.data.clusters;
    kept_.result.data.glyphs = out.data.glyphs;
    kept_.result.data.fonts = out.data.fonts;
    kept_.result.data.coords = out.data.coords;
    kept_.result.run_styles = out.run_styles;
    kept_.result.items = out.items;
    kept_.has_result = true;
    return;
  }
  kept_.has_result = false;
  kept_.valid = true;
  kept_.fonts = in.fonts;
  kept_.version = in.version;
  kept_.epoch = in.epoch;
  kept_.round_metrics = in.round_metrics;
  kept_.paragraph_level = in.analysis->paragraph_level;
  kept_.text.assign(in.text);
  assign(kept_.styles, in.styles);
  assign(kept_.style_ids, in.style_ids);
  assign(kept_.box_positions, in.box_positions);
  assign(kept_.props, std::span<const CharProps>(in.analysis->props));
  assign(kept_.levels, std::span<const uint8_t>(in.analysis->levels));
}

}  // namespace text_engine
