/*
 * Checks the path of interaction telemetry from a finished record to a collector: records and
 * rollups become spans, the spans become one JSON body, and an exporter posts it over HTTP. The
 * encoding tests fix ids and clocks so that whole bodies can be compared. The exporter tests talk
 * to a real loopback socket that plays the collector, including ones that refuse or stall. Tests
 * of the process-wide exporter run in a child process and report through its exit status.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/siphash.h"
#include "zarn-base/src/thread_name.h"
#include "zarn/src/telemetry/export.h"
#include "zarn/tests/diag_child.h"
#include "zarn/src/telemetry/otlp.h"
#include "zarn/src/telemetry/telemetry.h"

namespace zarn::diag_otlp_test {
namespace {

const Instant M0 = Instant{} + std::chrono::seconds(5000);
// The wall clock in Unix nanoseconds at the instant M0. Each expected timestamp is this plus an
// offset, so 25.5 ms ends in 025500000.
constexpr uint64_t W0 = 1700000000000000000ull;
Instant at_ms(double ms) { return M0 + std::chrono::nanoseconds(int64_t(ms * 1e6)); }

// Ids 1, 2, 3, ... so that the bodies are fixed.
SpanContext counting_context() {
  // The counter is held by a shared pointer, so copies of the function continue one sequence
  // instead of each restarting at 1.
  auto next = std::make_shared<uint64_t>(0);
  return {[next] { return ++*next; }, UnixClock{M0, W0}};
}

SharedName name(std::string_view s) { return std::make_shared<const std::string>(s); }

// A turn with 5 ms of queueing, 15 ms of update and 5.5 ms until present, so that each child span
// has a length. The work time is the last two together, 20.5 ms.
InteractionSpanRecord sample_record() {
  InteractionSpanRecord r;
  // Has more than three decimals on purpose: the body must show 12.346.
  r.cpu_ms = 12.3456;
  r.input = at_ms(0);
  r.work_start = at_ms(5);
  r.end = at_ms(20);
  r.present = at_ms(25.5);
  r.route = name("root");
  r.control = name("tabs/agents");
  r.action = "on_press";
  r.handler_ms = 1.25;
  // One slot per phase. The zero slots leave no attribute, so only view 2.0, layout 3.5 and apply
  // 1.0 appear in the body.
  r.phases = {2, 0, 3.5, 0, 0, 1};
  r.nodes = 120;
  r.reused_nodes = 100;
  r.commits = 2;
  r.shaped = 3;
  // Bits 1 and 4 come out as "input,dirty" in the body.
  r.causes = (1u << 1) | (1u << 4);
  r.cause = SlowCause::Cpu;
  r.rebuilt = {{name("list/row"), 12}};
  return r;
}

RollupBatch sample_batch() {
  RollupEntry e;
  e.route = name("root");
  e.control = name("tabs/agents");
  e.action = "on_press";
  e.count = 1;
  e.slow = 1;
  e.max_ms = 16.7;
  // The histogram has to agree with the count of 1. With this single sample both percentiles in
  // the body equal the maximum, 16.7.
  e.histogram[itp_bucket(16.7)] = 1;
  return {{e}, at_ms(0), at_ms(60000)};
}

TEST(OtlpEncoding, GoldenBody) {
  SpanContext ctx = counting_context();
  // The order of these two calls fixes the ids. The interaction takes 1 and 2 for its trace, 3 for
  // the root span and 4 to 6 for the children; the rollup then takes 7 and 8 for its trace and 9
  // for its span.
  std::vector<nlohmann::json> spans = interaction_spans(ctx, sample_record());
  for (auto& s : rollup_spans(ctx, sample_batch())) spans.push_back(std::move(s));
  std::string body = json_text(otlp_request_body(otlp_resource("demo", 4242), std::move(spans)));
  // Object keys are in alphabetical order, as the JSON library stores them, while attributes keep
  // the order in which they were added. Integers and timestamps are strings, as OTLP's JSON form
  // has 64-bit numbers.
  const std::string expected =
      R"j({"resourceSpans":[{"resource":{"attributes":[)j"
      R"j({"key":"service.name","value":{"stringValue":"demo"}},)j"
      R"j({"key":"process.pid","value":{"intValue":"4242"}},)j"
      R"j({"key":"zarn.version","value":{"stringValue":"0.0.1"}}]},)j"
      R"j("scopeSpans":[{"scope":{"name":"zarn.interaction"},"spans":[)j"
      R"j({"attributes":[)j"
      R"j({"key":"zarn.route","value":{"stringValue":"root"}},)j"
      R"j({"key":"zarn.control","value":{"stringValue":"tabs/agents"}},)j"
      R"j({"key":"zarn.action","value":{"stringValue":"on_press"}},)j"
      R"j({"key":"zarn.signature","value":{"stringValue":"root tabs/agents on_press"}},)j"
      R"j({"key":"zarn.input_to_present_ms","value":{"doubleValue":25.5}},)j"
      R"j({"key":"zarn.work_ms","value":{"doubleValue":20.5}},)j"
      R"j({"key":"zarn.nodes","value":{"intValue":"120"}},)j"
      R"j({"key":"zarn.reused_nodes","value":{"intValue":"100"}},)j"
      R"j({"key":"zarn.commits","value":{"intValue":"2"}},)j"
      R"j({"key":"zarn.shaped","value":{"intValue":"3"}},)j"
      R"j({"key":"zarn.commit_why","value":{"stringValue":"input,dirty"}},)j"
      R"j({"key":"zarn.rebuilt.0","value":{"stringValue":"list/row (12)"}},)j"
      R"j({"key":"zarn.cause","value":{"stringValue":"cpu"}},)j"
      R"j({"key":"zarn.cpu_ms","value":{"doubleValue":12.346}}],)j"
      R"j("endTimeUnixNano":"1700000000025500000","kind":1,"name":"ui.interaction","spanId":"0000000000000003",)j"
      R"j("startTimeUnixNano":"1700000000000000000","traceId":"00000000000000010000000000000002"},)j"
      R"j({"attributes":[],"endTimeUnixNano":"1700000000005000000","kind":1,"name":"queue_wait",)j"
      R"j("parentSpanId":"0000000000000003","spanId":"0000000000000004","startTimeUnixNano":"1700000000000000000",)j"
      R"j("traceId":"00000000000000010000000000000002"},)j"
      R"j({"attributes":[)j"
      R"j({"key":"zarn.handler_ms","value":{"doubleValue":1.25}},)j"
      R"j({"key":"zarn.view_ms","value":{"doubleValue":2.0}},)j"
      R"j({"key":"zarn.layout_ms","value":{"doubleValue":3.5}},)j"
      R"j({"key":"zarn.apply_ms","value":{"doubleValue":1.0}}],)j"
      R"j("endTimeUnixNano":"1700000000020000000","kind":1,"name":"update","parentSpanId":"0000000000000003",)j"
      R"j("spanId":"0000000000000005","startTimeUnixNano":"1700000000005000000",)j"
      R"j("traceId":"00000000000000010000000000000002"},)j"
      R"j({"attributes":[],"endTimeUnixNano":"1700000000025500000","kind":1,"name":"encode",)j"
      R"j("parentSpanId":"0000000000000003","spanId":"0000000000000006","startTimeUnixNano":"1700000000020000000",)j"
      R"j("traceId":"00000000000000010000000000000002"},)j"
      R"j({"attributes":[)j"
      R"j({"key":"zarn.route","value":{"stringValue":"root"}},)j"
      R"j({"key":"zarn.control","value":{"stringValue":"tabs/agents"}},)j"
      R"j({"key":"zarn.action","value":{"stringValue":"on_press"}},)j"
      R"j({"key":"zarn.count","value":{"intValue":"1"}},)j"
      R"j({"key":"zarn.slow","value":{"intValue":"1"}},)j"
      R"j({"key":"zarn.scheduler_wait","value":{"intValue":"0"}},)j"
      R"j({"key":"zarn.p50_ms","value":{"doubleValue":16.7}},)j"
      R"j({"key":"zarn.p98_ms","value":{"doubleValue":16.7}},)j"
      R"j({"key":"zarn.max_ms","value":{"doubleValue":16.7}}],)j"
      R"j("endTimeUnixNano":"1700000060000000000","kind":1,"name":"ui.rollup","spanId":"0000000000000009",)j"
      R"j("startTimeUnixNano":"1700000000000000000","traceId":"00000000000000070000000000000008"}]}]}]})j";
  EXPECT_EQ(body, expected);
}

TEST(OtlpEncoding, ChildrenOnlyWhenTheyLast) {
  InteractionSpanRecord r = sample_record();
  r.work_start = r.input;  // no queue wait
  r.present = r.end;       // sampled at its own end: no encode
  r.causes = 0;
  r.cpu_ms.reset();
  r.rebuilt.clear();
  SpanContext ctx = counting_context();
  auto spans = interaction_spans(ctx, r);
  // Only the root and the update remain, since a child span without any length is left out.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1]["name"], "update");
  for (const auto& a : spans[0]["attributes"]) {
    EXPECT_NE(a["key"], "zarn.commit_why");
    EXPECT_NE(a["key"], "zarn.cpu_ms");
  }
}

TEST(OtlpEncoding, ValuesTimestampsAndIds) {
  EXPECT_EQ(json_text(otlp_attribute("zarn.commits", int64_t(12))), R"j({"key":"zarn.commits","value":{"intValue":"12"}})j");
  EXPECT_EQ(json_text(otlp_attribute("x", 3.0)), R"j({"key":"x","value":{"doubleValue":3.0}})j");
  // JSON has no number for NaN, so the value travels as a string and the body stays parsable.
  EXPECT_EQ(json_text(otlp_attribute("x", std::nan(""))), R"j({"key":"x","value":{"stringValue":"null"}})j");
  EXPECT_EQ(json_text(otlp_attribute("x", true)), R"j({"key":"x","value":{"boolValue":true}})j");
  // Halves are rounded away from zero, on the negative side too.
  EXPECT_EQ(round_ms(1.0005), 1.001);
  EXPECT_EQ(round_ms(-1.0005), -1.001);

  UnixClock c{M0, 3'000'000'000ull};
  EXPECT_EQ(unix_nanos(c, M0 - std::chrono::milliseconds(1500)), 1'500'000'000ull);
  // Four seconds before M0 would be one second before the Unix epoch. The result stops at 0
  // instead of wrapping round to a huge unsigned value.
  EXPECT_EQ(unix_nanos(c, M0 - std::chrono::seconds(4)), 0u);
  EXPECT_EQ(unix_nanos(c, M0 + std::chrono::nanoseconds(7)), 3'000'000'007ull);

  std::set<uint64_t> seen;
  for (int i = 0; i < 1000; ++i) {
    uint64_t id = telemetry_id();
    // An id of all zeros is invalid in OpenTelemetry.
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(seen.insert(id).second);
  }
  // The same inputs must give the same id, and a change in the last one alone must give another.
  EXPECT_EQ(telemetry_id_for(1, 2, 5), telemetry_id_for(1, 2, 5));
  EXPECT_NE(telemetry_id_for(1, 2, 5), telemetry_id_for(1, 2, 6));
}

TEST(OtlpEncoding, SipHashReference) {
  // The reference vectors of SipHash-2-4 (key 00..0f, messages 00, 00 01, ...): the rounds are
  // shared with SipHash-1-3.
  uint8_t msg[16];
  for (int i = 0; i < 16; ++i) msg[i] = uint8_t(i);
  uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
  // The lengths cover the ways a message can end: empty, a lone byte, exactly one 8-byte word, and
  // a word followed by the longest tail of 7 bytes.
  EXPECT_EQ(siphash24(k0, k1, std::span<const uint8_t>(msg, 0)), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ(siphash24(k0, k1, std::span<const uint8_t>(msg, 1)), 0x74f839c593dc67fdull);
  EXPECT_EQ(siphash24(k0, k1, std::span<const uint8_t>(msg, 8)), 0x93f5f5799a932462ull);
  EXPECT_EQ(siphash24(k0, k1, std::span<const uint8_t>(msg, 15)), 0xa129ca6149be45e5ull);
  EXPECT_NE(siphash13(k0, k1, std::span<const uint8_t>(msg, 8)), siphash24(k0, k1, std::span<const uint8_t>(msg, 8)));
}

TEST(OtlpEncoding, ServiceName) {
  // A name with any visible text is taken as it is, outer spaces included. Only a blank or absent
  // one gives way to the program's name.
  EXPECT_EQ(telemetry_service_name("  my app ", "zarn_tests"), "  my app ");
  EXPECT_EQ(telemetry_service_name(" \t", "demo.bin"), "demo");
  // Only the last extension goes, and a leading dot doesn't start one.
  EXPECT_EQ(telemetry_service_name(std::nullopt, "archive.tar.gz"), "archive.tar");
  EXPECT_EQ(telemetry_service_name(std::nullopt, ".hidden"), ".hidden");
  EXPECT_EQ(telemetry_service_name(std::nullopt, std::nullopt), "zarn-app");
  // The byte ff never occurs in UTF-8, so this program name is passed over for the default.
  EXPECT_EQ(telemetry_service_name(std::nullopt, std::string("bad\xff")), "zarn-app");
}

// A collector on 127.0.0.1 at an ephemeral port.
struct Listener {
  int fd = -1;
  uint16_t port = 0;
  explicit Listener(int backlog = 8) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which lets the kernel choose a free one; getsockname below reads
    // back which.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // From here on the kernel completes connections by itself, so a client may connect and send
    // before receive is called.
    listen(fd, backlog);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
  SocketAddress address() const { return ipv4_address(127, 0, 0, 1, port); }

  // Accepts one request within `timeout_ms` and answers 200; the raw request, or "" on timeout.
  std::string receive(int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return "";
    int c = accept(fd, nullptr, nullptr);
    std::string req;
    char buf[4096];
    for (;;) {
      size_t head_end = req.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        // The loop ends once the body has as many bytes as the header says. The end of the stream
        // can't serve as the mark, because the client keeps its side open while it waits for the
        // reply.
        size_t at = req.find("Content-Length: ");
        size_t len = std::stoul(req.substr(at + 16));
        if (req.size() >= head_end + 4 + len) break;
      }
      pollfd q{c, POLLIN, 0};
      // The limit applies to each wait, not to the whole request. On a timeout or a closed
      // connection the part read so far is returned.
      if (poll(&q, 1, timeout_ms) <= 0) break;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, size_t(n));
    }
    const char ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    // The size less one leaves out the string's final zero byte, and the flag keeps a client that
    // has already gone from raising SIGPIPE in the test program.
    send(c, ok, sizeof ok - 1, MSG_NOSIGNAL);
    close(c);
    return req;
  }
};

// Skips the blank line that ends the headers, 4 bytes long, and parses the rest. The request must
// contain one.
nlohmann::json body_of(const std::string& request) {
  return nlohmann::json::parse(request.substr(request.find("\r\n\r\n") + 4));
}

// Looks only at the first resource and its first scope, which is where the expected body has all
// its spans.
std::vector<std::string> span_names(const nlohmann::json& body) {
  std::vector<std::string> out;
  for (const auto& s : body["resourceSpans"][0]["scopeSpans"][0]["spans"]) out.push_back(s["name"]);
  return out;
}

TEST(TelemetryExporter, PostsOneBatchToTheCollector) {
  Listener collector;
  ExporterHandle exporter(collector.address(), otlp_resource("demo", 4242), counting_context());
  RollupBatch three = sample_batch();
  three.entries.push_back(three.entries[0]);
  three.entries.push_back(three.entries[0]);
  InteractionSpanRecord second = sample_record();
  // Without queueing this record gives three spans instead of four, which shows in the names where
  // one record ends and the next begins.
  second.work_start = second.input;
  ASSERT_TRUE(exporter.send(std::make_unique<InteractionSpanRecord>(sample_record())));
  ASSERT_TRUE(exporter.send(std::make_unique<InteractionSpanRecord>(second)));
  ASSERT_TRUE(exporter.send(std::move(three)));

  // The collector accepts a single connection, so all three messages have to arrive in this one
  // request.
  std::string req = collector.receive(5000);
  ASSERT_FALSE(req.empty());
  std::string body = req.substr(req.find("\r\n\r\n") + 4);
  EXPECT_EQ(req.substr(0, req.find("\r\n\r\n") + 4),
            "POST /v1/traces HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(collector.port) +
                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n");
  nlohmann::json parsed = nlohmann::json::parse(body);
  EXPECT_EQ(parsed["resourceSpans"][0]["scopeSpans"][0]["scope"]["name"], "zarn.interaction");
  // Four spans of the first record, three of the second and one per rollup entry, in the order
  // they were sent.
  EXPECT_EQ(span_names(parsed), (std::vector<std::string>{"ui.interaction", "queue_wait", "update", "encode",
                                                           "ui.interaction", "update", "encode", "ui.rollup",
                                                           "ui.rollup", "ui.rollup"}));
  EXPECT_EQ(json_text(parsed), body);  // already in the writer's own form
  EXPECT_TRUE(exporter.flush(std::chrono::seconds(1)));
}

TEST(TelemetryExporter, FlushWithNothingToSendMakesNoConnection) {
  Listener collector;
  ExporterHandle exporter(collector.address(), otlp_resource("demo", 1), counting_context());
  EXPECT_TRUE(exporter.flush(std::chrono::seconds(1)));
  pollfd p{collector.fd, POLLIN, 0};
  // A connection attempt would make the listening socket readable. Nothing may show up within 50
  // ms.
  EXPECT_EQ(poll(&p, 1, 50), 0);
}

TEST(TelemetryExporter, NoCollectorListening) {
  SocketAddress nowhere;
  {
    // The listener closes at the end of this block, which leaves an address whose port was just
    // free and refuses connections.
    Listener gone;
    nowhere = gone.address();
  }
  ExporterHandle exporter(nowhere, otlp_resource("demo", 1), counting_context());
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(exporter.send(std::make_unique<InteractionSpanRecord>(sample_record())));
  // Flush reports that the exporter has dealt with its queue, not that the collector got the data:
  // it is true here although the post fails.
  EXPECT_TRUE(exporter.flush(std::chrono::seconds(1)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(post_traces(nowhere, "{}"));
}

TEST(TelemetryExporter, ConnectGivesUpAfterAQuarterSecond) {
  // A collector whose accept queue is full never completes the handshake.
  Listener stuck(0);
  std::vector<int> fillers;
  // On Linux a backlog of 0 still admits one connection, so several are opened to be sure that the
  // queue is full.
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, since a connect to the full queue would otherwise hold up the test itself.
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(stuck.port);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(c);
  }
  auto start = std::chrono::steady_clock::now();
  bool sent = post_traces(stuck.address(), "{}");
  auto took = std::chrono::steady_clock::now() - start;
  // The fillers stay open until the post has returned; closing them earlier could make room in the
  // queue.
  for (int c : fillers) close(c);
  EXPECT_FALSE(sent);
  // The bound is well above the quarter second so that a loaded machine doesn't fail the test, yet
  // far below the time the kernel itself would go on trying.
  EXPECT_LT(took, std::chrono::milliseconds(1000));
}

TEST(TelemetryExporter, WritesToAClosedPeerRaiseNoSignal) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // With the other end closed a plain write would raise SIGPIPE, whose default action ends the
  // process. The writer must return false instead.
  close(pair[1]);
  EXPECT_FALSE(socket_write_all(pair[0], "POST /v1/traces HTTP/1.1\r\n"));
  close(pair[0]);
}

// Threads of this process with the exporter's name.
int exporter_threads() {
  int n = 0;
  // Linux lists each thread of the process here, with its name in the file comm.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // The kernel keeps 15 bytes of a thread name, so "zarn-interactions" is compared in its cut
    // form.
    n += name == "zarn-interactio";
  }
  return n;
}

// The children of the tests below: fresh runs of this program, so that the process-wide
// exporter and its switch start from nothing.
TEST(TelemetryExporter, ChildProcessHelper) {
  const char* c = diag_child_case();
  // In an ordinary run there is no case to act on, and the exits below would end the whole test
  // program.
  if (!c) GTEST_SKIP() << "runs only as the child of the process exporter tests";
  const std::string which = c;
  if (which == "export") {
    // Each failure leaves with a status of its own, so the parent's message tells which step went
    // wrong.
    if (!perf_export_enabled(true)) _exit(3);
    export_send(std::make_unique<InteractionSpanRecord>(sample_record()));
    // The flush must come before _exit, which ends the exporter's thread at once together with
    // anything still queued.
    perf_hook_flush();
    _exit(kCaseHeld);
  }
  if (which == "flush-off") {
    if (perf_export_enabled(false)) _exit(1);
    export_send(RollupBatch{});
    const auto start = std::chrono::steady_clock::now();
    perf_hook_flush();
    // Waiting for a reply would take the flush's whole limit of 1 s: no exporter is there to
    // answer, and none may have been started.
    const bool waited = std::chrono::steady_clock::now() - start >= std::chrono::seconds(1);
    if (waited) _exit(2);
    // Counting threads catches an exporter that was started but happened to answer quickly.
    _exit(exporter_threads() == 0 ? kCaseHeld : 4);
  }
  // Reached only with a case name that this helper doesn't know.
  _exit(99);
}

TEST(TelemetryExporter, ProcessExporterFromTheEnvironment) {
  // Opened before the fork, because the child needs the port in its environment.
  Listener collector;
  std::string endpoint = "http://localhost:" + std::to_string(collector.port) + "/v1/traces";
  // Forked by hand: run_diag_child waits for the child to end, while here the parent has to answer
  // the child's request in the meantime.
  pid_t child = fork();
  if (child == 0) {
    setenv("DIAG_CHILD", "export", 1);
    setenv("ZARN_PERF", "1", 1);
    setenv("OTEL_EXPORTER_OTLP_ENDPOINT", endpoint.c_str(), 1);
    // A name inherited from the caller's environment would replace the program's name that is
    // expected below.
    unsetenv("OTEL_SERVICE_NAME");
    execl("/proc/self/exe", "zarn_tests", "--gtest_filter=TelemetryExporter.ChildProcessHelper",
          static_cast<char*>(nullptr));
    // Runs only if exec fails.
    _exit(6);
  }
  // The request is answered before waiting for the child, whose flush is itself waiting for that
  // answer.
  std::string req = collector.receive(5000);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kCaseHeld);
  ASSERT_FALSE(req.empty());
  nlohmann::json body = body_of(req);
  const auto& attrs = body["resourceSpans"][0]["resource"]["attributes"];
  EXPECT_EQ(attrs[0]["value"]["stringValue"], "zarn_tests");
  // Exec keeps the process id, so the id from fork is also the one that the child reports.
  EXPECT_EQ(attrs[1]["value"]["intValue"], std::to_string(child));
  EXPECT_EQ(span_names(body), (std::vector<std::string>{"ui.interaction", "queue_wait", "update", "encode"}));
}

TEST(TelemetryExporter, FlushWithTelemetryOffReturnsAtOnce) {
  // The endpoint is given as well, so that ZARN_PERF is what turns the export off and not a lack
  // of somewhere to send.
  EXPECT_EQ(run_diag_child("TelemetryExporter.ChildProcessHelper", "flush-off",
                           {{"ZARN_PERF", "0"}, {"OTEL_EXPORTER_OTLP_ENDPOINT", "http://localhost:4318/v1/traces"}}),
            kCaseHeld);
}

TEST(ThreadNames, FitLinuxLimit) {
  // Linux allows 16 bytes with the final zero, so 17 letters lose their last two.
  EXPECT_EQ(thread_name_fit("zarn-interactions"), "zarn-interactio");
  EXPECT_EQ(thread_name_fit("zarn-video"), "zarn-video");
  // Five bytes and five two-byte letters make exactly 15, and only the x goes.
  EXPECT_EQ(thread_name_fit("zarn-\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9x"), "zarn-\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
  // The three-byte sign would end at byte 16. It is dropped whole, since a cut inside it would
  // leave invalid UTF-8.
  EXPECT_EQ(thread_name_fit("abcdefghijklm\xe2\x82\xac"), "abcdefghijklm");
  // A thread of its own, so that the test program's main thread keeps its name.
  std::thread([] {
    set_current_thread_name("zarn-interactions");
    char got[32] = {};
    pthread_getname_np(pthread_self(), got, sizeof got);
    EXPECT_STREQ(got, "zarn-interactio");
  }).join();
}

}  // namespace
}  // namespace zarn::diag_otlp_test
