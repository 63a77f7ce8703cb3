/*
 * Checks which collector addresses telemetry accepts, how the environment switches it on or off,
 * and how millisecond settings are read. Parsing and deciding are tested through tables of inputs
 * and expected results. The decision and the settings are fixed at first use in a process, so that
 * part runs ChildProcessHelper in a new process for each case, with the environment set beforehand
 * and the verdict returned as exit status.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "zarn/src/telemetry/otlp_endpoint.h"
#include "zarn/tests/diag_child.h"
#include "zarn/src/telemetry/telemetry.h"

namespace zarn::diag_telemetry_test {
namespace {

// Parses and prints back, so the table compares normalized text: scheme, path and outer blanks are
// gone and localhost has become numeric. nullopt stands for a refused input.
std::optional<std::string> endpoint_text(std::string_view in) {
  auto a = parse_otlp_endpoint(in);
  if (!a) return std::nullopt;
  return socket_address_text(*a);
}

TEST(OtlpEndpoint, LoopbackOnly) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  // The port is required and ends at 65535. The scheme may be missing, but https and upper-case
  // HTTP are refused, as are other host names, IPv4-mapped IPv6 loopback and octets with leading
  // zeros. The Unicode row splits its literal because the hex escape would otherwise swallow the
  // digits of 127.
  const Case cases[] = {
      {"http://localhost:27686/v1/traces", "127.0.0.1:27686"},
      {"  127.0.0.1:4318 \t", "127.0.0.1:4318"},
      {"127.0.0.2:9000", "127.0.0.2:9000"},
      {"http://[::1]:4318/v1/traces", "[::1]:4318"},
      {"localhost:4318", "127.0.0.1:4318"},
      {"\xe2\x80\x83" "127.0.0.1:80\xc2\xa0", "127.0.0.1:80"},  // Unicode blanks
      {"127.0.0.1:65535", "127.0.0.1:65535"},
      {"https://127.0.0.1:4318", nullptr},
      {"HTTP://127.0.0.1:4318", nullptr},
      {"localhost", nullptr},
      {"127.0.0.1", nullptr},
      {"127.0.0.1:", nullptr},
      {"127.0.0.1:65536", nullptr},
      {"10.0.0.5:4318", nullptr},
      {"[::ffff:127.0.0.1]:4318", nullptr},
      {"[::2]:4318", nullptr},
      {"mylocalhost:80", nullptr},
      {"example.com:4318", nullptr},
      {"127.0.0.01:4318", nullptr},
      {"127.0.0:4318", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"http://", nullptr},
  };
  for (const Case& c : cases) {
    auto got = endpoint_text(c.in);
    if (c.out) {
      EXPECT_EQ(got, std::optional<std::string>(c.out)) << c.in;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.in;
    }
  }
}

TEST(TelemetrySwitch, DecisionTable) {
  const std::optional<std::string_view> none;
  const std::string_view local = "http://localhost:4318/v1/traces";
  const std::string_view remote = "http://10.1.2.3:4318";
  struct Case {
    std::optional<std::string_view> perf;
    std::optional<std::string_view> endpoint;
    bool strict;
    std::optional<std::string> sends_to;  // nullopt: off
  };
  // After trimming, "1" means on and "0" means off, strict or not. With other text or none, a
  // loopback endpoint switches sending on unless strict is set. A refused endpoint is treated
  // differently in the two paths: with "1" the default on port 27686 takes its place, without it
  // telemetry stays off.
  const Case cases[] = {
      {"1", none, true, "127.0.0.1:27686"},
      {" 1\n", none, false, "127.0.0.1:27686"},
      {"1", local, true, "127.0.0.1:4318"},
      {"1", remote, false, "127.0.0.1:27686"},
      {"1", "127.0.0.1", true, "127.0.0.1:27686"},
      {"0", local, false, std::nullopt},
      {" 0 ", local, true, std::nullopt},
      {none, local, false, "127.0.0.1:4318"},
      {none, local, true, std::nullopt},
      {none, remote, false, std::nullopt},
      {none, none, false, std::nullopt},
      {"", local, false, "127.0.0.1:4318"},
      {"true", local, true, std::nullopt},
      {"yes", none, false, std::nullopt},
      {"01", none, false, std::nullopt},
      {"2", local, false, "127.0.0.1:4318"},
      {"10", none, true, std::nullopt},
  };
  for (const Case& c : cases) {
    TelemetryDecision d = telemetry_decide(c.perf, c.endpoint, c.strict);
    std::optional<std::string> got;
    // The endpoint is dereferenced only when the decision is on, so an "on" without an endpoint
    // would break this contract.
    if (d.on) got = socket_address_text(*d.endpoint);
    EXPECT_EQ(got, c.sends_to) << (c.perf ? *c.perf : "(unset)") << " / "
                               << (c.endpoint ? *c.endpoint : "(unset)") << " strict " << c.strict;
  }
}

TEST(TelemetrySwitch, PositiveMilliseconds) {
  struct Case {
    std::optional<std::string_view> in;
    std::optional<double> out;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The whole text must be a decimal number above zero: "8ms" and "0x10" are refused, not read as
  // 8 and 0. Infinity is accepted and gives a limit that no finite time exceeds.
  const Case cases[] = {
      {std::nullopt, std::nullopt}, {"33", 33.0},  {" 33 ", 33.0},     {"12.5", 12.5},  {"+8", 8.0},
      {"1e1", 10.0},                {"inf", inf},  {"0", std::nullopt}, {"-3", std::nullopt},
      {"NaN", std::nullopt},        {"abc", std::nullopt}, {"8ms", std::nullopt}, {"", std::nullopt},
      {"0x10", std::nullopt},       {"+-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_positive_ms(c.in), c.out) << (c.in ? *c.in : "(unset)");
}

// The process-wide cases, each in a fresh process (see diag_child.h).
TEST(TelemetrySwitch, ChildProcessHelper) {
  const char* c = diag_child_case();
  if (!c) GTEST_SKIP() << "runs only as the child of FirstDecisionHoldsForTheProcess";
  std::string which = c;
  if (which == "zero-wins") {
    // Status 1 means the first answer was wrong, status 2 below that it did not last.
    if (perf_export_enabled(false)) _exit(1);
    setenv("ZARN_PERF", "1", 1);
    // ZARN_PERF now says 1, yet all three queries must still answer from the first decision.
    _exit(perf_export_enabled(true) || telemetry_on() || telemetry_endpoint() ? 2 : kCaseHeld);
  }
  if (which == "first-hook-decides") {
    // The first hook decides, not strictly; a later strict caller changes nothing.
    if (!telemetry_on() || !perf_export_enabled(true)) _exit(1);
    auto e = telemetry_endpoint();
    // Port 4318 comes from the variable; the default port 27686 would show that the endpoint had
    // been ignored.
    _exit(e && socket_address_text(*e) == "127.0.0.1:4318" ? kCaseHeld : 2);
  }
  if (which == "strict-first") {
    // A headless run decides strictly first: the endpoint alone does not switch it on.
    _exit(!perf_export_enabled(true) && !telemetry_on() ? kCaseHeld : 1);
  }
  if (which == "settings") {
    // The parent passes -4 as ZARN_PERF_SLOW_MS, which is not positive, so the default applies.
    bool ok = perf_slow_ms() == kDefaultSlowMs && commit_budget_ms() == 8.0;
    // The budget is kept from its first read, so a 9 set afterwards must have no effect.
    setenv("ZARN_COMMIT_BUDGET_MS", "9", 1);
    _exit(ok && commit_budget_ms() == 8.0 ? kCaseHeld : 1);
  }
  _exit(99);
}

// The cases can't share a process, because whichever ran first would fix the decision for the
// rest.
TEST(TelemetrySwitch, FirstDecisionHoldsForTheProcess) {
  const std::string helper = "TelemetrySwitch.ChildProcessHelper";
  const std::string local = "http://localhost:4318/v1/traces";
  EXPECT_EQ(run_diag_child(helper, "zero-wins", {{"ZARN_PERF", "0"}, {"OTEL_EXPORTER_OTLP_ENDPOINT", "127.0.0.1:4318"}}),
            kCaseHeld);
  EXPECT_EQ(run_diag_child(helper, "first-hook-decides", {{"ZARN_PERF", ""}, {"OTEL_EXPORTER_OTLP_ENDPOINT", local}}),
            kCaseHeld);
  EXPECT_EQ(run_diag_child(helper, "strict-first", {{"ZARN_PERF", ""}, {"OTEL_EXPORTER_OTLP_ENDPOINT", local}}),
            kCaseHeld);
  EXPECT_EQ(run_diag_child(helper, "settings", {{"ZARN_PERF_SLOW_MS", " -4 "}, {"ZARN_COMMIT_BUDGET_MS", "8"}}),
            kCaseHeld);

}

}  // namespace
}  // namespace zarn::diag_telemetry_test
