#include "zarn/src/telemetry/export.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/thread_name.h"
#include "zarn/src/telemetry/telemetry.h"

namespace zarn {

// Unbounded first-in first-out queue; closed when the handle that feeds it goes.
struct ExporterHandle::Channel {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<ExportMessage> queue;
  bool closed = false;   // no more senders
  bool stopped = false;  // the thread has ended
};

namespace {

using Channel = ExporterHandle::Channel;

bool wait_writable(int fd, int timeout_ms) {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

int connect_with_timeout(const SocketAddress& a, int timeout_ms) {
  sockaddr_storage ss{};
  socklen_t len;
  if (a.v6) {
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(a.port);
    std::memcpy(&s6->sin6_addr, a.addr.data(), 16);
    len = sizeof *s6;
  } else {
    auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(a.port);
    std::memcpy(&s4->sin_addr, a.addr.data(), 4);
    len = sizeof *s4;
  }
  int fd = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&ss), len);
  if (r != 0) {
    int err = 0;
    socklen_t elen = sizeof err;
    if (errno != EINPROGRESS || !wait_writable(fd, timeout_ms) ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0 || err != 0) {
      ::close(fd);
      return -1;
    }
  }
  // Back to blocking I/O, bounded by the socket timeouts.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void set_timeouts(int fd) {
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void exporter_run(std::shared_ptr<Channel> ch, SocketAddress endpoint, nlohmann::json resource, SpanContext ctx) {
  set_current_thread_name("zarn-interactions");
  for (;;) {
    std::vector<ExportMessage> batch;
    {
      std::unique_lock lock(ch->lock);
      ch->ready.wait(lock, [&] { return !ch->queue.empty() || ch->closed; });
      if (ch->queue.empty()) break;
      batch.push_back(std::move(ch->queue.front()));
      ch->queue.pop_front();
    }
    // Whatever the frame loop sends meanwhile joins this batch; a flush goes at once.
    if (!std::holds_alternative<ExportFlush>(batch.front())) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
      std::lock_guard lock(ch->lock);
      while (!ch->queue.empty()) {
        batch.push_back(std::move(ch->queue.front()));
        ch->queue.pop_front();
      }
    }
    std::vector<nlohmann::json> spans;
    std::vector<std::shared_ptr<std::promise<void>>> replies;
    for (ExportMessage& m : batch) {
      if (auto* rec = std::get_if<std::unique_ptr<InteractionSpanRecord>>(&m)) {
        if (*rec) {
          for (auto& s : interaction_spans(ctx, **rec)) spans.push_back(std::move(s));
        }
      } else if (auto* rollup = std::get_if<RollupBatch>(&m)) {
        for (auto& s : rollup_spans(ctx, *rollup)) spans.push_back(std::move(s));
      } else if (auto* flush = std::get_if<ExportFlush>(&m)) {
        if (flush->reply) replies.push_back(std::move(flush->reply));
      }
    }
    if (!spans.empty()) post_traces(endpoint, json_text(otlp_request_body(resource, std::move(spans))));
    for (auto& r : replies) r->set_value();
  }
  std::lock_guard lock(ch->lock);
  ch->stopped = true;
}

bool channel_send(Channel& ch, ExportMessage message) {
  {
    std::lock_guard lock(ch.lock);
    if (ch.stopped) return false;
    ch.queue.push_back(std::move(message));
  }
  ch.ready.notify_one();
  return true;
}

bool channel_flush(Channel& ch, std::chrono::milliseconds limit) {
  auto reply = std::make_shared<std::promise<void>>();
  std::future<void> done = reply->get_future();
  if (!channel_send(ch, ExportFlush{std::move(reply)})) return false;
  return done.wait_for(limit) == std::future_status::ready;
}

std::shared_ptr<Channel> spawn_exporter(SocketAddress endpoint, nlohmann::json resource, SpanContext ctx) {
  auto ch = std::make_shared<Channel>();
  std::thread t;
  try {
    t = std::thread(exporter_run, ch, endpoint, std::move(resource), std::move(ctx));
  } catch (const std::system_error&) {
    return nullptr;
  }
  t.detach();
  return ch;
}

std::optional<std::string> executable_name() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_filename()) return std::nullopt;
  return exe.filename().string();
}

// The process's exporter channel: absent when telemetry has no endpoint or the thread did not
// start. Never destroyed, so the detached thread can outlive static destruction at exit.
struct ProcessExporter {
  std::shared_ptr<Channel> channel;
};

std::once_flag g_exporter_once;
std::atomic<bool> g_exporter_initialised{false};
ProcessExporter* g_exporter = nullptr;

ProcessExporter& exporter_start() {
  std::call_once(g_exporter_once, [] {
    auto* e = new ProcessExporter;
    if (std::optional<SocketAddress> endpoint = telemetry_endpoint()) {
      std::string service = telemetry_service_name(env_text("OTEL_SERVICE_NAME"), executable_name());
      e->channel = spawn_exporter(*endpoint, otlp_resource(service, int64_t(::getpid())), process_span_context());
    }
    g_exporter = e;
    g_exporter_initialised.store(true);
  });
  return *g_exporter;
}

}  // namespace

bool socket_write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

bool post_traces(const SocketAddress& endpoint, const std::string& body) {
  int fd = connect_with_timeout(endpoint, 250);
  if (fd < 0) return false;
  set_timeouts(fd);
  std::string head = "POST /v1/traces HTTP/1.1\r\nHost: " + socket_address_text(endpoint) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n";
  bool sent = socket_write_all(fd, head) && socket_write_all(fd, body);
  if (sent) {
    char answer[256];
    ssize_t n;
    do {
      n = ::recv(fd, answer, sizeof answer, 0);
    } while (n < 0 && errno == EINTR);
  }
  ::close(fd);
  return sent;
}

void export_send(ExportMessage message) {
  ProcessExporter& e = exporter_start();
  if (e.channel) channel_send(*e.channel, std::move(message));
}

void perf_hook_flush() {
  // Nothing was ever sent: no exporter, and no reason to decide the switch here.
  if (!g_exporter_initialised.load()) return;
  if (!telemetry_on()) return;
  ProcessExporter& e = exporter_start();
  if (!e.channel) return;
  channel_flush(*e.channel, std::chrono::seconds(1));
}

ExporterHandle::ExporterHandle(SocketAddress endpoint, nlohmann::json resource, SpanContext ctx)
    : channel_(spawn_exporter(endpoint, std::move(resource), std::move(ctx))) {}

ExporterHandle::~ExporterHandle() {
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->lock);
    channel_->closed = true;
  }
  channel_->ready.notify_one();
}

bool ExporterHandle::send(ExportMessage message) { return channel_ && channel_send(*channel_, std::move(message)); }

bool ExporterHandle::flush(std::chrono::milliseconds limit) { return channel_ && channel_flush(*channel_, limit); }

}  // namespace zarn
