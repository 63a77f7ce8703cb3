#pragma once
// Character clusters: the grapheme clusters in which itemizing chooses fonts, with their
// emoji verdict, their composed or decomposed alternatives and their scoring against fonts.
#include <cstdint>
#include <span>
#include <vector>

#include "text_engine/src/analysis.h"

struct hb_font_t;

namespace text_engine {

struct ClusterChar {
  uint32_t cp = 0;
  uint32_t style = 0;
  uint8_t is_control = 0;
  uint8_t contributes = 0;
};

enum class FormState : uint8_t { NotComputed, Present, Absent };

struct ClusterForm {
  ClusterChar chars[2];
  uint8_t len = 0;
  uint8_t contributing = 0;
  FormState state = FormState::NotComputed;
};

struct CharCluster {
  std::vector<ClusterChar> chars;
  uint32_t first_char = 0, end_char = 0;  // character indexes
  uint32_t start = 0, end = 0;            // bytes
  uint8_t has_mark = 0;
  uint8_t emoji_kind = 0;  // 0 not a candidate, 1 text, 2 emoji presentation
  uint8_t contributing = 0;
  ClusterForm composed, decomposed;
};

// Fills the cluster that starts at character `from` and ends before the next grapheme start
// or at `limit`; returns its end character.
uint32_t parse_cluster(CharCluster& c, std::span<const uint32_t> chars, std::span<const uint32_t> offsets,
                       uint32_t text_len, std::span<const CharProps> props, std::span<const uint32_t> styles,
                       uint32_t from, uint32_t limit);

void cluster_compose(CharCluster& c);
void cluster_decompose(CharCluster& c);

struct ClusterScore {
  uint32_t mapped = 0;
  uint32_t total = 255;
  bool chosen = false;
  size_t font = 0;  // the caller's candidate index
  bool complete() const { return chosen && mapped >= total; }
};

// Scores candidate `font_index` (its character map, or null when it does not parse); true
// when the search can stop.
bool score_font_for_cluster(CharCluster& c, ClusterScore& best, size_t font_index, hb_font_t* font);

}  // namespace text_engine
