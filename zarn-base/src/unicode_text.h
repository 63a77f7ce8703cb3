#pragma once
// Small Unicode helpers that need no tables beyond a handful of code points.
#include <cstddef>
#include <string_view>

namespace zarn {

// Unicode's White_Space property.
bool is_white_space(char32_t c);

// Whether the bytes are well-formed UTF-8.
bool utf8_valid(std::string_view s);

// Decodes the character at s[i] and advances i past it; an ill-formed byte decodes as
// U+FFFD and advances by one.
char32_t utf8_next(std::string_view s, size_t& i);

// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view s);

}  // namespace zarn
