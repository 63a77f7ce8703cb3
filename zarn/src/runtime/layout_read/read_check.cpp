#include "zarn/src/runtime/layout_read/read_check.h"

#include <cmath>

namespace zarn {
namespace {

bool moved(float a, float b) { return std::fabs(a - b) > 0.5f; }  // NaN compares false

}  // namespace

bool layout_read_rect_changed(const std::optional<ReadRect>& a, const std::optional<ReadRect>& b) {
  if (!a || !b) return a.has_value() != b.has_value();
  return moved(a->x, b->x) || moved(a->y, b->y) || moved(a->width, b->width) || moved(a->height, b->height);
}

bool layout_read_check(LayoutReadState& state, std::span<const ElementRecord> elements, const ReadBackInputs& in,
                       bool store_always) {
  if (state.watches.empty()) return false;
  std::vector<std::optional<ReadRect>> now;
  now.reserve(state.watches.size());
  for (const LayoutReadWatch& w : state.watches)
    now.push_back(layout_read_target_rect(elements, nullptr, w.name, in));
  bool changed = state.stored.empty();
  for (size_t i = 0; !changed && i < state.watches.size(); ++i) {
    auto it = state.stored.find(state.watches[i].name);
    changed = it == state.stored.end() || layout_read_rect_changed(it->second, now[i]);
  }
  if (changed || store_always)
    for (size_t i = 0; i < state.watches.size(); ++i) state.stored[state.watches[i].name] = now[i];
  return changed;
}

}  // namespace zarn
