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

  // Declared here and defaulted below, where the type is complete: a vector of pairs holding
  // the type itself cannot be destroyed inside its own definition (clang with libstdc++ says so).
  JsonValue();
  JsonValue(const JsonValue&);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(const JsonValue&);
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();
};

inline JsonValue::JsonValue() = default;
inline JsonValue::JsonValue(const JsonValue&) = default;
inline JsonValue::JsonValue(JsonValue&&) noexcept = default;
inline JsonValue& JsonValue::operator=(const JsonValue&) = default;
inline JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
inline JsonValue::~JsonValue() = default;

// Arrays and objects may nest 127 levels, the outermost counted.
inline constexpr int kJsonMaxDepth = 127;
// A document may hold this many values, every scalar, array and object counted. A tree costs
// about a hundred bytes a value, so a reply line of millions of tiny values would cost many
// times its own size before its envelope is even looked at; real replies stay far below.
inline constexpr size_t kJsonMaxValues = size_t{1} << 18;

// Reads one whole document; only white space may follow it.
zarn::Result<JsonValue> parse_json(std::string_view text);

// " at line L column C", as every failure found while walking a document ends.
std::string json_at(JsonPos pos);

}  // namespace vantorell
