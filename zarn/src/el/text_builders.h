#pragma once
// Builders for the runs inside one text: a run drawn in a style of its own, and what a copy
// takes of the text.
#include <cstdint>

#include "zarn/src/el/el.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/el/text_content.h"
#include "zarn/src/text/span.h"

namespace zarn {

// Draws the bytes [span.start, span.end) of the element's text with the span's weight, colour,
// background or underline; an empty span or one past the text's end leaves the text as it is.
El el_text_span(El e, TextSpan span);

// What copying a selection takes of the text: `options.prefix` goes before its bytes when the
// selection starts at or before its first copied byte and other texts are copied with it; at
// least `newlines_before` and `newlines_after` line feeds part it from the texts around it; the
// `excluded` byte ranges are left out. Ranges past the text's end are cut to it, empty ones
// dropped.
El el_text_copy(El e, TextCopyOptions options);

// Shows `picture` in the line in place of the bytes [start, end) (an object replacement
// character, usually), `width` logical pixels square with corners of `radius`; a range past the
// text's end leaves it.
El el_text_inline_picture(El e, uint32_t start, uint32_t end, Pixels picture, float width, float radius = 0);

// Words added to the end of the text appear one after another, each fading in over `duration`
// seconds; a negative duration shows new words at once.
El el_text_reveal(El e, float duration);

}  // namespace zarn
