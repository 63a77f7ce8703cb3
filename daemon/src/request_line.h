#pragma once
// What a request line must be before it is parsed.
#include <string>
#include <string_view>

namespace standin {

// As deep as the application's own reader goes.
inline constexpr int kMaxRequestDepth = 127;

// Why the line is refused before parsing, or empty: a NUL would end the parse early and
// silently, and deep nesting would exhaust the stack of whatever walks the value.
std::string request_line_problem(std::string_view line);

}  // namespace standin
