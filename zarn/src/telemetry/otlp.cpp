/*
 * Builds OTLP JSON as nlohmann::json values, from single attributes up to a whole request body.
 * Ids come from a keyed hash of a process-wide atomic counter, and monotonic instants become Unix
 * nanoseconds through one clock pair; both reach the encoders in a SpanContext. An interaction
 * record becomes a root span with up to three children laid end to end in time, and a rollup batch
 * becomes one root span per entry. The spans are then moved into a request body beside the
 * resource that describes the process.
 */
#include "zarn/src/telemetry/otlp.h"

#include <sys/random.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include <nlohmann/json.hpp>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/siphash.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn {

// The counter is split lowest byte first by shifts, so the hash input is the same on any byte
// order; 258 becomes the bytes 2, 1, 0, 0, 0, 0, 0, 0. A hash of 0 is turned into 1 because OTLP
// treats an all-zero id as invalid.
uint64_t telemetry_id_for(uint64_t k0, uint64_t k1, uint64_t counter) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(counter >> (8 * i));
  uint64_t h = siphash13(k0, k1, bytes);
  return h == 0 ? 1 : h;
}

namespace {

struct IdKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

IdKey random_key() {
  uint64_t words[2] = {0, 0};
  uint8_t* p = reinterpret_cast<uint8_t*>(words);
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked, so the loop goes on from what it already has. An
  // error ends it, and the bytes received so far stay in the words that the clocks are mixed into.
  while (got < sizeof words) {
    ssize_t n = getrandom(p + got, sizeof words - got, 0);
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got < sizeof words) {
    // No random source: fall back to the clocks, which still differ from run to run.
    words[0] ^= uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    words[1] ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  return {words[0], words[1]};
}

std::atomic<uint64_t> g_id_counter{0};

// Writes the highest four bits first and keeps leading zeros, so the text has 16 digits for any
// value: 255 gives 00000000000000ff.
void append_hex(std::string& out, uint64_t v) {
  static const char kHex[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 15]);
}

std::string hex16(uint64_t v) {
  std::string s;
  append_hex(s, v);
  return s;
}

double duration_attr(Instant from, Instant to) { return round_ms(ms_between(from, to)); }

}  // namespace

uint64_t telemetry_id() {
  // The key is drawn once, under the thread-safe initialisation of a local static. After that
  // fetch_add hands each call its own counter value, so threads need no lock.
  static const IdKey key = random_key();
  return telemetry_id_for(key.k0, key.k1, g_id_counter.fetch_add(1));
}

// Both clocks are read side by side a single time. Later changes to the system clock therefore do
// not move spans relative to one another.
UnixClock process_unix_clock() {
  static const UnixClock clock = [] {
    UnixClock c;
    c.mono = monotonic_now();
    auto wall = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count();
    c.wall_ns = ns < 0 ? 0 : uint64_t(ns);
    return c;
  }();
  return clock;
}

uint64_t unix_nanos(const UnixClock& clock, Instant t) {
  // The two directions are handled apart because the arithmetic is unsigned. With wall_ns at 1000,
  // an instant 300 ns before the pair gives 700, and one 2000 ns before it gives 0 instead of
  // wrapping round.
  if (t >= clock.mono) return clock.wall_ns + uint64_t((t - clock.mono).count());
  uint64_t back = uint64_t((clock.mono - t).count());
  return back > clock.wall_ns ? 0 : clock.wall_ns - back;
}

SpanContext process_span_context() { return {[] { return telemetry_id(); }, process_unix_clock()}; }

double round_ms(double ms) { return round_scaled(ms, 1000.0); }

// The variant's type picks the OTLP value key. A 64-bit integer is written as decimal text, as
// protobuf's JSON mapping does, because many JSON readers hold numbers as doubles and lose digits
// above 2^53.
nlohmann::json otlp_attribute(std::string_view name, OtlpValue value) {
  nlohmann::json v = nlohmann::json::object();
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>) {
          v["stringValue"] = x;
        } else if constexpr (std::is_same_v<T, int64_t>) {
          v["intValue"] = std::to_string(x);
        } else if constexpr (std::is_same_v<T, double>) {
          // JSON has no NaN or infinity, so such a value travels as the string "null" and the
          // attribute still carries a value.
          if (std::isfinite(x)) {
            v["doubleValue"] = x;
          } else {
            v["stringValue"] = "null";
          }
        } else {
          v["boolValue"] = x;
        }
      },
      value);
  return {{"key", std::string(name)}, {"value", std::move(v)}};
}

