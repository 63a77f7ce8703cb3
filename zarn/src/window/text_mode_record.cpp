#include "zarn/src/window/text_mode_record.h"

#include <cstdint>

#include "zarn-base/src/trace_marks.h"

namespace zarn {

std::string_view text_render_mode_name(const render::Renderer& r) {
  switch (r.text_mode) {
    case render::TextMode::Classic:
      return "classic";
    case render::TextMode::Windfoil:
      return r.windfoil && !r.windfoil->compiled ? "windfoil (precompiled)" : "windfoil (compiled)";
    case render::TextMode::Unavailable:
      break;
  }
  return "unavailable";
}

void text_render_mode_record(const render::Renderer& r, GlyphState& glyphs) {
  trace_record_text("uber", text_render_mode_name(r));
  glyphs.text_mode_code = static_cast<uint8_t>(r.text_mode);
}

}  // namespace zarn
