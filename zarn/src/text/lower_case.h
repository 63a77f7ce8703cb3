#pragma once
// Unicode's full lower-case mapping of a whole text (one character may become several, a
// capital sigma ending a word becomes a final sigma); ill-formed bytes become U+FFFD.
#include <string>
#include <string_view>

namespace zarn {

std::string unicode_lower(std::string_view text);

}  // namespace zarn