nlohmann::json otlp_span(const SpanContext& ctx, TraceId trace, uint64_t span_id, std::optional<uint64_t> parent,
                         std::string_view name, Instant start, Instant end, nlohmann::json attributes) {
  std::string trace_id;
  // The high half goes first, which makes the trace id 32 digits.
  append_hex(trace_id, trace.hi);
  append_hex(trace_id, trace.lo);
  // The end is raised to the start when the instants arrive reversed, so a span has zero length at
  // worst and never a negative one.
  nlohmann::json span = {
      {"attributes", std::move(attributes)},
      {"endTimeUnixNano", std::to_string(unix_nanos(ctx.clock, std::max(start, end)))},
      {"kind", 1},
      {"name", std::string(name)},
      {"spanId", hex16(span_id)},
      {"startTimeUnixNano", std::to_string(unix_nanos(ctx.clock, start))},
      {"traceId", std::move(trace_id)},
  };
  // A root span leaves the field out altogether; an absent parent is what marks it as a root.
  if (parent) span["parentSpanId"] = hex16(*parent);
  return span;
}

std::vector<nlohmann::json> interaction_spans(const SpanContext& ctx, const InteractionSpanRecord& r) {
  // Braced initialisation runs left to right, so ids are drawn as high half, low half, then root
  // span. A context with a counting next_id therefore gets repeatable output.
  TraceId trace{ctx.next_id(), ctx.next_id()};
  uint64_t root = ctx.next_id();
  const std::string route = r.route ? *r.route : std::string();
  const std::string control = r.control ? *r.control : std::string();
  const std::string action(r.action);

  nlohmann::json attrs = nlohmann::json::array();
  attrs.push_back(otlp_attribute("zarn.route", route));
  attrs.push_back(otlp_attribute("zarn.control", control));
  attrs.push_back(otlp_attribute("zarn.action", action));
  // The three labels in one string, joined by single spaces: route "root", control "window" and
  // action "key_edit" give "root window key_edit".
  attrs.push_back(otlp_attribute("zarn.signature", route + " " + control + " " + action));
  attrs.push_back(otlp_attribute("zarn.input_to_present_ms", duration_attr(r.input, r.present)));
  attrs.push_back(otlp_attribute("zarn.work_ms", duration_attr(r.work_start, r.present)));
  attrs.push_back(otlp_attribute("zarn.nodes", int64_t(r.nodes)));
  attrs.push_back(otlp_attribute("zarn.reused_nodes", int64_t(r.reused_nodes)));
  attrs.push_back(otlp_attribute("zarn.commits", int64_t(r.commits)));
  attrs.push_back(otlp_attribute("zarn.shaped", int64_t(r.shaped)));
  if (r.causes != 0) {
    std::string why;
    append_commit_causes(why, r.causes, ",");
    attrs.push_back(otlp_attribute("zarn.commit_why", why));
  }
  // Takes the first three subtrees in the order the record holds them, so that order decides which
  // are reported. A label "list" with count 4 is written as "list (4)".
  for (size_t i = 0; i < r.rebuilt.size() && i < 3; ++i) {
    const RebuiltSubtree& b = r.rebuilt[i];
    std::string text = (b.label ? *b.label : std::string()) + " (" + std::to_string(b.count) + ")";
    attrs.push_back(otlp_attribute("zarn.rebuilt." + std::to_string(i), text));
  }
  attrs.push_back(otlp_attribute("zarn.cause", std::string(slow_cause_name(r.cause))));
  if (r.cpu_ms) attrs.push_back(otlp_attribute("zarn.cpu_ms", round_ms(*r.cpu_ms)));

  std::vector<nlohmann::json> spans;
  spans.push_back(otlp_span(ctx, trace, root, std::nullopt, "ui.interaction", r.input, r.present, std::move(attrs)));

  // Each child is written only when its interval has a positive length. For input 0, work_start 2,
  // end 9 and present 9, there is a queue_wait from 0 to 2 and an update from 2 to 9, but no
  // encode.
  if (r.input < r.work_start) {
    spans.push_back(otlp_span(ctx, trace, ctx.next_id(), root, "queue_wait", r.input, r.work_start,
                              nlohmann::json::array()));
  }
  if (r.work_start < r.end) {
    // These names are matched to r.phases by position, so both must keep the same order. Phases
    // without time are left out, while the handler time is written even when it is zero.
    static constexpr std::string_view kPhaseNames[6] = {"zarn.view_ms",  "zarn.commit_ms", "zarn.layout_ms",
                                                        "zarn.text_ms",  "zarn.paint_ms",  "zarn.apply_ms"};
    nlohmann::json update = nlohmann::json::array();
    update.push_back(otlp_attribute("zarn.handler_ms", round_ms(r.handler_ms)));
    for (size_t i = 0; i < 6; ++i) {
      if (r.phases[i] > 0) update.push_back(otlp_attribute(kPhaseNames[i], round_ms(r.phases[i])));
    }
    spans.push_back(otlp_span(ctx, trace, ctx.next_id(), root, "update", r.work_start, r.end, std::move(update)));
  }
  if (r.end < r.present) {
    spans.push_back(otlp_span(ctx, trace, ctx.next_id(), root, "encode", r.end, r.present, nlohmann::json::array()));
  }
  return spans;
}

