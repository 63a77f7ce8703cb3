#pragma once
// Secure texts are never kept in the clear in an element's text: the text is wiped and shown as
// a fixed mask of twelve bullets.
#include <string_view>

#include "zarn/src/el/text_content.h"

namespace zarn {

// For a secure text: zeros the old bytes over the string's whole capacity and replaces a
// non-empty text by twelve U+2022 (an empty one stays empty); drops the cached layout key, the
// spans and the run records derived from the text, and lays the mask out as one line. Anything
// that is not secure is left alone.
void mask_secure_text(Cow<TextContent>& text);

// Replaces the text, zeroing the old bytes first, and drops the cached layout key.
void text_content_replace_text(TextContent& t, std::string_view text);

// Overwrites a string's whole buffer with zeros and empties it.
void wipe_string(std::string& s);

}  // namespace zarn
