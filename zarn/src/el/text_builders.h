#pragma once
// Builders for the runs inside one text: a run drawn in a style of its own.
#include "zarn/src/el/el.h"
#include "zarn/src/text/span.h"

namespace zarn {

// Draws the bytes [span.start, span.end) of the element's text with the span's weight, colour,
// background or underline; an empty span or one past the text's end leaves the text as it is.
El el_text_span(El e, TextSpan span);

}  // namespace zarn
