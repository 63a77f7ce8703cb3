// A live text's glyph table: the keys of a value, one per grapheme, and its glyphs drawn from
// the table where the value's own layout would put them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text_engine/src/line/live_glyphs.h"
#include "zarn/src/runtime/commit/live_table.h"
#include "zarn/src/runtime/paint/live_text_paint.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::live_table_test {
namespace {

using testing::inter_state;

TextLayout lay_out(TextState& s, std::string_view text) {
  // Static because the request takes the style's address, so the style outlives the call however
  // long that pointer is kept.
  static const TextStyle style;
  return build_text_layout(s, TextLayoutRequest{.text = text, .style = &style});
}

LiveTableHold hold_for(TextState& s, const std::string& set) {
  LiveTableHold h;
  h.layout = lay_out(s, set);
  // Layout and table must come from the same string. The table gets its own copy of the layout
  // data, separate from h.layout.
  h.table = text_engine::build_live_text_table(std::make_shared<const TextLayoutData>(*h.layout), set);
  return h;
}

TEST(LiveTable, KeysNameEachGraphemeOfTheValue) {
  TextState s = inter_state();
  const LiveTableHold h = hold_for(s, "0123456789:.");
  const auto keys = live_table_keys(*h.table, "10:2.");
  ASSERT_TRUE(keys);
  std::vector<uint32_t> k, offsets;
  for (const LiveTableHold::Key& e : *keys) k.push_back(e.key), offsets.push_back(e.offset);
  // Keys are positions in the set, so ":" is 10 and "." is 11. Offsets are bytes in the value.
  EXPECT_EQ(k, (std::vector<uint32_t>{1, 0, 10, 2, 11}));
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  // One grapheme outside the set fails the whole value, as an empty value does; no partial list
  // comes back.
  for (const char* outside : {"", "1-2", "12a"}) EXPECT_FALSE(live_table_keys(*h.table, outside)) << outside;
}

TEST(LiveTable, DrawsTheValueWhereItsOwnLayoutWould) {
  TextState s = inter_state();
  LiveTableHold h = hold_for(s, "0123456789:.");
  h.keys = *live_table_keys(*h.table, "00:12.4");
  std::vector<GlyphDrawRecord> live, own;
  live_text_emit(s.glyphs, h, 10, 20, live, 1);
  const TextLayout value = lay_out(s, "00:12.4");
  draw_glyph_run(s.glyphs, *value, 10, 20, true, own, 1, 0, 1e9f);
  ASSERT_EQ(live.size(), own.size());
  for (size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(live[i].byte_offset, own[i].byte_offset) << i;
    // Byte offsets and quad_y must match exactly, while quad_x may be up to 1.5 off: the live
    // glyphs are placed from the table and not from this value's own shaping.
    EXPECT_NEAR(live[i].quad_x, own[i].quad_x, 1.5) << i;
    EXPECT_EQ(live[i].quad_y, own[i].quad_y) << i;
  }
  EXPECT_NEAR(live_text_width(h), value->width, 1.0);
}

}  // namespace
}  // namespace zarn::live_table_test
