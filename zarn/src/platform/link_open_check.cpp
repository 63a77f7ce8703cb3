/*
 * Filters an address in one pass over its decoded characters, then looks at its scheme. The length
 * limit and the UTF-8 check come before the pass, which relies on well-formed input to step
 * through. The result is a trimmed copy of the input with its escapes left undecoded.
 */
#include "zarn/src/platform/link_open_check.h"

#include "zarn-base/src/unicode_text.h"

namespace zarn {
namespace {

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool forbidden(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  switch (c) {
    case '"': case '\\': case '`': case '<': case '>': case '^': case '{': case '|': case '}':
      return true;
    default:
      return is_white_space(c);
  }
}

bool scheme_allowed(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = s.substr(0, colon), rest = s.substr(colon + 1);
  if (ascii_equal_ignore_case(scheme, "mailto")) return true;
  if (!ascii_equal_ignore_case(scheme, "http") && !ascii_equal_ignore_case(scheme, "https")) return false;
  if (rest.substr(0, 2) != "//") return false;
  std::string_view host = rest.substr(2);
  return !host.empty() && host[0] != '/' && host[0] != '?' && host[0] != '#';
}

}  // namespace

std::optional<std::string> link_open_check(std::string_view address) {
  std::string_view s = trim_white_space(address);
  if (s.empty() || s.size() > kLinkMaxBytes || !utf8_valid(s)) return std::nullopt;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    char32_t c = utf8_next(s, i);
    if (forbidden(c)) return std::nullopt;
    if (c == '%') {
      if (at + 2 >= s.size() || !hex_digit(s[at + 1]) || !hex_digit(s[at + 2])) return std::nullopt;
      if (s[at + 1] == '0' && s[at + 2] == '0') return std::nullopt;
    }
  }
  if (!scheme_allowed(s)) return std::nullopt;
  return std::string(s);
}

}  // namespace zarn
