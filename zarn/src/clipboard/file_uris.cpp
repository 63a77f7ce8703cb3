/*
 * Converts between paths and text/uri-list text. Writing resolves each path through the file
 * system and escapes it byte by byte; reading splits the lines, strips scheme and host and undoes
 * the escapes without asking whether the path exists. An entry that fails is left out and the rest
 * go on.
 */
#include "zarn/src/clipboard/file_uris.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

namespace zarn {
namespace {

// Everything but the unreserved characters and "/" is escaped: spaces, "%", "#", "?" and bytes
// beyond ASCII would otherwise change what the URI names.
std::string percent_encoded(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte such as 0xC3 shifts to index 12 and gives "%C3"; a negative char
  // would index outside kHex.
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_localhost(std::string_view host) {
  if (host.size() != 9) return false;
  for (size_t i = 0; i < 9; ++i)
    if (char(std::tolower(static_cast<unsigned char>(host[i]))) != "localhost"[i]) return false;
  return true;
}

std::optional<std::string> file_uri_path(std::string_view uri) {
  if (uri.substr(0, 7) != "file://") return std::nullopt;
  std::string_view rest = uri.substr(7);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (slash != 0 && !is_localhost(rest.substr(0, slash))) return std::nullopt;
  rest = rest.substr(slash);
  // Cut before decoding, so an escaped "%23" stays part of the name. With neither mark present,
  // min yields npos and keeps everything.
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // An incomplete or non-hex escape is kept literally, as in "100%" or "%zz".
    if (rest[i] == '%' && i + 2 < rest.size() && hex_digit(rest[i + 1]) >= 0 && hex_digit(rest[i + 2]) >= 0) {
      path += char(hex_digit(rest[i + 1]) * 16 + hex_digit(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // Tested after decoding, since "%00" produces the byte; C file calls would end the path there.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace

std::vector<std::string> file_uri_paths(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t end = list.find_first_of("\r\n");
    const std::string_view line = list.substr(0, end);
    // Steps over one line-end character. CR LF therefore yields an empty line between the two,
    // skipped below, and a lone CR or LF works as well.
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (std::optional<std::string> p = file_uri_path(line)) out.push_back(std::move(*p));
  }
  return out;
}

std::string file_uri_list(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(p, ec);
    if (ec) continue;
    // Written before an entry, not after it, so a skipped path leaves no blank line.
    if (!out.empty()) out += "\r\n";
    out += "file://" + percent_encoded(canonical.string());
  }
  return out;
}

}  // namespace zarn
