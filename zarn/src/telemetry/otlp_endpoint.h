#pragma once
// Where interaction telemetry may go: a collector on this machine's loopback interface only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

struct SocketAddress {
  bool v6 = false;
  std::array<uint8_t, 16> addr{};  // IPv4 in the first four bytes
  uint16_t port = 0;

  bool operator==(const SocketAddress&) const = default;
};

SocketAddress ipv4_address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);

// "127.0.0.1:4318", "[::1]:4318".
std::string socket_address_text(const SocketAddress& a);

// The address and port of an OTEL_EXPORTER_OTLP_ENDPOINT value ("http://localhost:4318/v1/traces"),
// or nothing unless it is a loopback address (127.0.0.0/8 or ::1).
std::optional<SocketAddress> parse_otlp_endpoint(std::string_view text);

}  // namespace zarn
