#pragma once
// Binding element properties to live values.
#include <memory>
#include <string>

#include "zarn/src/el/el.h"
#include "zarn/src/live/live_value.h"

namespace zarn {

// Adds a binding; the element follows the value without a rebuild.
El el_live(El e, LiveBinding binding);

// The element's height follows content that arrives while it shows (a row filled as it streams).
El el_live_growth(El e);

// The element's text follows the live value (`live_text_new`, `live_text_set`): each frame that
// finds it changed shows the new text in place, without a rebuild. One plain line only: no
// wrapping, truncation, runs of their own or word reveal. An element without a text is left as
// it is. `glyph_set` names every grapheme the value may show ("0123456789:." for a clock): the
// values are then drawn grapheme by grapheme from one layout of it, never laid out again.
El el_live_text(El e, std::shared_ptr<LiveValue> text, std::string glyph_set = {});

}  // namespace zarn
