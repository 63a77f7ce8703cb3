#pragma once
// Shaping one font segment through the face, instance and plan caches (HarfBuzz types: for
// the shaper's own files; the rest of the engine holds a ShapingState by pointer).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text_engine/src/analysis.h"
#include "text_engine/src/lru_cache.h"
#include "text_engine/src/shape/cluster.h"
#include "text_engine/src/shape/data.h"
#include "text_engine/src/shape/hb_handles.h"
#include "text_engine/src/shape/last_layout.h"
#include "text_engine/src/shape/run_cache.h"
#include "text_engine/src/shape/shaped_text.h"

namespace text_engine {

struct FaceKey {
  uint64_t blob = 0;
  uint32_t index = 0;
  bool operator==(const FaceKey&) const = default;
};

struct InstanceKey {
  FaceKey face;
  FontAttributes attributes;
  FontSynthesis synthesis;
  std::vector<Variation> variations;
  bool operator==(const InstanceKey&) const = default;
};

struct PlanKey {
  InstanceKey instance;
  bool rtl = false;
  uint32_t script = 0;
  std::string language;
  std::vector<Feature> features;
  bool operator==(const PlanKey&) const = default;
};

struct FaceEntry {
  HbBlob blob;
  HbFace face;
  unsigned upem = 0;
};

struct InstanceEntry {
  HbFont font;
  std::vector<int16_t> coords;
  std::optional<FontMetrics> metrics;  // read on first use
};

struct ShaperCaches {
  LruCache<FaceKey, FaceEntry> faces{16};
  LruCache<InstanceKey, InstanceEntry> instances{16};
  LruCache<PlanKey, HbPlan> plans{16};
};

// Character maps of the fonts scored during font selection, one font object per face.
class CmapCache {
 public:
  hb_font_t* font(const FontBlob& blob, uint32_t index);

 private:
  struct Entry {
    FontBlob blob;
    HbBlob hb_blob;
    HbFace face;
    HbFont font;
  };
  std::unordered_map<uint64_t, std::unordered_map<uint32_t, Entry>> fonts_;
};

struct FontSegment {
  std::string_view text;
  std::span<const uint32_t> chars;    // every character of the text (the shaping context)
  std::span<const uint32_t> offsets;  // their byte offsets
  uint32_t first_char = 0, end_char = 0;
  const LayoutFont* font = nullptr;
  float font_size = 16.0f;
  uint32_t script = 0;  // normalized tag
  bool rtl = false;
  std::string_view language;
  std::span<const Feature> features;
  uint8_t level = 0;
  std::span<const uint32_t> styles;  // per character of the text
  std::span<const CharProps> props;  // per character of the text
};

// What shaping reuses from segment to segment and layout to layout: the shaper's buffer and the
// features handed to it. They only grow.
struct ShapeBuffers {
  ShapeBuffers();
  HbBuffer hb;
  std::vector<hb_feature_t> features;
};

// A face that font selection may choose, with its character map.
struct FontCandidate {
  FontMatch match;
  hb_font_t* cmap = nullptr;
};

class FontCollection;

// The candidate faces of one family list and attributes (the emoji families after them for
// emoji clusters), and the fallback faces of one script and language after those: the same
// styles in layout after layout find them without matching faces again.
struct CandidateMemo {
  const FontCollection* fonts = nullptr;
  uint64_t version = ~uint64_t(0);
  std::vector<FamilyId> families;
  FontAttributes attributes;
  bool emoji = false;
  std::vector<FontCandidate> primary;
  bool fallback_ready = false;
  uint32_t fallback_script = 0;
  std::string fallback_language;
  std::vector<FontCandidate> fallback;
  uint64_t stamp = 0;
  // The outcome of one-character clusters settled among the primary faces, by the character
  // and the flags that decide its score: text repeats its letters, and each would otherwise
  // read the character maps again. Emptied whenever the primary faces change.
  struct ScoredChar {
    uint32_t key = ~0u;
    ClusterScore score;
  };
  std::array<ScoredChar, 256> scored;
  static uint32_t scored_key(const ClusterChar& c, bool has_mark) {
    return c.cp | uint32_t(has_mark) << 21 | uint32_t(c.contributes != 0) << 22 | uint32_t(c.is_control != 0) << 23;
  }
  ScoredChar& scored_slot(uint32_t cp) { return scored[(cp ^ (cp >> 8)) & (scored.size() - 1)]; }
};

// What the engine keeps for shaping between layouts.
struct ShapingState {
  static constexpr size_t kCandidateMemos = 16;
  ShaperCaches caches;
  ShapeBuffers buffers;
  CmapCache cmaps;
  std::vector<CandidateMemo> candidates;  // at most kCandidateMemos, the least recent replaced
  uint64_t candidate_clock = 0;
  ShapedRunCache runs;
  LastLayout last;
  std::vector<uint32_t> style_ids;  // scratch: the run cache's id of each style of a layout
  std::vector<LastLayout::ItemMark> item_marks;  // scratch: where a layout stood after each item
};

void shape_item(ShaperCaches& caches, ShapeBuffers& buffers, const FontSegment& segment, LayoutData& out);

}  // namespace text_engine
