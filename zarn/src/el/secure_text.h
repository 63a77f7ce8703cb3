#pragma once
// Secure texts are never kept in the clear in an element's text: the text is wiped and shown as
// a fixed mask of twelve bullets.
#include "zarn/src/el/text_content.h"

namespace zarn {

// For a secure, non-empty text: zeros the old bytes over the string's whole capacity, then
// replaces the text by twelve U+2022 and drops the cached layout key. Anything else is left alone.
void mask_secure_text(Cow<TextContent>& text);

// Overwrites a string's whole buffer with zeros and empties it.
void wipe_string(std::string& s);

}  // namespace zarn
