/*
 * Decides from the environment whether telemetry is on and keeps the answer in an atomic, with the
 * endpoint beside it under a mutex. Hooks call telemetry_on, which reads the atomic and falls into
 * the full decision only while it is undecided.
 */
#include "zarn/src/telemetry/telemetry.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "zarn-base/src/number_read.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn {

namespace {

enum : uint8_t { kUndecided = 0, kOff = 1, kOn = 2 };

std::atomic<uint8_t> g_state{kUndecided};
std::mutex g_endpoint_lock;
std::optional<SocketAddress> g_endpoint;

// Threads may reach this together while the state is undecided; the first endpoint stays.
void store_endpoint(const SocketAddress& a) {
  std::lock_guard guard(g_endpoint_lock);
  if (!g_endpoint) g_endpoint = a;
}

}  // namespace

// The view points into the environment's own storage, so it holds only while that variable is left
// unchanged.
std::optional<std::string_view> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string_view s(v);
  if (!utf8_valid(s)) return std::nullopt;
  return s;
}

TelemetryDecision telemetry_decide(std::optional<std::string_view> perf, std::optional<std::string_view> endpoint,
                                   bool strict) {
  std::string_view p = perf ? trim_white_space(*perf) : std::string_view();
  std::optional<SocketAddress> parsed = endpoint ? parse_otlp_endpoint(*endpoint) : std::nullopt;
  if (perf && p == "0") return {};
  // "1" wins even under strict, and an endpoint that does not parse falls back to the default.
  if (perf && p == "1") return {true, parsed ? *parsed : kDefaultTelemetryEndpoint};
  if (strict || !parsed) return {};
  return {true, parsed};
}

// A stored decision ignores later values of strict: a strict call that finds only an endpoint
// stores kOff, and telemetry_on then stays false.
bool perf_export_enabled(bool strict) {
  uint8_t state = g_state.load();
  if (state != kUndecided) return state == kOn;
  TelemetryDecision d = telemetry_decide(env_text("ZARN_PERF"), env_text("OTEL_EXPORTER_OTLP_ENDPOINT"), strict);
  if (!d.on) {
    g_state.store(kOff);
    return false;
  }
  // The endpoint goes in before the state turns on, because callers act on the state alone.
  store_endpoint(*d.endpoint);
  g_state.store(kOn);
  return true;
}

bool telemetry_on() {
  uint8_t state = g_state.load(std::memory_order_relaxed);
  if (state == kOff) return false;
  if (state == kOn) return true;
  return perf_export_enabled(false);
}

std::optional<SocketAddress> telemetry_endpoint() {
  std::lock_guard guard(g_endpoint_lock);
  return g_endpoint;
}

std::optional<double> parse_positive_ms(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::optional<double> v = read_decimal(trim_white_space(*text));
  if (!v || !(*v > 0)) return std::nullopt;
  return v;
}

double perf_slow_ms() {
  static const double v = parse_positive_ms(env_text("ZARN_PERF_SLOW_MS")).value_or(kDefaultSlowMs);
  return v;
}

std::optional<double> commit_budget_ms() {
  static const std::optional<double> v = parse_positive_ms(env_text("ZARN_COMMIT_BUDGET_MS"));
  return v;
}

}  // namespace zarn
