#pragma once
// The checks that decide which attributes of foreign HTML survive: event handlers and embedding
// attributes go, URLs must use a short list of schemes, inline CSS may neither run code nor load
// anything. Each works on a normalised copy of the value; a value that passes is kept as written.
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

// Character references replaced (a known set of names, numeric ones in full).
std::string html_decode_entities(std::string_view text);

bool url_is_allowed(std::string_view value, bool image_context);
bool data_url_is_allowed_image(std::string_view normalised);
bool css_text_is_safe(std::string_view css);
bool css_is_allowed(std::string_view css);

// Whether an attribute (lower-cased name, raw value as written) is kept on a start tag.
bool html_attribute_allowed(std::string_view name, std::optional<std::string_view> value);

}  // namespace zarn
