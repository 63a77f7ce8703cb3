/*
 * Resolves a short name against key paths in three passes, from exact through case-blind to slug.
 * Each pass covers all the paths before a looser one starts, so an exact match late in the list
 * beats a case-blind match early in it. Slugs are built one character at a time with ICU's
 * character classes and lower-casing.
 */
#include "zarn/src/runtime/key_index/key_names.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn {
namespace {

std::string_view last_segment(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool alphanumeric(char32_t c) {
  if (c < 128) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // U+0080 to U+00A9 hold no letters or digits, so ICU is not asked about them.
  if (c < 170) return false;
  const UChar32 u = UChar32(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(u);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The full lower-case mapping of one character (up to three characters).
void append_lower(std::string& out, char32_t c) {
  if (c < 128) {
    out.push_back(ascii_lower(char(c)));
    return;
  }
  UChar src[2];
  int32_t n = 0;
  // A character above U+FFFF takes two UTF-16 units, hence the two-unit source buffer.
  U16_APPEND_UNSAFE(src, n, UChar32(c));
  UChar dst[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t len = u_strToLower(dst, 8, src, n, "", &status);
  // A character that cannot be mapped is kept as it is rather than dropped from the slug.
  if (U_FAILURE(status)) {
    append_utf8(out, c);
    return;
  }
  for (int32_t i = 0; i < len;) {
    UChar32 cp;
    U16_NEXT(dst, i, len, cp);
    append_utf8(out, char32_t(cp));
  }
}

}  // namespace

std::optional<size_t> key_name_find(std::string_view name, std::span<const std::string_view> paths) {
  for (size_t i = 0; i < paths.size(); ++i)
    if (paths[i] == name || last_segment(paths[i]) == name) return i;
  for (size_t i = 0; i < paths.size(); ++i)
    if (ascii_equal_ignore_case(paths[i], name) || ascii_equal_ignore_case(last_segment(paths[i]), name)) return i;
  // Only the path is slugged, so the name must already be in slug form: "demo-big-button" finds
  // "Demo/Big Button", while "Demo Big Button" does not.
  for (size_t i = 0; i < paths.size(); ++i)
    if (key_slug(paths[i]) == name) return i;
  return std::nullopt;
}

bool key_name_matches(std::string_view name, std::span<const std::string_view> paths) {
  return key_name_find(name, paths).has_value();
}

bool key_name_matches(std::span<const ElementRecord> elements, std::string_view name,
                      std::span<const uint32_t> candidates) {
  std::vector<std::string_view> paths;
  paths.reserve(candidates.size());
  for (uint32_t i : candidates) {
    if (i >= elements.size()) fatal("a name candidate lies outside the element table");
    // The views borrow the elements' own strings, so the table must stay unchanged until the match
    // returns.
    paths.push_back(elements[i].key_path);
  }
  return key_name_matches(name, paths);
}

std::string key_slug(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = utf8_next(text, i);
    if (alphanumeric(c)) {
      // For "Hello, World!" the comma adds "-", the space finds one already there, and the "-"
      // added for "!" is popped after the loop, giving "hello-world".
      append_lower(out, c);
    } else if (!out.empty() && out.back() != '-') {
      out.push_back('-');
    }
  }
  if (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

}  // namespace zarn
