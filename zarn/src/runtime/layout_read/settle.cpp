#include "zarn/src/runtime/layout_read/settle.h"

#include <unordered_set>
#include <utility>

#include "zarn/src/runtime/layout_read/read_back.h"
#include "zarn/src/runtime/layout_read/read_check.h"

namespace zarn {

BuildOutput layout_read_settle(const LayoutSettleView& v, BuildOutput&& out) {
  LayoutReadState& reads = v.reads;
  if (out.watches.empty()) {
    reads = LayoutReadState{};
    return std::move(out);
  }
  reads.watches = layout_read_watches_clone(out.watches);
  ReadBackInputs in = v.inputs;
  // The selection is answered in the table being built, its ranges found there by key.
  const std::vector<KeyedRange> keyed = v.selection_ranges();
  const float scale = v.scale;
  in.selection = [&out, &keyed, scale] {
    return selection_read_rect(keyed_range_rects(out.elements, scale, keyed));
  };
  if (layout_read_check(reads, out.elements, in, false)) {
    out = v.rebuild(std::move(out));
    reads.watches = layout_read_watches_clone(out.watches);
    if (layout_read_check(reads, out.elements, in, false)) {
      out = v.rebuild(std::move(out));
      reads.watches = layout_read_watches_clone(out.watches);
      // The third layout is stored whatever it says, so the next frame starts settled.
      layout_read_check(reads, out.elements, in, true);
    }
  }
  std::unordered_set<std::string_view> named;
  for (const LayoutReadWatch& w : reads.watches) named.insert(w.name);
  std::erase_if(reads.stored, [&](const auto& e) { return !named.count(e.first); });
  return std::move(out);
}

}  // namespace zarn
