/*
 * Matches a changing value against a glyph set that is laid out once. A refresh gets the table for
 * the style and scale, finds an entry for each grapheme of the value and gives the record the
 * table's layout. The hold on the live source carries table, layout and keys from one refresh to
 * the next, and the drawing query reads it.
 */
#include "zarn/src/runtime/commit/live_table.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/text_layout.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/paragraphs.h"
#include "zarn/src/text/span.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

std::optional<std::vector<LiveTableHold::Key>> live_table_keys(const text_engine::LiveTextGlyphTable& table,
                                                               std::string_view text) {
  if (text.empty() || table.entries.size() < 2) return std::nullopt;
  const std::vector<uint64_t> bounds = grapheme_boundaries(text, 0, text.size());
  std::vector<LiveTableHold::Key> keys;
  keys.reserve(bounds.size());
  const std::string_view set = table.text;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::string_view g = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
    // The set is a handful of graphemes: a walk over its entries beats building an index.
    auto hit = table.entries.end();
    // An entry's grapheme ends where the next entry's key begins, so the last entry only closes
    // the one before it. With the set "0123" and keys 0 to 4, the text "21" gives key 2 at offset
    // 0 and key 1 at offset 1.
    for (auto e = table.entries.begin(); e + 1 < table.entries.end(); ++e) {
      if (e->key <= set.size() && set.substr(e->key, (e + 1)->key - e->key) == g) {
        hit = e;
        break;
      }
    }
    if (hit == table.entries.end()) return std::nullopt;
    keys.push_back({hit->key, uint32_t(bounds[i])});
  }
  return keys;
}

bool live_table_refresh(RuntimeBuildState& rt, ElementRecord& r, float s) {
  const TextContent* t = r.text.get();
  const TextExtras* x = t ? t->extras.get() : nullptr;
  if (!x || !x->glyphs || x->glyphs->glyph_set.empty() || !rt.text) return false;
  LiveGlyphSource& source = *x->glyphs;
  if (!source.hold) source.hold = std::make_shared<LiveTableHold>();
  LiveTableHold& hold = *source.hold;
  TextState& state = *rt.text;
  // The shown value is no part of this key, so a ticking text keeps finding the same table.
  const uint64_t key = text_engine::live_text_key(std::hash<std::string_view>{}(source.glyph_set),
                                                  text_layout_key({}, {}, t->base, false, s, {}));
  TextLayout made;
  state.live_tables.frame = state.generation;
  std::shared_ptr<const text_engine::LiveTextGlyphTable> table =
      text_engine::live_text_glyph_table(state.live_tables, key, source.glyph_set, [&] {
        ElementText e;
        e.text = source.glyph_set;
        e.style = &t->base;
        e.excluded = true;
        made = layout_text_content(state, e, std::nullopt, TextAlign::Start, s);
        return TextLayoutData(*made);
      });
  // The layout is replaced only along with the table. When the builder did not run, `made` is
  // empty and the layout is copied from the table.
  if (table != hold.table) {
    hold.table = table;
    hold.layout = made ? std::move(made) : TextLayout::make(TextLayoutData(*table->layout));
  }
  std::optional<std::vector<LiveTableHold::Key>> keys = live_table_keys(*table, t->text);
  if (!keys) {
    // A value outside the set is laid out as any text; the table stays for the values after it.
    hold.keys.clear();
    return false;
  }
  hold.keys = std::move(*keys);
  r.text_layout = ElementTextLayout(hold.layout);
  return true;
}

const LiveTableHold* live_table_drawing(const TextContent& t) {
  const TextExtras* x = t.extras.get();
  if (!x || !x->glyphs || !x->glyphs->hold) return nullptr;
  const LiveTableHold& hold = *x->glyphs->hold;
  // Empty keys mean the last value was refused, even though the table is still held.
  return hold.table && !hold.keys.empty() ? &hold : nullptr;
}

}  // namespace zarn
