/*
 * Switches the glyph state's render mode and, only if that reports a change, marks laid-out text
 * stale so the next commit measures it again.
 */
#include "zarn/src/runtime/text_mode.h"

#include <vector>

#include "zarn-layout/src/store.h"
#include "zarn/src/runtime/records/cx_requests.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_frame.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

bool runtime_text_mode_apply(Runtime& rt, uint8_t mode) {
  if (mode == 255 || !rt.build.text) return false;
  GlyphState& g = rt.build.text->glyphs;
  if (!(mode == kTextRenderModeDefault ? text_mode_reset(g) : text_mode_request(g, mode))) return false;
  runtime_text_layouts_stale(rt);
  return true;
}

void runtime_text_layouts_stale(Runtime& rt) {
  std::vector<uint32_t> nodes;
  // Elements without a layout node have nothing to invalidate. The two flags then make the commit
  // build and lay out again.
  for (const ElementRecord& r : rt.build.elements)
    if (r.layout_node != kNoLayoutNode) nodes.push_back(r.layout_node);
  layout::layout_store_invalidate_nodes(rt.build.layout, nodes);
  rt.rebuild_needed = true;
  rt.relayout_needed = true;
}

}  // namespace zarn
