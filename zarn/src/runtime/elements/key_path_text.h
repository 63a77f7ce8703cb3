#pragma once
// Text helpers kept with the element table: key-path suffix matching and the separator
// controls that displayed text shows as a space and a line break.
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

// The query's segments, last first, equal the path's last segments; positional path
// segments ("#" and digits) are passed over.
bool key_path_matches(std::string_view path, std::string_view query);

// U+001F becomes a space and U+001E a line feed. Nothing when the text holds neither (the
// caller keeps its text as it is).
std::optional<std::string> replace_separator_controls(std::string_view text);

}  // namespace zarn
