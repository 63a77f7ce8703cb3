#pragma once
// The reading rules every protocol record follows: members matched by exact name in any
// order, unknown members skipped, a known member twice fails, the first absent required
// member in declared order is named, optional members may be absent or null. Failure
// texts take the fixed forms the callers and tests rely on.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/src/protocol/json_value.h"
#include "zarn-base/src/result.h"

namespace vantorell {

// Where failures are reported. Values read straight off the document report their own
// end; the members a tagged record set aside report the end of that tagged object.
struct ReadCx {
  std::optional<JsonPos> pos;
  JsonPos at(const JsonValue& v) const { return pos.value_or(v.end); }
};

// "string \"x\"", "integer `5`", "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
std::string describe_json(const JsonValue& v);

zarn::Error invalid_type(const JsonValue& v, std::string_view expected, const ReadCx& cx);
zarn::Error missing_field(std::string_view name, JsonPos pos);
zarn::Error duplicate_field(std::string_view name, JsonPos pos);
zarn::Error unknown_variant(std::string_view got, std::span<const std::string_view> names, JsonPos pos);

zarn::Result<std::string> read_string(const JsonValue& v, const ReadCx& cx);
zarn::Result<bool> read_bool(const JsonValue& v, const ReadCx& cx);
zarn::Result<uint64_t> read_u64(const JsonValue& v, const ReadCx& cx);
zarn::Result<uint32_t> read_u32(const JsonValue& v, const ReadCx& cx);
// The index of the name among `names`, or an unknown-variant failure.
zarn::Result<size_t> read_enum_index(const JsonValue& v, std::span<const std::string_view> names,
                                      const ReadCx& cx);

template <class E>
zarn::Result<E> read_enum(const JsonValue& v, std::span<const std::string_view> names, const ReadCx& cx) {
  auto i = read_enum_index(v, names, cx);
  if (!i) return zarn::error(i.error());
  return static_cast<E>(*i);
}

// Reads every element in order; the first failing element fails the whole array.
template <class T, class F>
zarn::Result<std::vector<T>> read_array(const JsonValue& v, const ReadCx& cx, F&& element) {
  if (v.kind != JsonKind::Array) return invalid_type(v, "a sequence", cx);
  std::vector<T> out;
  out.reserve(v.items.size());
  for (const JsonValue& item : v.items) {
    zarn::Result<T> r = element(item, cx);
    if (!r) return zarn::error(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// One declared member of a record. `read` is called with the member's value, except that
// an optional member given as null is left as none without calling it.
struct Field {
  std::string_view name;
  bool required;
  std::function<zarn::Status(const JsonValue&, const ReadCx&)> read;
};

using Member = std::pair<std::string, JsonValue>;

// Reads the members of an object (or the members a tagged record set aside) as a record.
zarn::Status read_members(std::span<const Member* const> members, JsonPos end, const ReadCx& cx,
                          std::span<Field> fields);
// A record: the value must be an object, else "invalid type: …, expected <expected>".
zarn::Status read_record(const JsonValue& v, std::string_view expected, const ReadCx& cx,
                         std::span<Field> fields);

// The first pass of a tagged record: finds the tag, checks the variant's name, and sets
// the other members aside. `cx` for reading the rest is `rest_cx`.
struct Tagged {
  size_t variant = 0;
  std::vector<const Member*> rest;
  JsonPos end;
  ReadCx rest_cx;
};
zarn::Result<Tagged> read_tagged(const JsonValue& v, std::string_view tag, std::string_view expected,
                                 std::span<const std::string_view> variants, const ReadCx& cx);

// Field helpers for the common member types.
template <class T, class F>
Field field(std::string_view name, bool required, T& out, F reader) {
  return Field{name, required, [&out, reader](const JsonValue& v, const ReadCx& cx) -> zarn::Status {
                 auto r = reader(v, cx);
                 if (!r) return zarn::error(r.error());
                 out = std::move(*r);
                 return {};
               }};
}
// An optional member read by a reader of the plain type.
template <class T, class F>
Field optional_field(std::string_view name, std::optional<T>& out, F reader) {
  return field(name, false, out, [reader](const JsonValue& v, const ReadCx& cx) -> zarn::Result<std::optional<T>> {
    auto r = reader(v, cx);
    if (!r) return zarn::error(r.error());
    return std::optional<T>(std::move(*r));
  });
}
Field string_field(std::string_view name, std::string& out);
Field optional_string_field(std::string_view name, std::optional<std::string>& out);
Field bool_field(std::string_view name, bool& out);
Field u64_field(std::string_view name, uint64_t& out);

}  // namespace vantorell
