#pragma once
// OTLP/HTTP JSON encoding of interaction records and rollup batches.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zarn/src/telemetry/rollup.h"

namespace zarn {

// A fresh, never-zero 64-bit id: SipHash-1-3, with a process-wide random key, of a counter.
uint64_t telemetry_id();
// The id function itself, for a given key and counter value.
uint64_t telemetry_id_for(uint64_t k0, uint64_t k1, uint64_t counter);

// Monotonic instants mapped to Unix time through one (monotonic, wall) pair.
struct UnixClock {
  Instant mono;
  uint64_t wall_ns = 0;  // nanoseconds since the Unix epoch at `mono`
};
// The process-wide pair, captured at the first use.
UnixClock process_unix_clock();
uint64_t unix_nanos(const UnixClock& clock, Instant t);

// What span encoding draws on: ids and the clock.
struct SpanContext {
  std::function<uint64_t()> next_id;
  UnixClock clock;
};
SpanContext process_span_context();

using OtlpValue = std::variant<std::string, int64_t, double, bool>;

nlohmann::json otlp_attribute(std::string_view name, OtlpValue value);

struct TraceId {
  uint64_t hi = 0;
  uint64_t lo = 0;
};

nlohmann::json otlp_span(const SpanContext& ctx, TraceId trace, uint64_t span_id, std::optional<uint64_t> parent,
                         std::string_view name, Instant start, Instant end, nlohmann::json attributes);

// "ui.interaction" and its "queue_wait", "update" and "encode" children.
std::vector<nlohmann::json> interaction_spans(const SpanContext& ctx, const InteractionSpanRecord& record);
// One "ui.rollup" span per entry.
std::vector<nlohmann::json> rollup_spans(const SpanContext& ctx, const RollupBatch& batch);

// The input-to-present time at quantile q of an entry, in milliseconds.
double rollup_percentile_ms(const RollupEntry& entry, double q);

// Milliseconds rounded to three decimals, halves away from zero.
double round_ms(double ms);

// {"resourceSpans":[{"resource":R,"scopeSpans":[{"scope":{"name":"zarn.interaction"},"spans":S}]}]}
nlohmann::json otlp_request_body(const nlohmann::json& resource, std::vector<nlohmann::json> spans);

// The resource of every request: service.name, process.pid, zarn.version.
nlohmann::json otlp_resource(std::string_view service_name, int64_t pid);
// OTEL_SERVICE_NAME when not blank, else the executable's name without its extension, else "zarn-app".
std::string telemetry_service_name(std::optional<std::string_view> env_value, std::optional<std::string> exe_name);

inline constexpr std::string_view kZarnVersion = "0.0.1";

}  // namespace zarn
