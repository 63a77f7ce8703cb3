#include "zarn/src/clipboard/file_uris.h"

#include <filesystem>
#include <system_error>

namespace zarn {
namespace {

// Everything but the unreserved characters and "/" is escaped: spaces, "%", "#", "?" and bytes
// beyond ASCII would otherwise change what the URI names.
std::string percent_encoded(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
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

}  // namespace

std::string file_uri_list(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(p, ec);
    if (ec) continue;
    if (!out.empty()) out += "\r\n";
    out += "file://" + percent_encoded(canonical.string());
  }
  return out;
}

}  // namespace zarn
