#include "zarn/src/render/batches.h"

#include "zarn-base/src/log.h"
#include "zarn-base/src/saturate.h"

namespace zarn::render {

BatchPlan plan_draw_batches(std::span<const Instance> records) {
  BatchPlan plan;
  DrawBatch current;
  const uint32_t n = static_cast<uint32_t>(records.size());
  auto want = [&](uint32_t at, BatchSelector selector, uint64_t index) {
    if (current.selector == selector && current.index == index) return;
    if (at > current.start) {
      current.end = at;
      plan.batches.push_back(current);
    }
    current = DrawBatch{at, at, selector, index};
  };
  bool run_drawn = false;  // the last run has a record that draws
  for (uint32_t i = 0; i < n; ++i) {
    const Instance& r = records[i];
    const InstanceKind kind = instance_kind(r);
    const bool draws = kind != InstanceKind::LayerEnd && kind != InstanceKind::EffectSlot &&
                       kind != InstanceKind::BackdropBlurRegion && kind != InstanceKind::None;
    if (plan.kind_runs.empty() || (draws && run_drawn && plan.kind_runs.back().kind != uint8_t(kind))) {
      plan.kind_runs.push_back(KindRun{i, i + 1, draws ? uint8_t(kind) : uint8_t(9)});
      run_drawn = draws;
    } else {
      plan.kind_runs.back().end = i + 1;
      if (draws && !run_drawn) plan.kind_runs.back().kind = uint8_t(kind);
      run_drawn = run_drawn || draws;
    }
    switch (kind) {
      case InstanceKind::EffectSlot:
      case InstanceKind::BackdropBlurRegion:
        plan.slots.push_back(EffectSlot{i, r});
        break;
      case InstanceKind::LayerBegin:
        plan.has_composites = true;
        break;
      case InstanceKind::Image:
        want(i, BatchSelector::ImageLayer, saturate_cast<uint64_t>(r.params.x));
        break;
      case InstanceKind::Glyph: {
        const uint64_t page = saturate_cast<uint64_t>(r.params.z);
        if (page == 0) {
          if (current.selector != BatchSelector::ImageLayer) want(i, BatchSelector::ImageLayer, 0);
        } else {
          want(i, BatchSelector::GlyphPage, page - 1);
        }
        break;
      }
      default:
        break;
    }
  }
  if (n > current.start) {
    current.end = n;
    plan.batches.push_back(current);
  }
  return plan;
}

void refresh_effect_slots(std::vector<EffectSlot>& slots, std::span<const Instance> records) {
  for (EffectSlot& s : slots) {
    if (s.index >= records.size()) fatal("an effect slot outlived its record");
    s.record = records[s.index];
  }
}

}  // namespace zarn::render
