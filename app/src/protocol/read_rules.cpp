#include "app/src/protocol/read_rules.h"

#include <charconv>
#include <cstdio>

namespace vantorell {

namespace {

std::string quote_debug(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

bool is_integer_lexeme(std::string_view t) { return t.find_first_of(".eE") == std::string_view::npos; }

std::string float_text(std::string_view lexeme) {
  double d = std::strtod(std::string(lexeme).c_str(), nullptr);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, end);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// A number's integer reading: unsigned, negative (fits i64), or beyond 64 bits (a float).
struct IntReading {
  enum { Unsigned, Negative, Float } kind;
  uint64_t u = 0;
};

IntReading classify(std::string_view t) {
  if (!is_integer_lexeme(t)) return {IntReading::Float};
  if (t == "-0") return {IntReading::Unsigned, 0};
  if (t[0] == '-') {
    int64_t n;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || p != t.data() + t.size()) return {IntReading::Float};
    return {IntReading::Negative};
  }
  uint64_t u;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), u);
  if (ec != std::errc() || p != t.data() + t.size()) return {IntReading::Float};
  return {IntReading::Unsigned, u};
}

}  // namespace

std::string describe_json(const JsonValue& v) {
  switch (v.kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Bool: return v.boolean ? "boolean `true`" : "boolean `false`";
    case JsonKind::String: return "string " + quote_debug(v.text);
    case JsonKind::Array: return "sequence";
    case JsonKind::Object: return "map";
    case JsonKind::Number:
      switch (classify(v.text).kind) {
        case IntReading::Unsigned: return "integer `" + std::to_string(classify(v.text).u) + "`";
        case IntReading::Negative: return "integer `" + v.text + "`";
        case IntReading::Float: return "floating point `" + float_text(v.text) + "`";
      }
  }
  return "value";
}

zarn::Error invalid_type(const JsonValue& v, std::string_view expected, const ReadCx& cx) {
  return zarn::error("invalid type: " + describe_json(v) + ", expected " + std::string(expected) +
                     json_at(cx.at(v)));
}

zarn::Error missing_field(std::string_view name, JsonPos pos) {
  return zarn::error("missing field `" + std::string(name) + "`" + json_at(pos));
}

zarn::Error duplicate_field(std::string_view name, JsonPos pos) {
  return zarn::error("duplicate field `" + std::string(name) + "`" + json_at(pos));
}

zarn::Error unknown_variant(std::string_view got, std::span<const std::string_view> names, JsonPos pos) {
  std::string s = "unknown variant `" + std::string(got) + "`, ";
  if (names.empty()) {
    s += "there are no variants";
  } else if (names.size() == 1) {
    s += "expected `" + std::string(names[0]) + "`";
  } else if (names.size() == 2) {
    s += "expected `" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    s += "expected one of ";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) s += ", ";
      s += "`" + std::string(names[i]) + "`";
    }
  }
  return zarn::error(s + json_at(pos));
}

zarn::Result<std::string> read_string(const JsonValue& v, const ReadCx& cx) {
  if (v.kind != JsonKind::String) return invalid_type(v, "a string", cx);
  return v.text;
}

zarn::Result<bool> read_bool(const JsonValue& v, const ReadCx& cx) {
  if (v.kind != JsonKind::Bool) return invalid_type(v, "a boolean", cx);
  return v.boolean;
}

namespace {
zarn::Result<uint64_t> read_unsigned(const JsonValue& v, const ReadCx& cx, uint64_t max,
                                     std::string_view name) {
  if (v.kind != JsonKind::Number) return invalid_type(v, name, cx);
  IntReading r = classify(v.text);
  if (r.kind == IntReading::Float) return invalid_type(v, name, cx);
  if (r.kind == IntReading::Negative || r.u > max)
    return zarn::error("invalid value: " + describe_json(v) + ", expected " + std::string(name) +
                       json_at(cx.at(v)));
  return r.u;
}
}  // namespace

zarn::Result<uint64_t> read_u64(const JsonValue& v, const ReadCx& cx) {
  return read_unsigned(v, cx, UINT64_MAX, "u64");
}

zarn::Result<uint32_t> read_u32(const JsonValue& v, const ReadCx& cx) {
  auto r = read_unsigned(v, cx, UINT32_MAX, "u32");
  if (!r) return zarn::error(r.error());
  return static_cast<uint32_t>(*r);
}

zarn::Result<size_t> read_enum_index(const JsonValue& v, std::span<const std::string_view> names,
                                      const ReadCx& cx) {
  if (v.kind != JsonKind::String) return invalid_type(v, "variant identifier", cx);
  for (size_t i = 0; i < names.size(); ++i)
    if (v.text == names[i]) return i;
  return unknown_variant(v.text, names, cx.at(v));
}

zarn::Status read_members(std::span<const Member* const> members, JsonPos end, const ReadCx& cx,
                          std::span<Field> fields) {
  std::vector<bool> seen(fields.size(), false);
  for (const Member* m : members) {
    for (size_t f = 0; f < fields.size(); ++f) {
      if (m->first != fields[f].name) continue;
      if (seen[f]) return duplicate_field(fields[f].name, cx.pos.value_or(m->second.end));
      seen[f] = true;
      if (!fields[f].required && m->second.kind == JsonKind::Null) break;
      zarn::Status s = fields[f].read(m->second, cx);
      if (!s) return s;
      break;
    }
  }
  for (size_t f = 0; f < fields.size(); ++f)
    if (fields[f].required && !seen[f]) return missing_field(fields[f].name, cx.pos.value_or(end));
  return {};
}

zarn::Status read_record(const JsonValue& v, std::string_view expected, const ReadCx& cx,
                         std::span<Field> fields) {
  if (v.kind != JsonKind::Object) return invalid_type(v, expected, cx);
  std::vector<const Member*> members;
  members.reserve(v.members.size());
  for (const Member& m : v.members) members.push_back(&m);
  return read_members(members, v.end, cx, fields);
}

zarn::Result<Tagged> read_tagged(const JsonValue& v, std::string_view tag, std::string_view expected,
                                 std::span<const std::string_view> variants, const ReadCx& cx) {
  if (v.kind != JsonKind::Object) return invalid_type(v, expected, cx);
  Tagged t;
  bool found = false;
  for (const Member& m : v.members) {
    if (m.first != tag) {
      t.rest.push_back(&m);
      continue;
    }
    if (found) return duplicate_field(tag, cx.pos.value_or(m.second.end));
    auto i = read_enum_index(m.second, variants, cx);
    if (!i) return zarn::error(i.error());
    t.variant = *i;
    found = true;
  }
  if (!found) return missing_field(tag, cx.pos.value_or(v.end));
  t.end = v.end;
  t.rest_cx.pos = cx.pos.value_or(v.end);
  return t;
}

Field string_field(std::string_view name, std::string& out) { return field(name, true, out, read_string); }

Field optional_string_field(std::string_view name, std::optional<std::string>& out) {
  return field(name, false, out, [](const JsonValue& v, const ReadCx& cx) -> zarn::Result<std::optional<std::string>> {
    auto s = read_string(v, cx);
    if (!s) return zarn::error(s.error());
    return std::optional<std::string>(std::move(*s));
  });
}

Field bool_field(std::string_view name, bool& out) { return field(name, true, out, read_bool); }

Field u64_field(std::string_view name, uint64_t& out) { return field(name, true, out, read_u64); }

}  // namespace vantorell
