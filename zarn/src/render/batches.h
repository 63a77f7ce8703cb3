#pragma once
// The frame's draw batches (runs of records that share one group-0 bind group: an image-atlas
// layer or a glyph-atlas page) and its effect slots (kind-12 and kind-13 records, copied).
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/instance/instance.h"

namespace zarn::render {

enum class BatchSelector : uint8_t {
  ImageLayer = 0,  // index = the image-atlas layer
  GlyphPage = 1,   // index = the extra glyph page - 1
};

struct DrawBatch {
  uint32_t start = 0, end = 0;  // records [start, end)
  BatchSelector selector = BatchSelector::ImageLayer;
  uint64_t index = 0;
  bool operator==(const DrawBatch&) const = default;
};

struct EffectSlot {
  uint32_t index = 0;  // the record's place in the stream
  Instance record;
  bool operator==(const EffectSlot&) const = default;
};

// A run of records of one kind, for a device that draws each kind through its own pipeline.
// Records that no kind draws (scope ends, effect slots, backdrop regions, unknown kinds) join
// the run they stand in; a run of only those has kind 9.
struct KindRun {
  uint32_t start = 0, end = 0;  // records [start, end)
  uint8_t kind = 9;
  bool operator==(const KindRun&) const = default;
};

struct BatchPlan {
  std::vector<DrawBatch> batches;
  std::vector<KindRun> kind_runs;  // covering the stream, in order
  std::vector<EffectSlot> slots;
  bool has_composites = false;  // a kind-8 record was met
};

// One pass over the stream. Page-0 glyphs fit any image-layer batch: every layer's bind group
// also binds page 0.
BatchPlan plan_draw_batches(std::span<const Instance> records);

// Batches unchanged: the slots take their records' current contents.
void refresh_effect_slots(std::vector<EffectSlot>& slots, std::span<const Instance> records);

}  // namespace zarn::render
