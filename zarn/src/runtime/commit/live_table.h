#pragma once
// Live text drawn from a glyph table: the text's glyph set is laid out once per style and scale,
// and each value the live text takes is drawn grapheme by grapheme from that layout, so that a
// ticking value is never laid out again.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "text_engine/src/line/live_glyphs.h"
#include "zarn/src/el/text_content.h"
#include "zarn/src/live/live_text.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/text/layout_handle.h"

namespace zarn {

struct RuntimeBuildState;

struct LiveTableHold {
  std::shared_ptr<const text_engine::LiveTextGlyphTable> table;
  TextLayout layout;  // the table's layout, as the element's slot holds it
  // The live keys of the value shown, one per grapheme with its byte offset in the value;
  // empty when the table cannot draw the value.
  struct Key {
    uint32_t key = 0;
    uint32_t offset = 0;
  };
  std::vector<Key> keys;
};

// The live keys of `text`: per grapheme, the key of the table entry that draws it; nothing when
// some grapheme is not in the table (or the text is empty).
std::optional<std::vector<LiveTableHold::Key>> live_table_keys(const text_engine::LiveTextGlyphTable& table,
                                                               std::string_view text);

// The live-text step of the text layout: when the record's text draws from its glyph table, its
// slot takes the table's layout and true is returned; otherwise the record is left as it was.
bool live_table_refresh(RuntimeBuildState& rt, ElementRecord& record, float scale);

// The table a text draws from now, when it does.
const LiveTableHold* live_table_drawing(const TextContent& text);

}  // namespace zarn
