#include "zarn/src/runtime/frame_end/live_text.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/el/text_prepare.h"
#include "zarn/src/live/live_text.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/live_table.h"
#include "zarn/src/runtime/commit/text_layout.h"
#include "zarn/src/text/paragraphs.h"
#include "zarn/src/text/span.h"

namespace zarn {

namespace {

// The old bytes go before the buffer is let go or reused: a live text may be a secret's
// neighbour, and freed memory is read by whatever gets it next.
void replace_wiping(std::string& old, const std::string& text) {
  old.resize(old.capacity());
  std::fill(old.begin(), old.end(), '\0');
  old.assign(text);
}

}  // namespace

void live_latch_collect(TextContent& t) {
  if (t.case_transform != 2 || !t.spans.empty()) text_spans_prepare(t);
}

TextLayout live_text_layout(TextState& state, std::string_view text, const TextContent& t, float scale) {
  ElementText e;
  e.text = text;
  e.spans = t.spans;
  e.style = &t.base;
  if (t.cached_key.tag == 1 && t.cached_key.scale == scale) e.key = t.cached_key.key;
  e.direction_mode = t.direction_mode;
  e.rtl = t.rtl == 1;
  e.break_anywhere = t.layout_option != 0;
  e.secure = t.secure == 1;
  if (const TextExtras* x = t.extras.get()) e.objects = x->objects;
  // One line, replaced at the next write: out of paragraph mode, as the commit keeps it.
  e.excluded = true;
  return layout_text_content(state, e, std::nullopt, TextAlign(t.align), scale);
}

bool live_text_apply(RuntimeBuildState& build, std::span<ElementRecord> elements, float scale) {
  bool changed = false;
  for (ElementRecord& r : elements) {
    const TextContent* now = r.text.get();
    const TextExtras* x = now ? now->extras.get() : nullptr;
    if (!x || !x->glyphs) continue;
    const std::shared_ptr<const std::string> text = live_text_read(*x->glyphs);
    if (!text || *text == now->text) continue;
    TextContent& t = r.text.mut();
    replace_wiping(t.text, *text);
    live_latch_collect(t);
    const TextExtras* ex = t.extras.get();
    // A text laid out by its own direction keeps out of the cache, whose keys carry it.
    if (t.direction_mode == 0) t.cached_key = {1, scale,
                    text_layout_key(t.text, t.spans, t.base, t.layout_option != 0, scale,
                                    ex ? std::span<const InlineObject>(ex->objects) : std::span<const InlineObject>())};
    else
      t.cached_key.tag = 0;
    if (LiveTableHold* hold = ex && ex->glyphs ? ex->glyphs->hold.get() : nullptr; hold && hold->table) {
      // Drawn from the glyph table: the new value needs its keys, not a layout.
      if (std::optional<std::vector<LiveTableHold::Key>> keys = live_table_keys(*hold->table, t.text)) {
        hold->keys = std::move(*keys);
        r.text_layout = ElementTextLayout(hold->layout);
        changed = true;
        continue;
      }
      hold->keys.clear();
    }
    if (build.text) {
      r.text_layout = ElementTextLayout(live_text_layout(*build.text, t.text, t, scale));
      r.set_truncation(std::nullopt);
    }
    changed = true;
  }
  return changed;
}

}  // namespace zarn
