/*
 * Traces the renderer's name and puts its text mode, cast to eight bits, into the glyph state.
 */
#include "zarn/src/window/text_mode_record.h"

#include <cstdint>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/render/variant.h"

namespace zarn {

void text_render_mode_record(const render::Renderer& r, GlyphState& glyphs) {
  trace_record_text("uber", render::uber_trace_name(r));
  glyphs.text_mode_code = static_cast<uint8_t>(r.text_mode);
}

}  // namespace zarn
