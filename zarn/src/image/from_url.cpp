/*
 * Turns the text of a URL source into a file path or an error. Text that url_is_plain_path accepts
 * comes back unchanged, percent signs included; of the rest only the file scheme passes, and its
 * escapes are decoded before the result is checked.
 */
#include "zarn/src/image/from_url.h"

#include <cctype>

#include "zarn-base/src/unicode_text.h"

namespace zarn {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool url_is_plain_path(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon < 2 || !ascii_letter(url[0])) return true;
  // One character that no scheme may hold makes the whole text a path, as the slash does in
  // ab/c:d.
  for (size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    if (!ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return true;
  }
  return false;
}

Result<std::string> url_to_path(const std::string& url) {
  if (url_is_plain_path(url)) return url;
  const std::string refused = url + ": only web fetches URLs; on native fetch the bytes and call ImageCache::load";
  const size_t colon = url.find(':');
  if (!ascii_equal_ignore_case(std::string_view(url).substr(0, colon), "file")) return error(refused);
  std::string_view rest = std::string_view(url).substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    if (rest.starts_with("localhost")) rest.remove_prefix(9);
  }
  if (rest.empty() || rest[0] != '/') return error(refused);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // A digit missing at the end counts as -1, like a wrong one. %41 gives 4 * 16 + 1 = 65, the
    // letter A.
    const int h = i + 1 < rest.size() ? hex_value(rest[i + 1]) : -1;
    const int l = i + 2 < rest.size() ? hex_value(rest[i + 2]) : -1;
    if (h < 0 || l < 0) return error(url + ": not a valid file URL");
    path += static_cast<char>(h * 16 + l);
    i += 2;
  }
  // A NUL byte would cut the path short when the file is opened.
  if (!utf8_valid(path) || path.find('\0') != std::string::npos) return error(url + ": not a valid file URL");
  return path;
}

}  // namespace zarn