double rollup_percentile_ms(const RollupEntry& e, double q) {
  // The rank of the wanted sample is rounded down and held between 1 and the count: 10 samples at
  // 0.98 give rank 9. The buckets are summed until they reach that rank. If this happens in bucket
  // 9 of a longer histogram, the result is 0.1 * 1.15^10, about 0.405 ms, or the largest sample if
  // that is smaller.
  double t = std::floor(double(e.count) * q);
  uint64_t target = t <= 0 ? 0 : t >= 4294967295.0 ? 4294967295u : uint64_t(t);
  if (target == 0) target = 1;
  if (target > e.count) target = e.count;
  uint64_t sum = 0;
  for (size_t i = 0; i < e.histogram.size(); ++i) {
    sum += e.histogram[i];
    if (sum >= target) {
      // The bucket's upper edge: every sample in the bucket lies below it. The last bucket
      // has no upper edge, and no bucket reports more than the largest sample.
      if (i + 1 >= e.histogram.size()) return round_ms(e.max_ms);
      double upper = 0.1 * std::pow(1.15, double(i + 1));
      return round_ms(std::min(upper, e.max_ms));
    }
  }
  return round_ms(e.max_ms);
}

std::vector<nlohmann::json> rollup_spans(const SpanContext& ctx, const RollupBatch& b) {
  std::vector<nlohmann::json> spans;
  for (const RollupEntry& e : b.entries) {
    // Entries are independent of one another, so each gets a trace of its own with a single
    // parentless span that covers the whole window up to the flush.
    TraceId trace{ctx.next_id(), ctx.next_id()};
    uint64_t id = ctx.next_id();
    nlohmann::json attrs = nlohmann::json::array();
    attrs.push_back(otlp_attribute("zarn.route", e.route ? *e.route : std::string()));
    attrs.push_back(otlp_attribute("zarn.control", e.control ? *e.control : std::string()));
    attrs.push_back(otlp_attribute("zarn.action", std::string(e.action)));
    attrs.push_back(otlp_attribute("zarn.count", int64_t(e.count)));
    attrs.push_back(otlp_attribute("zarn.slow", int64_t(e.slow)));
    attrs.push_back(otlp_attribute("zarn.scheduler_wait", int64_t(e.scheduler_wait)));
    attrs.push_back(otlp_attribute("zarn.p50_ms", rollup_percentile_ms(e, 0.5)));
    attrs.push_back(otlp_attribute("zarn.p98_ms", rollup_percentile_ms(e, 0.98)));
    attrs.push_back(otlp_attribute("zarn.max_ms", round_ms(e.max_ms)));
    spans.push_back(otlp_span(ctx, trace, id, std::nullopt, "ui.rollup", b.window_start, b.flushed_at, std::move(attrs)));
  }
  return spans;
}

// The JSON library reads a brace list made only of pairs that begin with a string as an object.
// The explicit array() calls keep the one-element lists as arrays, which OTLP expects here.
nlohmann::json otlp_request_body(const nlohmann::json& resource, std::vector<nlohmann::json> spans) {
  nlohmann::json scope = {{"scope", {{"name", "zarn.interaction"}}}, {"spans", std::move(spans)}};
  nlohmann::json rs = {{"resource", resource}, {"scopeSpans", nlohmann::json::array({std::move(scope)})}};
  return {{"resourceSpans", nlohmann::json::array({std::move(rs)})}};
}

nlohmann::json otlp_resource(std::string_view service_name, int64_t pid) {
  nlohmann::json attrs = nlohmann::json::array();
  attrs.push_back(otlp_attribute("service.name", std::string(service_name)));
  attrs.push_back(otlp_attribute("process.pid", pid));
  attrs.push_back(otlp_attribute("zarn.version", std::string(kZarnVersion)));
  return {{"attributes", std::move(attrs)}};
}

std::string telemetry_service_name(std::optional<std::string_view> env_value, std::optional<std::string> exe_name) {
  // Trimming serves only the blank test; the value itself is returned with its surrounding white
  // space.
  if (env_value && !trim_white_space(*env_value).empty()) return std::string(*env_value);
  // A name that is not valid UTF-8 is passed over, since it could not be written as JSON text.
  // Only the last extension goes: "a.b.c" becomes "a.b", and ".tool" stays whole because its dot
  // comes first.
  if (exe_name && !exe_name->empty() && utf8_valid(*exe_name)) {
    size_t dot = exe_name->rfind('.');
    if (dot != std::string::npos && dot > 0) return exe_name->substr(0, dot);
    return *exe_name;
  }
  return "zarn-app";
}

}  // namespace zarn
