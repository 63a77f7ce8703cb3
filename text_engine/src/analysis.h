#pragma once
// Text analysis: one CharProps per character (script, flags, grapheme, word and line-break
// starts) and the bidi levels.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text_engine/src/bidi.h"

namespace text_engine {

enum CharFlag : uint16_t {
  kVariationSelector = 1u << 0,
  kRegionalIndicator = 1u << 1,
  kControl = 1u << 2,
  kPotentialEmoji = 1u << 3,
  kContributes = 1u << 4,
  kMark = 1u << 5,
  kGraphemeStart = 1u << 6,
  kWordStart = 1u << 7,
  kLineBreakBefore = 1u << 8,
  kEmoji = 1u << 9,
  kEmojiPresentation = 1u << 10,
  kEmojiModifier = 1u << 11,
  kEmojiModifierBase = 1u << 12,
};

struct CharProps {
  uint16_t script = 0;
  uint16_t flags = 0;
};

struct BreakSegment {
  uint64_t start = 0, end = 0;
  std::string language;     // empty: none; ASCII, at most 12 bytes
  uint8_t word_option = 0;  // 0 normal, 1 break-all, 2 keep-all
  uint8_t strictness = 2;   // 0 loose, 1 normal, 2 strict, 3 anywhere
  bool operator==(const BreakSegment&) const = default;
};

using BreakOverride = uint8_t (*)(uint32_t before, uint32_t after, uint32_t before2);

struct AnalysisInput {
  std::vector<BreakSegment> segments;
  std::vector<std::pair<uint64_t, uint64_t>> space_breaks;
  BreakOverride override = nullptr;
  uint8_t base_direction = 0;  // 0 automatic, 1 left-to-right, 2 right-to-left
  bool operator==(const AnalysisInput&) const = default;
};

struct Segmenters;

struct TextAnalysis {
  std::vector<CharProps> props;
  std::vector<uint8_t> levels;  // empty: every level is 0
  uint8_t paragraph_level = 0;

  // Scratch kept between texts: decoded characters and the segmenters.
  std::vector<uint32_t> chars;
  std::vector<uint32_t> offsets;
  std::shared_ptr<Segmenters> segmenters;

  // The first character whose bidi class needs resolving, and the first explicit formatting
  // character (embeddings, overrides, isolates, boundary neutrals); the size when none.
  uint32_t first_bidi = 0, first_format = 0;
  // Which analysis last wrote the segmenters' scratch (copies share it).
  uint64_t stamp = 0;

  // The text and input the records above were made from: the same text analysed again with
  // the same input keeps them, and a text that shares a start with it is analysed again only
  // from a boundary near its first change.
  bool analysed = false;
  std::string analysed_text;
  AnalysisInput analysed_input;
};

// Leaves `out` as it is when it already holds the analysis of `text` with `input`.
void analyze_text(BidiScratch& bidi, std::string_view text, const AnalysisInput& input, TextAnalysis& out);

// Sets up the calling thread's spare segmenters slot ahead of its first analysis.
void analysis_thread_warm();

}  // namespace text_engine
