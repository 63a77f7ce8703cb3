#pragma once
// Itemizing an analysed text by style, bidi level and script, choosing a font per grapheme
// cluster through the font collection, and shaping each stretch that shares a font.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_engine/src/analysis.h"
#include "text_engine/src/fonts/collection.h"
#include "text_engine/src/shape/cluster.h"
#include "text_engine/src/shape/data.h"
#include "text_engine/src/style.h"

namespace text_engine {

struct LayoutItem {
  uint64_t index = 0;  // into the run styles, or into the inline boxes
  uint8_t level = 0;
  uint8_t kind = 0;  // 0 text run, 1 inline box
};

struct RunStyle {
  bool metrics_valid = false;
  float ascent = 0, descent = 0, baseline = 0, below = 0;
  FontStyle slant = FontStyle::Normal;
  float slant_angle = 0;
  float width = 1.0f, weight = 400.0f;
  FontAttributes font_attributes;
  FontSynthesis synthesis;
  float line_height = 0;
  float word_spacing = 0, letter_spacing = 0;
  bool mid_cluster_style_change = false;
};

struct ShapingState;  // shape/shaper.h

// What the engine keeps between layouts: shaper caches, buffer and character maps, analysis
// scratch, the cluster scratch and the per-style remembered fallback lists.
struct LayoutContext {
  LayoutContext();
  ~LayoutContext();
  LayoutContext(LayoutContext&&) noexcept;
  LayoutContext& operator=(LayoutContext&&) noexcept;
  std::unique_ptr<ShapingState> shaping;
  BidiScratch bidi;
  TextAnalysis analysis;
  CharCluster cluster;
  struct FallbackMemo {
    uint32_t script = 0;
    std::string language;
    uint64_t version = ~uint64_t(0);
    std::vector<FamilyId> families;
  };
  std::vector<FallbackMemo> fallback_memo;  // per style index
};

struct ShapedLayout {
  LayoutData data;
  std::vector<RunStyle> run_styles;
  std::vector<LayoutItem> items;
};

struct ItemizeInput {
  std::string_view text;
  const TextAnalysis* analysis = nullptr;
  std::span<const uint32_t> styles;  // per character (32-bit: no limit on style runs)
  std::span<const ResolvedStyle> resolved;
  std::span<const uint64_t> box_positions;  // byte position of each inline box, text order
  bool round_metrics = false;
};

void itemize_and_shape(const FontCollection& fonts, LayoutContext& ctx, const ItemizeInput& in, ShapedLayout& out);

// The four-letter tag title-cased, with the aliases folded ("Zzzz" for anything else).
uint32_t normalize_script_tag(uint32_t tag);
// The ISO 15924 tag of a script number ("Zzzz" outside the table).
uint32_t script_tag(uint16_t script);

}  // namespace text_engine
