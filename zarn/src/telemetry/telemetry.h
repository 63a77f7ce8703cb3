#pragma once
// The once-per-process switch for interaction telemetry, and the two numeric settings of the
// performance diagnostics. Every hook checks `telemetry_on()` first.
#include <cstdint>
#include <optional>
#include <string_view>

#include "zarn/src/telemetry/otlp_endpoint.h"

namespace zarn {

inline constexpr double kDefaultSlowMs = 16.666666666666668;
inline const SocketAddress kDefaultTelemetryEndpoint = ipv4_address(127, 0, 0, 1, 27686);

struct TelemetryDecision {
  bool on = false;
  std::optional<SocketAddress> endpoint;  // present when on
};

// The decision from the values of ZARN_PERF and OTEL_EXPORTER_OTLP_ENDPOINT (absent when unset or
// not UTF-8). "0" is off, "1" is on (default endpoint unless the given one parses); anything else
// is on only when not strict and the endpoint parses.
TelemetryDecision telemetry_decide(std::optional<std::string_view> perf, std::optional<std::string_view> endpoint,
                                   bool strict);

// Decides once for the whole process from the environment; later calls return the same answer.
// Tooling runs pass strict = true before their first frame; everything else false.
bool perf_export_enabled(bool strict);

// The check of every hook: decides (not strict) when nobody has yet.
bool telemetry_on();

// The endpoint stored when telemetry was switched on.
std::optional<SocketAddress> telemetry_endpoint();

// A positive number of milliseconds from a setting's text (white space trimmed; "inf" allowed),
// or nothing when it is absent, unparsable, NaN or not above 0.
std::optional<double> parse_positive_ms(std::optional<std::string_view> text);

// ZARN_PERF_SLOW_MS, default kDefaultSlowMs; read once.
double perf_slow_ms();

// ZARN_COMMIT_BUDGET_MS, default none; read once.
std::optional<double> commit_budget_ms();

// Reads an environment variable as UTF-8 text (absent when unset or not UTF-8).
std::optional<std::string_view> env_text(const char* name);

}  // namespace zarn
