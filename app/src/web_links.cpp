/*
 * Chooses the origin that a machine's pages open on and encodes text for use inside a path.
 * machine_web_origin keeps the daemon's origin only if is_https_origin accepts its scheme, host
 * and port, and otherwise falls back to kWebAppOrigin. The checks look at characters alone;
 * nothing is resolved or fetched.
 */
#include "app/src/web_links.h"

#include "zarn-base/src/log.h"

namespace vantorell {
namespace {

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unbracketed hosts may hold ASCII letters, digits, "-" and "." only. That refuses "/", "?", "#"
// and "@", and with them any path, query, fragment or user name.
bool host_ok(std::string_view h) {
  if (h.empty()) return false;
  if (h.front() == '[') {
    // The shortest bracketed literal is "[::]", four characters.
    if (h.size() < 4 || h.back() != ']') return false;
    for (char c : h.substr(1, h.size() - 2))
      if (!hex(c) && c != ':' && c != '.') return false;
    return true;
  }
  if (h.front() == '-' || h.front() == '.' || h.back() == '-') return false;
  for (char c : h)
    if (!alnum(c) && c != '-' && c != '.') return false;
  return true;
}

bool port_ok(std::string_view p) {
  // At most five digits keeps the value at 99999 or less, so the sum cannot overflow; the range
  // test then refuses 0 and 65536.
  if (p.empty() || p.size() > 5) return false;
  unsigned v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v >= 1 && v <= 65535;
}

}  // namespace

bool is_https_origin(std::string_view origin) {
  constexpr std::string_view kScheme = "https://";
  // At least one character must follow the scheme, which also keeps rest.back() below from being
  // called on an empty view.
  if (origin.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = origin[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kScheme[i]) return false;
  }
  std::string_view rest = origin.substr(kScheme.size());
  if (rest.back() == '/') rest.remove_suffix(1);
  // The port follows the last ":" after an IPv6 literal's closing bracket.
  size_t close = rest.rfind(']');
  // In "[::1]" the last ":" lies before the bracket, so the whole text is the host; in
  // "[::1]:8443" it lies after and splits off 8443.
  size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close))
    return host_ok(rest.substr(0, colon)) && port_ok(rest.substr(colon + 1));
  return host_ok(rest);
}

std::string machine_web_origin(std::string_view api_origin) {
  if (is_https_origin(api_origin)) {
    // The check lets through one trailing "/" at most, so removing one is enough.
    if (api_origin.ends_with('/')) api_origin.remove_suffix(1);
    return std::string(api_origin);
  }
  if (!api_origin.empty())
    zarn::log_line("vantorell-connect", "the daemon's web origin \"" + std::string(api_origin) +
                                            "\" is not https://host[:port]; opening " + std::string(kWebAppOrigin) +
                                            " instead");
  return std::string(kWebAppOrigin);
}

std::string encode_path_segment(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Made unsigned before the shift, since a byte above 127 in a signed char would give a
    // negative index. "/" is 0x2F and becomes "%2F".
    auto c = static_cast<unsigned char>(ch);
    if (alnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  // "." and ".." are segments of their own meaning even when unescaped.
  if (out == "." || out == "..") {
    std::string dots;
    for (size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

}  // namespace vantorell
