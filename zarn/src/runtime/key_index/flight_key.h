#pragma once
// Which element a flight request names.
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

// A request names an element by its own key, or by a path ending in that key whose earlier
// segments are the element's path's, from the end, with its anonymous "#" levels passed over.
bool flight_key_matches(std::string_view request, std::optional<std::string_view> key, std::string_view key_path);

}  // namespace zarn
