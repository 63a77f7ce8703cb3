#include "app/tests/loopback_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vantorell_test {
namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void send_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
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

}  // namespace

LoopbackHttp::LoopbackHttp(const std::string& address) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("loopback server: ") + std::strerror(errno));
  socklen_t len = sizeof addr;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  origin_ = "http://" + address + ":" + std::to_string(ntohs(addr.sin_port));
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttp::~LoopbackHttp() {
  (void)!::write(stop_pipe_[1], "x", 1);
  thread_.join();
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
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
  for (; taken_ < seen_.size(); ++taken_) out.push_back(seen_[taken_].path);
  return out;
}

void LoopbackHttp::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void LoopbackHttp::answer(int fd) {
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
  }
  SeenRequest seen;
  size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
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
    seen_.push_back(seen);
    if (auto it = routes_.find(seen.path); it != routes_.end()) route = it->second;
  }
  if (!route) route = HttpRoute{404, "not here", {}, {}, {}};
  std::string out;
  if (route->etag && seen.if_none_match == route->etag) {
    out = "HTTP/1.1 304 Not Modified\r\nETag: " + *route->etag + "\r\nConnection: close\r\n\r\n";
    send_all(fd, out);
    return;
  }
  out = "HTTP/1.1 " + std::to_string(route->status) + " " + reason(route->status) + "\r\n";
  if (route->etag) out += "ETag: " + *route->etag + "\r\n";
  for (const std::string& h : route->headers) out += h + "\r\n";
  out += "Content-Length: " + std::to_string(route->claimed_length.value_or(route->body.size())) +
         "\r\n";
  out += "Connection: close\r\n\r\n";
  out += route->body;
  send_all(fd, out);
}

}  // namespace vantorell_test
