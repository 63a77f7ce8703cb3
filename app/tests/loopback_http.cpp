/*
 * Answers HTTP requests from a table of routes on one background thread. The constructor binds and
 * starts serve, which accepts a connection, wraps it in TLS when there is a context, and hands it
 * to answer; that reads one request head, logs it, and sends the matching route or a 404. Test
 * threads share the routes and the log with the server thread, under mu_. The destructor wakes
 * serve through a pipe and joins it before releasing what it uses.
 */
#include "app/tests/loopback_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vantorell_test {

// One accepted connection, spoken to in plain bytes or through TLS.
struct LoopbackConnection {
  int fd = -1;
  SSL* ssl = nullptr;

  ssize_t recv(char* buf, size_t n) {
    if (!ssl) return ::recv(fd, buf, n, 0);
    int got = SSL_read(ssl, buf, static_cast<int>(n));
    // Zero and negative results both become -1, so a closed TLS connection looks like an error to
    // the caller.
    return got > 0 ? got : -1;
  }
  // Goes on after a short write until the bytes are out. A failed write just returns, so the
  // caller isn't told that the client left early.
  void send_all(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ssl ? SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                      : ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0 && !ssl && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
};

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

SSL_CTX* new_server_context(const LoopbackTls& tls) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cert_bio = BIO_new_mem_buf(tls.cert_pem.data(), static_cast<int>(tls.cert_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(tls.key_pem.data(), static_cast<int>(tls.key_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  // The context holds its own references to certificate and key once they are set, which is why
  // both are freed below on success too.
  bool ok = ctx && cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
            SSL_CTX_use_PrivateKey(ctx, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("loopback server: the certificate doesn't load");
  }
  return ctx;
}

}  // namespace

LoopbackHttp::LoopbackHttp(const std::string& address, const std::optional<LoopbackTls>& tls) {
  if (tls) tls_ = new_server_context(*tls);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("loopback server: ") + std::strerror(errno));
  socklen_t len = sizeof addr;
  // Port 0 let the kernel pick a free port; its choice is read back here for origin_.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  origin_ = std::string(tls_ ? "https://" : "http://") + address + ":" +
            std::to_string(ntohs(addr.sin_port));
  // Started last, because serve uses the listener, the pipe and tls_ right away.
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttp::~LoopbackHttp() {
  (void)!::write(stop_pipe_[1], "x", 1);
  // Waits for an answer still in progress, and comes before the closes because serve polls these
  // descriptors.
  thread_.join();
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
  SSL_CTX_free(tls_);
}

void LoopbackHttp::route(const std::string& path, HttpRoute route) {
  std::lock_guard lock(mu_);
  routes_[path] = std::move(route);
}

void LoopbackHttp::remove(const std::string& path) {
  std::lock_guard lock(mu_);
  routes_.erase(path);
}

std::vector<SeenRequest> LoopbackHttp::requests() {
  std::lock_guard lock(mu_);
  return seen_;
}

std::vector<std::string> LoopbackHttp::take_paths() {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  // taken_ is a place in seen_, which only grows: with 3 requests logged and taken_ at 1, this
  // returns the last 2 and leaves taken_ at 3. requests() still gives the full log.
  for (; taken_ < seen_.size(); ++taken_) out.push_back(seen_[taken_].path);
  return out;
}

void LoopbackHttp::serve() {
  // A client that hangs up mid-answer must not end the test run; the write just fails.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // Blocks the signal for this thread alone. Plain sends pass MSG_NOSIGNAL as well, but writes
  // made by OpenSSL depend on this.
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop is looked at before the listener, so a connection still waiting at shutdown isn't
    // accepted.
    if (fds[1].revents) return;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Ten seconds for one receive. With a single thread, a client that connects and stays silent
    // would otherwise hold up the ones after it.
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    LoopbackConnection conn{fd, nullptr};
    if (tls_) {
      conn.ssl = SSL_new(tls_);
      SSL_set_fd(conn.ssl, fd);
      // A client that refuses the certificate ends the handshake: nothing to answer.
      if (SSL_accept(conn.ssl) == 1) {
        answer(conn);
        SSL_shutdown(conn.ssl);
      }
      // The error queue belongs to the thread, and leftovers of one connection could be taken for
      // an error of the next.
      ERR_clear_error();
      SSL_free(conn.ssl);
    } else {
      answer(conn);
    }
    ::close(fd);
  }
}

void LoopbackHttp::answer(LoopbackConnection& conn) {
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    ssize_t n = conn.recv(buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
  }
  SeenRequest seen;
  size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  // The path lies between the first and the last space: "GET /a HTTP/1.1" has them at 3 and 6, so
  // 2 characters from 4 give "/a". With fewer than two spaces there is no answer and no log entry.
  size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  seen.method = first.substr(0, sp1);
  seen.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
  for (size_t at = line_end + 2; at < head.size();) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    std::string line = head.substr(at, end - at);
    at = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (name == "user-agent") seen.user_agent = value;
    if (name == "if-none-match") seen.if_none_match = value;
  }
  std::optional<HttpRoute> route;
  {
    std::lock_guard lock(mu_);
    // Logged before the answer goes out, so a test that has its reply finds the request in
    // requests(). The route is copied under the same lock and sent without it, so a slow client
    // doesn't block route() or remove().
    seen_.push_back(seen);
    if (auto it = routes_.find(seen.path); it != routes_.end()) route = it->second;
  }
  if (!route) route = HttpRoute{404, "not here", {}, {}, {}};
  std::string out;
  // The first condition is needed: two empty optionals compare equal, so without it a route with
  // no etag would answer 304 to a plain request.
  if (route->etag && seen.if_none_match == route->etag) {
    out = "HTTP/1.1 304 Not Modified\r\nETag: " + *route->etag + "\r\nConnection: close\r\n\r\n";
    conn.send_all(out);
    return;
  }
  out = "HTTP/1.1 " + std::to_string(route->status) + " " + reason(route->status) + "\r\n";
  if (route->etag) out += "ETag: " + *route->etag + "\r\n";
  for (const std::string& h : route->headers) out += h + "\r\n";
  // With body "abc" and a claimed length of 10, the client gets 3 bytes and then the close, 7
  // short.
  out += "Content-Length: " + std::to_string(route->claimed_length.value_or(route->body.size())) +
         "\r\n";
  out += "Connection: close\r\n\r\n";
  out += route->body;
  conn.send_all(out);
}

}  // namespace vantorell_test
