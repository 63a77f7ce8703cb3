#pragma once
// The telemetry exporter: one background thread that batches interaction records and rollups
// and posts them as OTLP JSON to the loopback collector. The UI thread only moves records in.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "zarn/src/telemetry/otlp.h"
#include "zarn/src/telemetry/otlp_endpoint.h"

namespace zarn {

struct ExportFlush {
  std::shared_ptr<std::promise<void>> reply;
};
using ExportMessage = std::variant<std::unique_ptr<InteractionSpanRecord>, RollupBatch, ExportFlush>;

// Starts the process's exporter on first use (when telemetry has an endpoint) and hands it the
// message; without an exporter the message is dropped.
void export_send(ExportMessage message);

// Waits at most one second until what was sent so far has been posted. Does nothing when
// telemetry is off or nothing was ever sent.
void perf_hook_flush();

// An exporter of its own, outside the process-wide one: the thread runs until the handle goes.
class ExporterHandle {
 public:
  ExporterHandle(SocketAddress endpoint, nlohmann::json resource, SpanContext ctx);
  ExporterHandle(const ExporterHandle&) = delete;
  ExporterHandle& operator=(const ExporterHandle&) = delete;
  ~ExporterHandle();

  // False when the thread has ended (the message is dropped).
  bool send(ExportMessage message);
  // Sends a flush and waits for its reply at most `limit`; whether the reply came.
  bool flush(std::chrono::milliseconds limit);

  struct Channel;

 private:
  std::shared_ptr<Channel> channel_;
};

// Writes all the bytes to a socket, retrying interrupted writes, never raising SIGPIPE; false on
// any other error or a write that makes no progress.
bool socket_write_all(int fd, std::string_view bytes);

// One POST /v1/traces over a fresh connection: connect within 250 ms, 2 s I/O timeouts, the
// answer read once and ignored. False when the request could not be sent.
bool post_traces(const SocketAddress& endpoint, const std::string& body);

}  // namespace zarn
