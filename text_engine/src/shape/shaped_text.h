#pragma once
// The shaped records of a text: font metrics, cluster ranges and the atoms line breaking
// walks. Turning HarfBuzz output into them is in shaped_segment.h.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "text_engine/src/analysis.h"
#include "text_engine/src/shape/data.h"

namespace text_engine {

// A face's metrics in font units at one instance's coordinates.
struct FontMetrics {
  float ascent = 0, descent = 0, leading = 0;  // descent positive below the baseline
  std::optional<float> cap_height, x_height;
  std::optional<float> underline_offset, underline_size, strikeout_offset, strikeout_size;
};

uint8_t whitespace_kind(uint32_t cp);

// A face's ascent, descent (positive below) and leading at a font size, and its x-height when
// the face gives one: the run metrics without variations.
struct FaceMetrics {
  float ascent = 0, descent = 0, leading = 0;
  std::optional<float> x_height;
};
FaceMetrics face_metrics(std::span<const uint8_t> data, uint32_t index, float font_size);

// Byte range of characters [s, e) of a run's character list (see the empty-range rule).
std::pair<uint64_t, uint64_t> cluster_byte_range(const LayoutData& data, const RunRecord& run, uint32_t s, uint32_t e,
                                                 uint64_t text_len);

uint32_t cluster_grapheme_count(const LayoutData& data, const ClusterRecord& c);

struct Atom {
  uint32_t first_char = 0, end_char = 0;
  float advance = 0.0f;
  uint16_t flags = 0;  // 0 break before, 1-3 whitespace kind, 4 begins its cluster, 5 ends its cluster
};

struct AtomCursor {
  uint32_t cluster_start = 0, cluster_end = 0;  // the run's cluster range
  uint32_t ch = 0;                              // current character
  uint32_t cluster = 0;                         // current cluster
  float per_atom = 0.0f;
  bool entered = false;
};

AtomCursor atom_cursor(const RunRecord& run);
std::optional<Atom> next_atom(const LayoutData& data, AtomCursor& cur);

}  // namespace text_engine
