/*
 * Walks a nlohmann value recursively and appends its text to one string, so nested values build no
 * strings of their own. write_value picks the form by the value's type; keys and string values go
 * through append_json_string, which has utf8_sequence check each byte from 0x80 up. The compact
 * and pretty entry points share this walk and differ in the indent they pass, -1 or 2.
 */
#include "zarn-base/src/json_text.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "zarn-base/src/number_text.h"

namespace zarn {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t utf8_sequence(std::string_view s, size_t i) {
  // Read as unsigned, since where char is signed a byte from 0x80 up would be negative and miss
  // the ranges below.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  size_t n;
  unsigned min;
  unsigned cp;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2, min = 0x80, cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3, min = 0x800, cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this also keeps the loop below inside s.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3f);
  }
  // Rejects overlong forms (e0 80 80 decodes to 0, below 0x800), values past the last code point
  // (f4 90 80 80 is 0x110000) and surrogates (ed a0 80 is 0xd800).
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

void append_integer(std::string& out, auto v) {
  // The longest 64-bit values, signed or unsigned, take 20 characters, so to_chars can't run out
  // of room.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void write_value(std::string& out, const nlohmann::json& v, int indent, int depth) {
  // A negative indent makes this do nothing, which is what keeps the compact form on one line.
  auto newline = [&](int d) {
    if (indent < 0) return;
    out.push_back('\n');
    out.append(static_cast<size_t>(indent * d), ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out.append("{}");
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        append_json_string(out, key);
        out.append(indent < 0 ? ":" : ": ");
        write_value(out, item, indent, depth + 1);
      }
      // Back at the container's own depth, so the closing brace lines up with the line that opened
      // it.
      newline(depth);
      out.push_back('}');
      return;
    }
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out.append("[]");
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        write_value(out, item, indent, depth + 1);
      }
      newline(depth);
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::string:
      append_json_string(out, v.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::boolean:
      out.append(v.get<bool>() ? "true" : "false");
      return;
    case nlohmann::json::value_t::number_integer:
      append_integer(out, v.get<int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      append_integer(out, v.get<uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      append_json_number(out, v.get<double>());
      return;
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      out.append("null");
      return;
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = utf8_sequence(s, i);
      if (n == 0) {
        // Only one byte is skipped, so a cut-off e2 82 at the end gives two replacement
        // characters.
        out.append("\xef\xbf\xbd");
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void append_json_text(std::string& out, const nlohmann::json& v) { write_value(out, v, -1, 0); }

std::string json_text(const nlohmann::json& v) {
  std::string out;
  write_value(out, v, -1, 0);
  return out;
}

std::string json_text_pretty(const nlohmann::json& v) {
  std::string out;
  write_value(out, v, 2, 0);
  return out;
}

}  // namespace zarn
