#include "zarn/src/el/live_builders.h"

#include <utility>

#include "zarn/src/el/flags.h"
#include "zarn/src/el/text_content.h"
#include "zarn/src/live/live_text.h"

namespace zarn {

El el_live(El e, LiveBinding binding) {
  if (!binding.live) return e;
  e.props.mut().live_bindings.push_back(std::move(binding));
  return e;
}

El el_live_text(El e, std::shared_ptr<LiveValue> text, std::string glyph_set) {
  if (!text || !e.text.has()) return e;
  TextContent& t = e.text.mut();
  // Built with what the value holds now, so a rebuild never shows an older text.
  t.text = live_text_current(*text);
  t.extras.mut().glyphs = std::make_shared<LiveGlyphSource>(LiveGlyphSource{std::move(text), {}, std::move(glyph_set), {}});
  return e;
}

El el_live_growth(El e) {
  e.flags |= kElLiveGrowth;
  return e;
}

}  // namespace zarn
