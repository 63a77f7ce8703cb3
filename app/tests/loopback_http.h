#pragma once
// A small HTTP/1.1 server on a loopback address for the updater's tests: routes held in
// memory, one connection at a time, every request logged. It stands in for the service's site,
// over plain http or, given a certificate, over https.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/loopback_certificate.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace vantorell_test {

struct LoopbackConnection;

struct HttpRoute {
  int status = 200;
  std::string body;
  // Answered with 304 to a request whose If-None-Match equals it.
  std::optional<std::string> etag;
  std::vector<std::string> headers;  // whole lines, "Location: …"
  // A Content-Length larger than the body: the connection closes before the body's end.
  std::optional<size_t> claimed_length;
};

struct SeenRequest {
  std::string method;
  std::string path;
  std::string user_agent;
  std::optional<std::string> if_none_match;
};

class LoopbackHttp {
 public:
  explicit LoopbackHttp(const std::string& address = "127.0.0.1",
                        const std::optional<LoopbackTls>& tls = std::nullopt);
  ~LoopbackHttp();
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  // "http://<address>:<port>", or https with a certificate.
  std::string origin() const { return origin_; }
  void route(const std::string& path, HttpRoute route);
  void remove(const std::string& path);
  std::vector<SeenRequest> requests();
  // The paths asked for since the last call, in order.
  std::vector<std::string> take_paths();

 private:
  void serve();
  void answer(LoopbackConnection& conn);

  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::string origin_;
  std::mutex mu_;
  std::map<std::string, HttpRoute> routes_;
  std::vector<SeenRequest> seen_;
  size_t taken_ = 0;
  std::thread thread_;
};

}  // namespace vantorell_test
