#pragma once
// Live text: a text an element shows that code outside the turn replaces from any thread. The
// window's latch lays the new text out in place once per frame, without a rebuild.
#include <memory>
#include <string>

#include "zarn/src/live/live_value.h"

namespace zarn {

struct LiveTableHold;

// What an element's text reads its bytes from, and the version it read last.
struct LiveGlyphSource {
  std::shared_ptr<LiveValue> value;
  LiveReadCache seen;
  // Every grapheme the value may show, laid out once into a glyph table that the values are
  // drawn from; empty, or a value with a grapheme outside it: each new value is laid out.
  std::string glyph_set;
  std::shared_ptr<LiveTableHold> hold;  // the table and the keys of the value shown
};

// A live value holding `text`.
std::shared_ptr<LiveValue> live_text_new(std::string text);

// Replaces the text (from any thread) and wakes the windows that show it.
void live_text_set(LiveValue& live, std::string text);

// The text the value holds now (empty for a value that holds no text).
std::string live_text_current(LiveValue& live);

// The new text when the value changed since `source` read it last, else nothing.
std::shared_ptr<const std::string> live_text_read(LiveGlyphSource& source);

}  // namespace zarn
