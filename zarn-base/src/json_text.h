#pragma once
// JSON text of a nlohmann value with the tooling's forms: object members in ascending byte
// order of their keys (nlohmann's std::map keeps them so), floats through json_number
// (shortest, ".0" when integral, null when not finite), integers as integers.
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zarn {

// Compact: no spaces, no line breaks.
void append_json_text(std::string& out, const nlohmann::json& v);
std::string json_text(const nlohmann::json& v);

// Two-space indentation, "key": value, empty objects and arrays as {} and [].
std::string json_text_pretty(const nlohmann::json& v);

// A JSON string literal: quote, backslash and the control characters escaped (\b \f \n \r \t,
// the others as \u00xx); invalid UTF-8 sequences become U+FFFD.
void append_json_string(std::string& out, std::string_view s);

}  // namespace zarn
