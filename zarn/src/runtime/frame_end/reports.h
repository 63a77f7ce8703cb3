#pragma once
// What the frame tells element handlers about how they ended up on screen: whether each element
// with a visibility handler is visible (at least half of it, or half of the window when it is
// larger), queued as the newest report per element.
#include <cstdint>
#include <span>
#include <unordered_map>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/instance/instance_pack.h"

namespace zarn {

// The visible area: the window's logical size, starting `top` pixels down.
struct VisibleArea {
  float top = 0;
  float width = 0;
  float height = 0;
};

// `painted`: each element's painted rectangle (x, y, w, h, logical px); `memory`: last frame's
// answers by node id, replaced by this frame's. Answers whether a report was queued.
bool visibility_reports(std::span<const ElementRecord> elements, std::span<const Vec4> painted,
                        std::span<const uint8_t> exit_mask, VisibleArea area,
                        std::unordered_map<uint64_t, bool>& memory, InteractionQueue& queue);

// The drawn rectangles remembered for an element: the painted one and the reported one.
struct DrawnLayoutMemory {
  Vec4 painted;
  Vec4 reported;
};

// Drawn-layout reports: for each element with a drawn-layout handler whose painted rectangle
// moved by more than half a pixel since it was last reported (small moves add up), the newest
// painted rectangle is queued. `settled` false: something still moves the element, its memory
// entry is dropped and nothing is reported. While reads are suspended a first or a full change
// is only remembered. Answers whether a report was queued.
bool drawn_layout_reports(std::span<const ElementRecord> elements, std::span<const Vec4> painted,
                          std::span<const uint8_t> exit_mask, bool settled, bool reads_suspended,
                          std::unordered_map<uint64_t, DrawnLayoutMemory>& memory, InteractionQueue& queue);

// The visibility rule for one rectangle.
bool rect_visible(Vec4 r, VisibleArea area);

}  // namespace zarn
