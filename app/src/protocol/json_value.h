#pragma once
// A strict JSON document (RFC 8259) read into a tree that keeps every member in order,
// duplicates included, with the position where each value ends. The protocol's record
// readers need both: member order decides which failure is reported, and a repeated
// member is a failure rather than a silent overwrite.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn-base/src/result.h"

namespace vantorell {

// Line (from 1) and column (from 1, in bytes) of a character of the document.
struct JsonPos {
  uint32_t line = 1;
  uint32_t column = 0;
};

enum class JsonKind : uint8_t { Null, Bool, Number, String, Array, Object };

struct JsonValue {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;
  // The string's text with its escapes resolved, or a number's lexeme as written.
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;
  // Where the value's last character stands (the closing brace of an object).
  JsonPos end;
};

// Arrays and objects may nest 127 levels, the outermost counted.
inline constexpr int kJsonMaxDepth = 127;

// Reads one whole document; only white space may follow it.
zarn::Result<JsonValue> parse_json(std::string_view text);

// " at line L column C", as every failure found while walking a document ends.
std::string json_at(JsonPos pos);

}  // namespace vantorell
