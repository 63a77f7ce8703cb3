/*
 * Turns an endpoint setting into a numeric socket address and accepts it only when it is loopback.
 * The text is reduced to host and port, "localhost" is replaced by its IPv4 address, and the rest
 * is parsed strictly without any name lookup. Any part that does not fit gives an empty result.
 */
#include "zarn/src/telemetry/otlp_endpoint.h"

#include <arpa/inet.h>

#include <charconv>

#include "zarn-base/src/unicode_text.h"

namespace zarn {

namespace {

// A decimal number of 1 to `max_digits` digits that fills the whole text.
std::optional<uint32_t> parse_decimal(std::string_view s, size_t max_digits, uint32_t max) {
  // The length limit comes before the arithmetic: callers allow at most 5 digits, so v stays at or
  // below 99999 and cannot wrap before it is compared with max.
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint32_t(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

std::optional<uint16_t> parse_port(std::string_view s) {
  auto v = parse_decimal(s, 5, 65535);
  if (!v) return std::nullopt;
  return static_cast<uint16_t>(*v);
}

// Dotted decimal, four octets, no leading zeros.
bool parse_ipv4(std::string_view s, std::array<uint8_t, 16>& out) {
  for (int i = 0; i < 4; ++i) {
    // The first three parts end at a dot and the fourth takes all that remains. In "1.2.3.4.5" the
    // last part is "4.5", which fails as a number.
    size_t dot = i < 3 ? s.find('.') : s.size();
    if (dot == std::string_view::npos) return false;
    std::string_view part = s.substr(0, dot);
    if (part.size() > 1 && part[0] == '0') return false;
    auto v = parse_decimal(part, 3, 255);
    if (!v) return false;
    out[i] = static_cast<uint8_t>(*v);
    s.remove_prefix(i < 3 ? dot + 1 : dot);
  }
  return s.empty();
}

std::optional<SocketAddress> parse_socket_address(std::string_view s) {
  SocketAddress a;
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    // A colon and port must follow the bracket directly, so "[::1]" alone is refused.
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return std::nullopt;
    std::string host(s.substr(1, close - 1));
    in6_addr bin;
    if (inet_pton(AF_INET6, host.c_str(), &bin) != 1) return std::nullopt;
    auto port = parse_port(s.substr(close + 2));
    if (!port) return std::nullopt;
    a.v6 = true;
    for (int i = 0; i < 16; ++i) a.addr[i] = bin.s6_addr[i];
    a.port = *port;
    return a;
  }
  // An IPv6 address without brackets ends here too: "::1:4318" splits into "::1" and "4318", and
  // the host then fails as dotted decimal.
  size_t colon = s.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (!parse_ipv4(s.substr(0, colon), a.addr)) return std::nullopt;
  auto port = parse_port(s.substr(colon + 1));
  if (!port) return std::nullopt;
  a.port = *port;
  return a;
}

bool is_loopback(const SocketAddress& a) {
  if (!a.v6) return a.addr[0] == 127;
  for (int i = 0; i < 15; ++i) {
    if (a.addr[i] != 0) return false;
  }
  return a.addr[15] == 1;
}

}  // namespace

SocketAddress ipv4_address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  SocketAddress s;
  s.addr[0] = a, s.addr[1] = b, s.addr[2] = c, s.addr[3] = d;
  s.port = port;
  return s;
}

std::string socket_address_text(const SocketAddress& a) {
  char host[INET6_ADDRSTRLEN] = {};
  if (a.v6) {
    in6_addr bin;
    for (int i = 0; i < 16; ++i) bin.s6_addr[i] = a.addr[i];
    inet_ntop(AF_INET6, &bin, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(a.port);
  }
  return std::to_string(a.addr[0]) + "." + std::to_string(a.addr[1]) + "." + std::to_string(a.addr[2]) + "." +
         std::to_string(a.addr[3]) + ":" + std::to_string(a.port);
}

std::optional<SocketAddress> parse_otlp_endpoint(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.size() > 6 && t.starts_with("http://")) t.remove_prefix(7);
  size_t slash = t.find('/');
  if (slash != std::string_view::npos) t = t.substr(0, slash);
  std::string host(t);
  // The name and its replacement are both 9 characters long, so at + 9 resumes the search just
  // past the inserted address.
  for (size_t at = host.find("localhost"); at != std::string::npos; at = host.find("localhost", at + 9)) {
    host.replace(at, 9, "127.0.0.1");
  }
  auto addr = parse_socket_address(host);
  if (!addr || !is_loopback(*addr)) return std::nullopt;
  return addr;
}

}  // namespace zarn
