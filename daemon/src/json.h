#pragma once
// The stand-in keeps member order as written, so replies come out in a predictable order.
#include <nlohmann/json.hpp>

namespace standin {

using Json = nlohmann::ordered_json;

// Parses one line; a discarded value when the text is not JSON.
inline Json parse_json(std::string_view text) {
  return Json::parse(text.begin(), text.end(), nullptr, false);
}

// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
inline std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace standin
