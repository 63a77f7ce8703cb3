/*
 * Works out what values a variable font's hidden axes take at a given weight, from the named
 * instances in its 'fvar' table. hidden_axes_for_weight reads the axes and instances, reduces them
 * to one candidate per weight and interpolates between the two weights around the requested one.
 * hidden_axis_settings is the cached way in: it looks in state.hidden_axes first, and selects a
 * face and parses its table only on a miss. A table without usable axes or instances gives an
 * empty list.
 */
#include "zarn/src/text/hidden_axes.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "text_engine/src/fonts/sfnt.h"
#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

using namespace text_engine;

namespace {

struct Axis {
  uint32_t tag;
  float def;
  bool hidden;
};

struct Candidate {
  float weight;
  std::vector<float> values;
  float distance;
};

// IEEE total order: flip the magnitude bits of negatives, then compare as signed integers.
bool total_less(float a, float b) {
  // Unlike <, this orders NaN too and puts -0.0 before 0.0, so the sort below has a consistent
  // order for any floats.
  int32_t x = std::bit_cast<int32_t>(a), y = std::bit_cast<int32_t>(b);
  x ^= int32_t(uint32_t(x >> 31) >> 1);
  y ^= int32_t(uint32_t(y >> 31) >> 1);
  return x < y;
}

}  // namespace

std::vector<VariationSetting> hidden_axes_for_weight(std::span<const uint8_t> data, uint32_t index, float w) {
  auto dir = locate_face(data, index);
  if (!dir) return {};
  auto fvar = find_table(data, *dir, tag('f', 'v', 'a', 'r'));
  if (!fvar || fvar->size() < 16) return {};
  const auto& f = *fvar;
  const size_t axes_off = read_u16(f, 4), axis_count = read_u16(f, 8), axis_size = read_u16(f, 10);
  const size_t inst_count = read_u16(f, 12), inst_size = read_u16(f, 14);
  if (axis_size < 20) return {};
  std::vector<Axis> axes;
  for (size_t i = 0; i < axis_count; ++i) {
    size_t at = axes_off + i * axis_size;
    if (at + 20 > f.size()) return {};
    axes.push_back({read_u32(f, at), read_fixed(f, at + 8), (read_u16(f, at + 16) & 1u) != 0});
  }
  // axes.size() stands for "no weight axis"; the first 'wght' wins if the tag repeats.
  size_t wght = axes.size();
  for (size_t i = 0; i < axes.size(); ++i) {
    if (axes[i].tag == tag('w', 'g', 'h', 't')) {
      wght = i;
      break;
    }
  }
  if (wght == axes.size()) return {};
  std::vector<size_t> hidden;
  for (size_t i = 0; i < axes.size(); ++i) {
    if (axes[i].hidden && i != wght) hidden.push_back(i);
  }
  if (hidden.empty()) return {};

  std::vector<std::vector<float>> instances;
  const size_t inst_start = axes_off + axis_count * axis_size;
  // An instance record is 4 bytes, then 4 per axis, then an optional 2-byte name id. The division
  // drops that id: with two axes, (14 - 4) / 4 is still 2.
  const size_t coord_count = inst_size >= 4 ? (inst_size - 4) / 4 : 0;
  for (size_t i = 0; i < inst_count; ++i) {
    size_t at = inst_start + i * inst_size;
    // A truncated table keeps the instances read so far.
    if (inst_size < 4 || at + inst_size > f.size()) break;
    if (coord_count != axes.size()) continue;
    std::vector<float> c(coord_count);
    for (size_t k = 0; k < coord_count; ++k) c[k] = read_fixed(f, at + 4 + 4 * k);
    instances.push_back(std::move(c));
  }
  auto candidate = [&](const std::vector<float>& c) {
    Candidate cand{c[wght], {}, -0.0f};
    for (size_t h : hidden) {
      cand.values.push_back(c[h]);
      cand.distance += std::fabs(c[h] - axes[h].def);
    }
    return cand;
  };
  std::vector<Candidate> cands;
  for (const auto& c : instances) {
    bool qualifies = true;
    for (size_t a = 0; a < axes.size(); ++a) {
      if (a == wght || axes[a].hidden) continue;
      // Only instances with each visible axis except weight at its default qualify, so a condensed
      // instance does not shape the normal width.
      if (!(std::fabs(c[a] - axes[a].def) < 0.001f)) qualifies = false;
    }
    if (qualifies) cands.push_back(candidate(c));
  }
  if (cands.empty()) {
    for (const auto& c : instances) cands.push_back(candidate(c));
  }
  if (cands.empty()) return {};
  // Within one weight the candidate nearest the hidden defaults comes first, and it is the one the
  // next loop keeps.
  std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
    if (total_less(a.weight, b.weight)) return true;
    if (total_less(b.weight, a.weight)) return false;
    return total_less(a.distance, b.distance);
  });
  std::vector<Candidate> kept;
  for (auto& c : cands) {
    if (!kept.empty() && kept.back().weight == c.weight) continue;
    kept.push_back(std::move(c));
  }
  std::vector<float> values;
  if (kept.front().weight >= w) {
    values = kept.front().values;
  } else if (w >= kept.back().weight) {
    values = kept.back().values;
  } else {
    size_t i = 1;
    while (i < kept.size() && !(kept[i].weight >= w)) ++i;
    const Candidate& a = kept[i - 1];
    const Candidate& b = kept[i];
    // Kept neighbours differ in weight, so the divisor is not zero. Weights 400 and 700 with w =
    // 500 give t = 1/3, and hidden values 0 and 30 give 10.
    float t = (w - a.weight) / (b.weight - a.weight);
    for (size_t j = 0; j < std::min(a.values.size(), b.values.size()); ++j) {
      values.push_back(a.values[j] + (b.values[j] - a.values[j]) * t);
    }
  }
  std::vector<VariationSetting> out;
  for (size_t j = 0; j < std::min(hidden.size(), values.size()); ++j) {
    // Values within 0.001 of the default are left out, so an empty result means the defaults
    // apply.
    if (std::fabs(values[j] - axes[hidden[j]].def) >= 0.001f) out.push_back({axes[hidden[j]].tag, values[j]});
  }
  return out;
}

SharedVariations hidden_axis_settings(TextState& state, const FontFamilyKind& family, uint8_t italic, float weight) {
  // A style for which no face is found is cached as an empty list, so the selection is not
  // repeated for that key.
  StyleKey key = style_key(family, italic, weight);
  if (auto it = state.hidden_axes.find(key); it != state.hidden_axes.end()) return it->second;
  std::vector<VariationSetting> v;
  if (auto face = select_font_face(state, family, italic, weight)) {
    v = hidden_axes_for_weight(face->data->bytes, face->index, weight);
  }
  auto shared = std::make_shared<const std::vector<VariationSetting>>(std::move(v));
  state.hidden_axes.emplace(std::move(key), shared);
  return shared;
}

}  // namespace zarn
